/*
 * Paints the app's own buttons on top of QAbstractButton and sizes them from the fixed metrics in
 * the anonymous namespace. Button is the common base: it draws the keyboard focus ring over each
 * finished paint, using the subclass's focusShape and focusColor, and turns Return or Enter into a
 * single click. FaceButton paints a rounded face with an optional leading symbol or spinner, and
 * can cross-fade from an old title to a new one. The classes built on FaceButton only choose its
 * face, width policy, size and tint. SymbolButton, ActionButton, Switch and LinkButton each paint
 * and size themselves.
 */
#include "TARVEL/Kit/Buttons.hpp"

#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/Motion.hpp"
#include "TARVEL/Kit/Pictures.hpp"
#include "TARVEL/Kit/TextRoll.hpp"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <utility>

namespace tarvel {
namespace {

constexpr int circleSide = 44;
constexpr int symbolSide = 16;
constexpr int captionSpacing = 6;
constexpr int captionSize = 11;
constexpr int titleSize = 13;
constexpr int labelHeight = 22;
constexpr int faceVerticalPadding = 6;
constexpr int faceHorizontalPadding = 14;
constexpr int labelSpacing = 8;
constexpr qreal faceRadius = 8;
constexpr int smallTitleSize = 11;
constexpr int smallLabelHeight = 16;
constexpr int smallVerticalPadding = 2;
constexpr int smallHorizontalPadding = 9;
constexpr int smallSymbolSide = 12;
constexpr int smallLabelSpacing = 5;
constexpr qreal smallRadius = 6;
constexpr int switchWidth = 30;
constexpr int switchHeight = 18;
constexpr int switchTitleSize = 13;
// Room around the track for its focus ring.
constexpr int switchRingRoom = 3;
constexpr qreal buttonFocusRadius = 6;
constexpr int linkHorizontalMargin = 3;
constexpr int linkVerticalMargin = 2;

} // namespace

// Busy wins over enabled: a busy button never takes clicks.
bool primaryButtonTakesClicks(bool busy, bool enabled) { return enabled && !busy; }

Button::Button(QWidget* parent) : QAbstractButton(parent) { Look::watchPointer(); }

QPainterPath Button::focusShape() const { return Look::focusShape(rect(), buttonFocusRadius); }

QColor Button::focusColor() const { return Look::focusColor(*this); }

// The ring goes over whatever the button itself painted.
bool Button::event(QEvent* event)
{
    // The base handling runs first, so the subclass's paintEvent has finished before the ring is
    // drawn over it.
    const bool handled = QAbstractButton::event(event);
    if (event->type() == QEvent::Paint && Look::showsFocus(*this)) {
        // An empty shape draws no ring.
        if (const QPainterPath shape = focusShape(); !shape.isEmpty()) {
            QPainter painter(this);
            Look::paintFocusRing(painter, shape, focusColor());
        }
    }
    return handled;
}

void Button::keyPressEvent(QKeyEvent* event)
{
    // Every other key, Space included, keeps QAbstractButton's handling.
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QAbstractButton::keyPressEvent(event);
        return;
    }
    // A key held down presses once: its repeats must not send twice.
    if (!event->isAutoRepeat())
        click();
}

SymbolButton::SymbolButton(QString symbol, int pixelSize, bool secondary, const QString& tip, QWidget* parent)
    : Button(parent), symbol_(std::move(symbol)), pixelSize_(pixelSize), secondary_(secondary)
{
    // The widget is always 26 by 26; pixelSize_ only sets the square the symbol is drawn in.
    setFixedSize(26, 26);
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab only; a mouse click does not give it focus.
    setFocusPolicy(Qt::TabFocus);
    setToolTip(tip);
    setAccessibleName(tip);
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = secondary_ ? Look::secondary(*this) : Look::primary(*this);
    // While pressed, the colour keeps 60 % of its opacity.
    if (isDown())
        color.setAlphaF(color.alphaF() * 0.6);
    // The symbol is centred: with pixelSize_ 16 its square starts at 5,5 inside the 26 by 26
    // widget.
    const QRectF square((width() - pixelSize_) / 2.0, (height() - pixelSize_) / 2.0, pixelSize_, pixelSize_);
    Pictures::symbols().drawTinted(painter, symbol_, square, color);
}

ActionButton::ActionButton(const QString& title, QString symbol, QWidget* parent)
    : Button(parent), symbol_(std::move(symbol))
{
    setText(title);
    setAccessibleName(title);
    setFont(Look::font(captionSize, Look::Weight::medium));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QSize ActionButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Width is the wider of the circle and the caption; height stacks circle, gap and one text
    // line, 44 + 6 + the line height.
    return QSize(std::max(circleSide, Look::textWidth(font(), text())),
                 circleSide + captionSpacing + metrics.height());
}

// The circle sits at the top, centred across: a width of 80 puts it at x = 18.
QRectF ActionButton::circle() const { return {(width() - circleSide) / 2.0, 0, circleSide, circleSide}; }

QPainterPath ActionButton::focusShape() const { return Look::focusCircle(circle()); }

void ActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = this->circle();
    Look::paintCircle(painter, circle, Look::primary(*this));
    if (isDown())
        Look::paintCircle(painter, circle, Look::primary(*this));
    QRectF symbolRect(0, 0, symbolSide, symbolSide);
    symbolRect.moveCenter(circle.center());
    // A disabled button draws its symbol at 40 % opacity.
    Pictures::symbols().drawTinted(painter, symbol_, symbolRect, Look::primary(*this, isEnabled() ? 1.0 : 0.4));

    painter.setFont(font());
    painter.setPen(Look::secondary(*this));
    const QRectF caption(0, circleSide + captionSpacing, width(), height() - circleSide - captionSpacing);
    // The caption is cut with an ellipsis to the widget's width.
    const QString shown = QFontMetrics(font()).elidedText(text(), Qt::ElideRight, width());
    painter.drawText(caption, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, shown);
}

FaceButton::FaceButton(Face face, const QString& title, std::optional<QString> symbol, bool fullWidth, QWidget* parent)
    : Button(parent), face_(face), symbol_(std::move(symbol)), fullWidth_(fullWidth)
{
    setText(title);
    setAccessibleName(title);
    setFont(titleFont());
    setSizePolicy(fullWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QFont FaceButton::titleFont() const
{
    // small_ overrides the face: small titles are always medium weight.
    if (small_)
        return Look::font(smallTitleSize, Look::Weight::medium);
    return Look::font(titleSize, face_ == Face::prominent ? Look::Weight::semibold : Look::Weight::medium);
}

void FaceButton::setSmall()
{
    small_ = true;
    setFont(titleFont());
    // updateGeometry makes layouts ask for sizeHint again with the smaller metrics.
    updateGeometry();
}

int FaceButton::markSide() const { return small_ ? smallSymbolSide : symbolSide; }

QSize FaceButton::sizeHint() const
{
    const int horizontal = small_ ? smallHorizontalPadding : faceHorizontalPadding;
    int width = Look::textWidth(font(), text()) + 2 * horizontal;
    // Room for the mark is counted whenever a symbol or spinner is shown, the same test paintLabel
    // uses for leadingMark.
    if (symbol_ || spinning())
        width += markSide() + (small_ ? smallLabelSpacing : labelSpacing);
    if (small_)
        return QSize(width, smallLabelHeight + 2 * smallVerticalPadding);
    // Example: a 60 px title with a symbol gives 60 + 2×14 + 16 + 8 = 112 wide and 22 + 2×6 = 34
    // high.
    return QSize(width, labelHeight + 2 * faceVerticalPadding);
}

QSize FaceButton::minimumSizeHint() const
{
    // A full-width button may shrink to its padding alone; its title is then elided in paintLabel.
    return fullWidth_ ? QSize(2 * faceHorizontalPadding, sizeHint().height()) : sizeHint();
}

void FaceButton::setTint(QColor tint)
{
    tint_ = tint;
    update();
}

void FaceButton::setSpinning(bool spinning)
{
    // Asking for the state it already has does nothing, so no second animation is ever created.
    if (spinning == this->spinning())
        return;
    if (!spinning) {
        // Deleting the animation also ends its valueChanged connection.
        delete spinner_;
        spinner_ = nullptr;
        updateGeometry();
        update();
        return;
    }
    spinner_ = new QVariantAnimation(this);
    spinner_->setStartValue(0.0);
    spinner_->setEndValue(360.0);
    spinner_->setDuration(900);
    // A loop count of -1 repeats until the animation is deleted; each turn of 0 to 360 takes 900
    // ms.
    spinner_->setLoopCount(-1);
    connect(spinner_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // With motion off the spinner is drawn standing still.
    if (Motion::enabled())
        spinner_->start();
    updateGeometry();
    update();
}

QColor FaceButton::faceColor() const
{
    if (face_ == Face::bordered)
        return Look::primary(*this, isDown() ? 0.16 : 0.08);
    // A disabled face gives up its colour, so it reads as off on a light and a dark window alike.
    if (!isEnabled())
        return activeText(0.1);
    // An invalid tint_ means no tint, so the accent colour is used.
    QColor fill = tint_.isValid() ? tint_ : Look::accent(*this);
    if (isDown())
        fill = fill.darker(115);
    return fill;
}

QColor FaceButton::labelColor() const
{
    if (!isEnabled())
        return activeText(0.35);
    if (face_ == Face::prominent)
        return QColor(Qt::white);
    // A bordered face keeps its quiet fill; its tint goes to the title.
    return tint_.isValid() ? tint_ : activeText(1.0);
}

// The text colour of an enabled control: a disabled one is dimmed from it, not from the style's
// own disabled grey, which differs from desktop to desktop.
QColor FaceButton::activeText(qreal opacity) const
{
    QColor color = palette().color(QPalette::Active, QPalette::WindowText);
    // Multiplies rather than replaces, keeping any alpha the palette colour already has.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

void FaceButton::paintSpinner(QPainter& painter, const QRectF& square, const QColor& color) const
{
    // Only reached while spinner_ exists, because paintLabel checks spinning() first.
    const qreal angle = spinner_->currentValue().toDouble();
    painter.save();
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Inset by 2 px so the 2 px pen stays inside the square.
    const QRectF ring = square.adjusted(2, 2, -2, -2);
    // Qt measures arcs in sixteenths of a degree. A 270° arc that starts at -angle moves clockwise
    // as the value grows.
    painter.drawArc(ring, int(-angle * 16), 270 * 16);
    painter.restore();
}

void FaceButton::changeLabel(const QString& title, std::optional<QString> symbol, const Motion::Spring& spring)
{
    // Stops any running animation first, so it cannot write labelChange_ after this call.
    Motion::stop(*this);
    // The old title and symbol are kept to paint the leaving half of the cross-fade.
    titleBefore_ = text();
    symbolBefore_ = std::exchange(symbol_, std::move(symbol));
    setText(title);
    setAccessibleName(title);
    updateGeometry();
    // 1.0 means finished; with motion off, or while hidden, only the new label is painted.
    labelChange_ = 1.0;
    if (!Motion::enabled() || !isVisible()) {
        update();
        return;
    }
    // Starts from 0, then Motion::animate drives the property named "labelChange" to 1.
    setLabelChange(0.0);
    Motion::animate(this, "labelChange", 1.0, spring);
}

void FaceButton::setLabelChange(qreal change)
{
    // Clamped so any value fed in, from the animation or elsewhere, stays within 0 to 1.
    labelChange_ = std::clamp<qreal>(change, 0, 1);
    update();
}

void FaceButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A half-pixel inset keeps the antialiased edge inside the widget.
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = small_ ? smallRadius : faceRadius;
    painter.setPen(Qt::NoPen);
    painter.setBrush(faceColor());
    painter.drawRoundedRect(face, radius, radius);
    if (labelChange_ >= 1.0) {
        paintLabel(painter, text(), symbol_, 1.0, 1.0);
        return;
    }
    // During the change both labels are drawn on top of each other, each with the opacity and
    // symbol scale that symbolStep gives for the current progress.
    const SymbolStep leaving = symbolStep(labelChange_, false);
    const SymbolStep arriving = symbolStep(labelChange_, true);
    paintLabel(painter, titleBefore_, symbolBefore_, leaving.opacity, leaving.scale);
    paintLabel(painter, text(), symbol_, arriving.opacity, arriving.scale);
}

void FaceButton::paintLabel(QPainter& painter, const QString& text, const std::optional<QString>& symbol,
                            qreal opacity, qreal symbolScale) const
{
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    const QFontMetrics metrics(font());
    const bool leadingMark = spinning() || symbol.has_value();
    const int side = markSide();
    // mark is the symbol's side plus the gap before the title, or 0 when there is no leading mark.
    const int mark = leadingMark ? side + (small_ ? smallLabelSpacing : labelSpacing) : 0;
    const int horizontal = small_ ? smallHorizontalPadding : faceHorizontalPadding;
    const int available = width() - 2 * horizontal - mark;
    // Elided to the room left after padding and mark, never less than 0.
    const QString title = metrics.elidedText(text, Qt::ElideRight, std::max(0, available));
    const int labelWidth = Look::textWidth(font(), title) + mark;
    // Mark and title are centred together as one block.
    qreal x = (width() - labelWidth) / 2.0;
    const QColor color = labelColor();
    if (leadingMark) {
        // The scaled square keeps the mark's centre, so the symbol grows or shrinks in place.
        QRectF square(0, 0, side * symbolScale, side * symbolScale);
        square.moveCenter(QPointF(x + side / 2.0, height() / 2.0));
        if (spinning())
            paintSpinner(painter, square, color);
        else
            Pictures::symbols().drawTinted(painter, *symbol, square, color);
        x += mark;
    }
    painter.setPen(color);
    painter.setFont(font());
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
    painter.restore();
}

// On a filled face the ring is cut into the face in the window's colour, which stands out from
// the face as the face does from the window; a bordered face takes the usual ring at its edge.
QPainterPath FaceButton::focusShape() const
{
    const qreal radius = small_ ? smallRadius : faceRadius;
    if (face_ == Face::bordered)
        return Look::focusShape(rect(), radius);
    // Inset by 2 px with a radius 2 smaller, so the inner ring follows the face's curve.
    return Look::focusShape(QRectF(rect()).adjusted(2, 2, -2, -2), radius - 2);
}

QColor FaceButton::focusColor() const
{
    // Prominent faces take the window background as ring colour; every other face takes the base
    // colour.
    return face_ == Face::prominent ? Look::windowBackground(*this) : Button::focusColor();
}

PrimaryButton::PrimaryButton(const QString& title, ButtonRole role, QWidget* parent)
    : FaceButton(Face::prominent, title, std::nullopt, true, parent), role_(role)
{
    // An invalid colour means no tint, so non-destructive buttons use the accent.
    setTint(role == ButtonRole::destructive ? Look::red(*this) : QColor());
}

void PrimaryButton::setBusy(bool busy)
{
    busy_ = busy;
    refresh();
}

void PrimaryButton::setActionEnabled(bool enabled)
{
    actionEnabled_ = enabled;
    refresh();
}

void PrimaryButton::refresh()
{
    // The spinner follows busy; clicks need the action to be enabled and the button not busy.
    setSpinning(busy_);
    setEnabled(primaryButtonTakesClicks(busy_, actionEnabled_));
}

SecondaryButton::SecondaryButton(const QString& title, std::optional<QString> symbol, QWidget* parent)
    : FaceButton(Face::bordered, title, std::move(symbol), true, parent)
{
}

ProminentButton::ProminentButton(const QString& title, std::optional<QString> symbol, QWidget* parent)
    : FaceButton(Face::prominent, title, std::move(symbol), false, parent)
{
}

SmallButton::SmallButton(const QString& title, QWidget* parent)
    : FaceButton(Face::bordered, title, std::nullopt, false, parent)
{
    setSmall();
}

SmallButton::SmallButton(const QString& title, const QString& symbol, QWidget* parent)
    : FaceButton(Face::bordered, title, symbol, false, parent)
{
    setSmall();
}

DestructiveButton::DestructiveButton(const QString& title, QWidget* parent)
    : FaceButton(Face::bordered, title, std::nullopt, false, parent)
{
    // A bordered face with a red tint: per labelColor, the red goes to the title over the quiet
    // fill.
    setTint(Look::red(*this));
}

Switch::Switch(const QString& title, QWidget* parent) : Button(parent)
{
    setText(title);
    setAccessibleName(title);
    setCheckable(true);
    setFont(Look::font(switchTitleSize));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Set from outside, the knob jumps; flipped by the user, it slides.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) { setKnob(on ? 1.0 : 0.0); });
    connect(this, &QAbstractButton::clicked, this, [this](bool on) {
        // On a click, toggled has already moved the knob; it is put back on the old side, then
        // animated to the new one.
        setKnob(on ? 0.0 : 1.0);
        Motion::animate(this, "knob", on ? 1.0 : 0.0, Motion::quickSpring());
    });
}

void Switch::setKnob(qreal knob)
{
    // Clamped so the knob never leaves the track, whatever value is passed in.
    knob_ = std::clamp<qreal>(knob, 0, 1);
    update();
}

QSize Switch::sizeHint() const
{
    // Width is the title, a 12 px gap, the track and the ring room. Height is at least the track
    // plus ring room on both sides.
    return {Look::textWidth(font(), text()) + 12 + switchWidth + switchRingRoom,
            std::max(switchHeight + 2 * switchRingRoom, QFontMetrics(font()).height())};
}

QRectF Switch::track() const
{
    // The track sits at the right edge, leaving switchRingRoom for the ring, and is centred
    // vertically.
    return {qreal(width() - switchWidth - switchRingRoom), (height() - switchHeight) / 2.0, qreal(switchWidth),
            qreal(switchHeight)};
}

// The ring goes round the track, not the label.
QPainterPath Switch::focusShape() const
{
    QPainterPath shape;
    // The ring lies 2 px outside the track, so its radius grows by 2 as well.
    const qreal radius = switchHeight / 2.0 + 2;
    shape.addRoundedRect(track().adjusted(-2, -2, 2, 2), radius, radius);
    return shape;
}

void Switch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = this->track();
    QColor off = Look::primary(*this, 0.16);
    QColor on = Look::accent(*this);
    if (!isEnabled()) {
        off.setAlphaF(off.alphaF() * 0.5f);
        // When disabled, off is half as opaque and on becomes a faint primary colour.
        on = Look::primary(*this, 0.2);
    }
    painter.setPen(Qt::NoPen);
    // knob_ blends the two colours, so the track shifts colour as the knob slides.
    painter.setBrush(Look::mix(off, on, knob_));
    painter.drawRoundedRect(track, switchHeight / 2.0, switchHeight / 2.0);
    const qreal side = switchHeight - 4;
    // The knob's side is 14 and it travels 30 − 4 − 14 = 12 px: at knob_ 0.5 its left edge is
    // track.left + 8.
    const QRectF knob(track.left() + 2 + (switchWidth - 4 - side) * knob_, track.top() + 2, side, side);
    painter.setBrush(QColor(0, 0, 0, 40));
    // A faint dark copy half a pixel lower is drawn under the knob as its shadow.
    painter.drawEllipse(knob.translated(0, 0.5));
    painter.setBrush(isEnabled() ? QColor(Qt::white) : QColor(255, 255, 255, 180));
    painter.drawEllipse(knob);

    painter.setFont(font());
    painter.setPen(Look::primary(*this, isEnabled() ? 1.0 : 0.4));
    // The title fills the space up to 12 px before the track and is elided to fit.
    const QRectF label(0, 0, track.left() - 12, height());
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetrics(font()).elidedText(text(), Qt::ElideRight, int(label.width())));
}

LinkButton::LinkButton(const QString& title, const QFont& font, QColor color, QWidget* parent)
    : Button(parent), color_(color)
{
    setText(title);
    setAccessibleName(title);
    setFont(font);
    if (!color_.isValid())
        color_ = Look::link(*this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

QSize LinkButton::sizeHint() const
{
    return {Look::textWidth(font(), text()) + 2 * linkHorizontalMargin,
            QFontMetrics(font()).height() + 2 * linkVerticalMargin};
}

void LinkButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor color = color_;
    if (isDown() || !isEnabled())
        color.setAlphaF(color.alphaF() * 0.5f);
    painter.setPen(color);
    painter.setFont(font());
    painter.drawText(rect().adjusted(linkHorizontalMargin, linkVerticalMargin, -linkHorizontalMargin, -linkVerticalMargin),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

} // namespace tarvel
