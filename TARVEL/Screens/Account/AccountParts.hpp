#pragma once

// A small widget the contacts and settings pages share: a line of text (an address) that gives up
// its middle rather than its end when it does not fit.

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

namespace tarvel {

class MiddleCutText : public QLabel {
    Q_OBJECT

public:
    MiddleCutText(QString whole, const QFont& font, QColor color, QWidget* parent = nullptr);

    QString whole() const { return whole_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString whole_;
};

} // namespace tarvel
