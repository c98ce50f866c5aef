#pragma once

// Small widgets the contacts and settings pages share: a plain button that is only a symbol, a
// text that acts as a link, and a line of text (an address) that gives up its middle rather than its end when it does not fit.

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

namespace tarvel {

class SymbolButton : public QAbstractButton {
    Q_OBJECT

public:
    SymbolButton(QString symbol, int pixelSize, QColor color, const QString& help, QWidget* parent = nullptr);

    QString symbol() const { return symbol_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    int pixelSize_;
    QColor color_;
};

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
