/*
 * Implements the three shared widgets: two buttons that paint their own face rather than drawing a
 * styled button, and a label that keeps its full text and shows a middle-cut copy of it after
 * every resize.
 */
#include "TARVEL/Screens/AccountParts.hpp"

#include "TARVEL/Panel/Kit/Look.hpp"
#include "TARVEL/Panel/Kit/Pictures.hpp"

#include <QPainter>

namespace tarvel {

// The help text serves as both tooltip and accessible name, since the button shows no words of its
// own.
SymbolButton::SymbolButton(QString symbol, int pixelSize, QColor color, const QString& help, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), pixelSize_(pixelSize), color_(color)
{
    setToolTip(help);
    setAccessibleName(help);
    setCursor(Qt::PointingHandCursor);
    // Focus comes from Tab only, so clicking the button does not take focus away from other
    // widgets.
    setFocusPolicy(Qt::TabFocus);
}

// Four pixels of margin on each side of the symbol: a pixelSize of 16 asks for 24 by 24.
QSize SymbolButton::sizeHint() const { return {pixelSize_ + 8, pixelSize_ + 8}; }

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = color_;
    // While pressed the colour keeps its hue at half its alpha, so an opaque colour is drawn at
    // 0.5.
    if (isDown())
        color.setAlphaF(color.alphaF() * 0.5);
    // The symbol square is centred in whatever size the layout gives: a width of 30 with pixelSize
    // 16 puts its left edge at 7.
    const QRectF square((width() - pixelSize_) / 2.0, (height() - pixelSize_) / 2.0, pixelSize_, pixelSize_);
    Pictures::symbols().drawTinted(painter, symbol_, square, color);
}

LinkButton::LinkButton(const QString& title, const QFont& font, QColor color, QWidget* parent)
    : QAbstractButton(parent), color_(color)
{
    setText(title);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

// Exactly the text's width by one line's height, with no padding, so it lines up with plain text
// around it.
QSize LinkButton::sizeHint() const { return {Look::textWidth(font(), text()), fontMetrics().height()}; }

void LinkButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor color = color_;
    if (isDown() || !isEnabled())
        color.setAlphaF(color.alphaF() * 0.5);
    painter.setPen(color);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
}

MiddleCutText::MiddleCutText(QString whole, const QFont& font, QColor color, QWidget* parent)
    : QLabel(parent), whole_(std::move(whole))
{
    setFont(font);
    setTextFormat(Qt::PlainText);
    // An ignored horizontal policy lets a layout squeeze the label below the full text's width;
    // otherwise it would ask for the whole width and never need cutting.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
    setText(whole_);
}

void MiddleCutText::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    // The cut is always made from whole_, not from the shown text, so widening the label again
    // brings back the characters it dropped.
    setText(fontMetrics().elidedText(whole_, Qt::ElideMiddle, width()));
}

} // namespace tarvel
