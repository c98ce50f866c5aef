#pragma once

// Small widgets the contacts and settings pages share: a text that acts as a link, and a line of
// text (an address) that gives up its middle rather than its end when it does not fit.

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

namespace tarvel {

// A text that acts as a link: no face, its text in the given colour, the pointing hand over it.
class LinkButton : public QAbstractButton {
    Q_OBJECT

public:
    LinkButton(const QString& title, const QFont& font, QColor color, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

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
