/*
 * Holds the panel's shared look: the screenshot-mode switch, its fonts and colours derived from
 * the widget palette, small geometry helpers, and the flat translucent card and circle
 * backgrounds. The colour steps all come from primary, which scales the palette's text colour
 * alpha, so every shade follows a light or dark palette. paintCard and paintCircle save and
 * restore the painter, so callers keep their pen, brush and hints; Card and Circle are thin
 * widgets that lay out one child and paint those backgrounds behind it.
 */
#include "TARVEL/Panel/Kit/Look.hpp"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace tarvel {

bool screenshotModeIn(const QStringList& arguments)
{
    // Only the exact argument counts: case matters and a longer argument that merely starts with
    // it does not match.
    return arguments.contains(QStringLiteral("--shot"), Qt::CaseSensitive);
}

bool isScreenshotMode()
{
    // The function-local static fixes the answer at the first call; later changes to the arguments
    // are not seen.
    static const bool mode = screenshotModeIn(QCoreApplication::arguments());
    return mode;
}

namespace Look {

QFont font(int pixelSize, Weight weight)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    switch (weight) {
    case Weight::regular: font.setWeight(QFont::Normal); break;
    case Weight::medium: font.setWeight(QFont::Medium); break;
    case Weight::semibold: font.setWeight(QFont::DemiBold); break;
    case Weight::bold: font.setWeight(QFont::Bold); break;
    }
    return font;
}

QFont monoFont(int pixelSize)
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(pixelSize);
    return font;
}

QFont withTabularDigits(QFont font)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    // Sets the OpenType tabular-figures feature, which Qt can do only from 6.7 on.
    font.setFeature(QFont::Tag("tnum"), 1);
#endif
    // Where font features cannot be set the panel's font already draws its digits at one width.
    return font;
}

QColor primary(const QWidget& widget, qreal opacity)
{
    QColor color = widget.palette().color(QPalette::WindowText);
    // Scales the palette colour's own alpha, so a translucent text colour at 0.55 stays
    // proportionally fainter.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QColor secondary(const QWidget& widget) { return primary(widget, 0.55); }
QColor tertiary(const QWidget& widget) { return primary(widget, 0.3); }
QColor quaternary(const QWidget& widget) { return primary(widget, 0.12); }
// The active colour even for a disabled control, which fades it itself.
QColor accent(const QWidget& widget) { return widget.palette().color(QPalette::Active, QPalette::Highlight); }
QColor red() { return QColor(0xE5, 0x39, 0x35); }
QColor windowBackground(const QWidget& widget) { return widget.palette().color(QPalette::Window); }

QRectF fitAspect(const QRectF& frame, qreal aspect)
{
    // An empty frame or a non-positive ratio yields a zero-size rectangle at the frame's centre
    // instead of dividing by zero.
    if (frame.isEmpty() || aspect <= 0)
        return QRectF(frame.center(), QSizeF(0, 0));
    QSizeF size(frame.width(), frame.width() / aspect);
    // Tries full width first and falls back to full height, e.g. a 200 × 100 frame at 4 : 3 gives
    // 200 × 150, too tall, so 133.3 × 100, centred.
    if (size.height() > frame.height())
        size = QSizeF(frame.height() * aspect, frame.height());
    QRectF fitted(QPointF(0, 0), size);
    fitted.moveCenter(frame.center());
    return fitted;
}

int textWidth(const QFont& font, const QString& text)
{
    // Rounds the fractional advance up, e.g. 41.2 becomes 42, so text measured here is never
    // clipped when drawn.
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

bool keyboardFocus(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

void paintCard(QPainter& painter, const QRectF& rect, const QColor& text)
{
    QColor fill = text;
    // Like primary, the card opacity scales the colour's alpha, e.g. an opaque text colour gives a
    // fill at 0.05.
    fill.setAlphaF(float(text.alphaF() * cardOpacity));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect, cardRadius, cardRadius);
    painter.restore();
}

void paintCircle(QPainter& painter, const QRectF& rect, const QColor& text)
{
    QColor fill = text;
    fill.setAlphaF(float(text.alphaF() * circleOpacity));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(rect);
    painter.restore();
}

} // namespace Look

Card::Card(QWidget* content, int padding, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    // The same padding on all four sides.
    layout->setContentsMargins(padding, padding, padding, padding);
    // Content that can grow fills the card; a label keeps its text at the leading edge.
    layout->addWidget(content);
    // Takes the full width offered but only its preferred height.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void Card::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Look::paintCard(painter, rect(), Look::primary(*this));
}

Circle::Circle(QWidget* content, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    // Fixed size with zero margins, so the circle is exactly the content's size; a non-square
    // content gives an ellipse.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Circle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Look::paintCircle(painter, rect(), Look::primary(*this));
}

} // namespace tarvel
