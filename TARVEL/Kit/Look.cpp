/*
 * Shared look helpers: a screenshot switch read once from the command line, fonts, colours taken
 * from the widget's palette, contrast-driven adjustments, focus ring drawing, menu styling and
 * placement, and the flat card and circle backgrounds. Most colours start from a widget's
 * WindowText and Window roles. isDark chooses the light or dark variant, and standingOut pushes a
 * colour toward white or black until it reaches a WCAG contrast ratio. The focus ring only shows
 * after the keyboard moved focus: showsFocus reads the window attribute that PointerWatch,
 * installed once by watchPointer, clears on any mouse press. Card and Circle paint their
 * backgrounds with paintCard and paintCircle in their own text colour.
 */
#include "TARVEL/Kit/Look.hpp"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tarvel {

bool screenshotModeIn(const QStringList& arguments)
{
    return arguments.contains(QStringLiteral("--shot"), Qt::CaseSensitive);
}

bool isScreenshotMode()
{
    // Function-local static: the arguments are read on the first call only, so later changes to
    // the argument list are not seen.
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

QFont fractionalFont(qreal pixelSize, Weight weight)
{
    // The pixel size is truncated here and then replaced by the point size below. At 96 dpi, 11.5
    // px gives 11.5 * 72 / 96 = 8.625 pt.
    QFont fractional = font(int(pixelSize), weight);
    // Points are the one way to a size between pixels; at the screen's own dots per inch they
    // come out at exactly that many pixels.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen, 96 dpi is used, where points and pixels relate by 72/96.
    const qreal dotsPerInch = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
    fractional.setPointSizeF(pixelSize * 72.0 / dotsPerInch);
    return fractional;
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
    font.setFeature(QFont::Tag("tnum"), 1);
#endif
    // Where font features cannot be set the panel's font already draws its digits at one width.
    return font;
}

QColor primary(const QWidget& widget, qreal opacity)
{
    QColor color = widget.palette().color(QPalette::WindowText);
    // The opacity multiplies the palette's own alpha, so a half-transparent text colour at 0.55
    // ends at about 0.275.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QColor secondary(const QWidget& widget) { return primary(widget, 0.55); }
QColor tertiary(const QWidget& widget) { return primary(widget, 0.3); }
QColor quaternary(const QWidget& widget) { return primary(widget, 0.12); }
QColor windowBackground(const QWidget& widget) { return widget.palette().color(QPalette::Window); }

bool isDark(const QWidget& widget)
{
    // Decided by the palette alone: a window darker than its text counts as dark, whatever the
    // desktop theme is called.
    return windowBackground(widget).lightnessF() < widget.palette().color(QPalette::WindowText).lightnessF();
}

qreal contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& color) {
        const auto channel = [](float value) {
            // The sRGB transfer curve: channels are linearized before weighting, and the 0.05
            // terms below keep the ratio finite for black.
            return value <= 0.04045f ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        const QColor rgb = color.toRgb();
        return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
    };
    const qreal la = luminance(a);
    const qreal lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor mix(const QColor& from, const QColor& to, qreal share)
{
    // Each channel, alpha included, moves linearly: share 0 gives `from`, share 1 gives `to`, and
    // values outside 0..1 extrapolate.
    const auto between = [share](float a, float b) { return float(a + (b - a) * share); };
    return QColor::fromRgbF(between(from.redF(), to.redF()), between(from.greenF(), to.greenF()),
                            between(from.blueF(), to.blueF()), between(from.alphaF(), to.alphaF()));
}

namespace {

// The colour moved in small steps towards white on a dark window (black on a light one) until it
// reaches the ratio against `under`, the window unless given.
QColor standingOut(QColor color, const QWidget& widget, qreal ratio, std::optional<QColor> under = std::nullopt)
{
    const QColor back = under.value_or(windowBackground(widget));
    const QColor towards = isDark(widget) ? QColor(Qt::white) : QColor(Qt::black);
    // Each step closes a tenth of what remains toward white or black. After 20 steps about 0.9^20
    // ≈ 12 % of the gap is left, so the loop can stop before reaching the ratio; the colour is
    // returned as it stands then.
    for (int step = 0; step < 20 && contrast(color, back) < ratio; ++step)
        color = mix(color, towards, 0.1);
    return color;
}

QColor lightOrDark(const QWidget& widget, QRgb light, QRgb dark) { return QColor::fromRgb(isDark(widget) ? dark : light); }

} // namespace

// The active colour even for a disabled control, which fades it itself. A face needs 3 : 1 to
// stand out from the window; text, 4.5 : 1.
QColor accent(const QWidget& widget)
{
    const QColor highlight = widget.palette().color(QPalette::Active, QPalette::Highlight);
    // On a light window the highlight is used as it is; it is only lifted on a dark one.
    return isDark(widget) ? standingOut(highlight, widget, 3.0) : highlight;
}
// Built from accent, so on a dark window it is first lifted to 3 : 1 and then further to 4.5 : 1;
// on a light window it is deepened toward black.
QColor link(const QWidget& widget) { return standingOut(accent(widget), widget, 4.5); }
QColor raisedBackground(const QWidget& widget)
{
    const QColor window = windowBackground(widget);
    // 8 % toward white makes a floating surface visible on a dark window; a light window keeps its
    // own colour.
    return isDark(widget) ? mix(window, Qt::white, 0.08) : window;
}
QColor red(const QWidget& widget) { return lightOrDark(widget, 0xFFE53935, 0xFFFF453A); }
QColor green(const QWidget& widget) { return lightOrDark(widget, 0xFF34C759, 0xFF30D158); }
QColor orange(const QWidget& widget) { return lightOrDark(widget, 0xFFFF9500, 0xFFFF9F0A); }

QRectF fitAspect(const QRectF& frame, qreal aspect)
{
    // An empty frame or a non-positive ratio gives a zero-sized rectangle at the frame's centre,
    // never a negative size.
    if (frame.isEmpty() || aspect <= 0)
        return QRectF(frame.center(), QSizeF(0, 0));
    // Full width first, then height-limited if that is too tall: a 200 x 100 frame at 16 : 9 would
    // need 112.5 px of height, so it becomes 177.8 x 100.
    QSizeF size(frame.width(), frame.width() / aspect);
    if (size.height() > frame.height())
        size = QSizeF(frame.height() * aspect, frame.height());
    QRectF fitted(QPointF(0, 0), size);
    fitted.moveCenter(frame.center());
    return fitted;
}

int textWidth(const QFont& font, const QString& text)
{
    // Rounded up, so a 42.3 px advance reserves 43 px and the text is never clipped.
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

namespace {

// Qt keeps a window's mark that the keyboard moved its focus until the next Tab; a press of the
// mouse takes it off here, and the focused control is drawn again without its ring.
class PointerWatch final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter sits on the application and sees every event of every object. It always
        // returns false, so presses still reach their widgets.
        if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType())
            return false;
        QWidget* window = static_cast<QWidget*>(watched)->window();
        if (!window->testAttribute(Qt::WA_KeyboardFocusChange))
            return false;
        window->setAttribute(Qt::WA_KeyboardFocusChange, false);
        // A field's ring lies on the box around it.
        if (QWidget* focus = window->focusWidget()) {
            // The focused widget and its parent both repaint, because the ring may be drawn by
            // either.
            focus->update();
            if (focus->parentWidget() != nullptr)
                focus->parentWidget()->update();
        }
        return false;
    }
};

} // namespace

void watchPointer()
{
    static QPointer<QObject> watch;
    // Installed once per application. Before a QCoreApplication exists, nothing happens, and a
    // later call installs it.
    if (watch != nullptr || QCoreApplication::instance() == nullptr)
        return;
    // Parented to the application, so it is deleted with it, and the QPointer then reads null.
    watch = new PointerWatch(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watch);
}

bool showsFocus(const QWidget& widget)
{
    return widget.hasFocus() && widget.window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

// Against the deepest tint the panel lays on its window (a pressed face on a card), so the ring
// reads on a card, a circle or a field as well as on the window.
QColor focusColor(const QWidget& widget)
{
    // The test background is the window 20 % of the way toward its text, darker than a card (5 %)
    // or a circle (7 %), so a colour that passes here also passes on those.
    return standingOut(accent(widget), widget, 3.0, mix(windowBackground(widget), primary(widget), 0.2));
}

void paintFocusRing(QPainter& painter, const QPainterPath& shape, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.restore();
}

QPainterPath focusShape(const QRectF& rect, qreal radius)
{
    QPainterPath shape;
    // Inset by 1 px because a 2 px pen is centred on the path and reaches 1 px to each side, so
    // the stroke ends at the rectangle's edge.
    shape.addRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
    return shape;
}

QPainterPath focusCircle(const QRectF& rect)
{
    QPainterPath shape;
    shape.addEllipse(rect.adjusted(1, 1, -1, -1));
    return shape;
}

void styleMenu(QMenu& menu, const QWidget& tone)
{
    const auto css = [](const QColor& color) {
        return QStringLiteral("rgba(%1, %2, %3, %4)")
            .arg(color.red())
            .arg(color.green())
            .arg(color.blue())
            .arg(color.alpha());
    };
    menu.setFont(font(13));
    menu.setStyleSheet(QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; padding: 4px; }"
                                      "QMenu::item { padding: 5px 16px 5px 12px; border-radius: 5px; }"
                                      "QMenu::item:selected { background: %4; color: white; }"
                                      "QMenu::item:disabled { color: %5; }"
                                      "QMenu::separator { height: 1px; background: %6; margin: 4px 8px; }")
                           .arg(css(raisedBackground(tone)), css(primary(tone)), css(primary(tone, 0.18)),
                                css(accent(tone)), css(secondary(tone)), css(primary(tone, 0.1))));
}

QPoint menuPosition(const QRect& anchor, const QSize& size, const QRect& bounds)
{
    QPoint place(anchor.left(), anchor.bottom() + 1);
    // Flips above only when the menu overflows below and fits above. With anchor top 280 and
    // bottom 300, a 200 px menu and bounds bottom 400, y = 301 overflows and 280 - 200 = 80 fits,
    // so y = 80.
    if (place.y() + size.height() > bounds.bottom() + 1 && anchor.top() - size.height() >= bounds.top())
        place.setY(anchor.top() - size.height());
    place.setX(std::min(place.x(), bounds.right() + 1 - size.width()));
    // The left clamp runs after the right one, so a menu wider than `bounds` aligns with its left
    // edge.
    place.setX(std::max(place.x(), bounds.left()));
    place.setY(std::max(place.y(), bounds.top()));
    return place;
}

void paintCard(QPainter& painter, const QRectF& rect, const QColor& text)
{
    QColor fill = text;
    // The fill is the text colour at 5 % of its own alpha, so the card follows light and dark
    // palettes without a colour of its own.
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
    layout->setContentsMargins(padding, padding, padding, padding);
    // Content that can grow fills the card; a label keeps its text at the leading edge.
    layout->addWidget(content);
    // Expanding horizontally, so a card takes the full width its container offers, while its
    // height stays that of its content.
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
    // Fixed in both directions, so the circle keeps the size of its content's own square frame
    // instead of stretching in a layout.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Circle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Look::paintCircle(painter, rect(), Look::primary(*this));
}

} // namespace tarvel
