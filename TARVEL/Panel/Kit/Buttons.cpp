/*
 * Draws the panel's buttons by hand with QPainter instead of a style: a small tinted symbol, a
 * round action with a caption under it, and rounded face buttons that can show a leading symbol or
 * a spinner. FaceButton holds all face drawing, sizing and the spinner; PrimaryButton,
 * SecondaryButton and ProminentButton only choose its face, width policy and tint. PrimaryButton
 * keeps its busy and enabled wishes apart and derives the real enabled state and the spinner from
 * both each time either changes. Colours come from Look, so they follow the widget's palette.
 */
#include "TARVEL/Panel/Kit/Buttons.hpp"

#include "TARVEL/Panel/Kit/Look.hpp"
#include "TARVEL/Panel/Kit/Motion.hpp"
#include "TARVEL/Panel/Kit/Pictures.hpp"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QVariantAnimation>

namespace tarvel {
namespace {

// Sizes in logical pixels; a face button's hint is built from these, e.g. a 60 px title gives 60 +
// 2 × 14 = 88 px wide, 112 px with a symbol, and 22 + 2 × 6 = 34 px high.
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

} // namespace

// A busy button never takes clicks, even when its action is allowed; both must hold.
bool primaryButtonTakesClicks(bool busy, bool enabled) { return enabled && !busy; }

SymbolButton::SymbolButton(QString symbol, int pixelSize, bool secondary, const QString& tip, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), pixelSize_(pixelSize), secondary_(secondary)
{
    // The symbol is centred in this fixed square whatever its pixel size, so pixelSize_ above 26
    // spills past the button's edge.
    setFixedSize(26, 26);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(tip);
    setAccessibleName(tip);
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = secondary_ ? Look::secondary(*this) : Look::primary(*this);
    // Pressing fades the symbol to 60 % of its colour's own alpha instead of drawing a pressed
    // background.
    if (isDown())
        color.setAlphaF(color.alphaF() * 0.6);
    const QRectF square((width() - pixelSize_) / 2.0, (height() - pixelSize_) / 2.0, pixelSize_, pixelSize_);
    Pictures::symbols().drawTinted(painter, symbol_, square, color);
}

ActionButton::ActionButton(const QString& title, QString symbol, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol))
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
    // As wide as the caption needs but never narrower than the circle; as high as the circle, the
    // gap and one line of caption.
    return QSize(std::max(circleSide, Look::textWidth(font(), text())),
                 circleSide + captionSpacing + metrics.height());
}

void ActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle((width() - circleSide) / 2.0, 0, circleSide, circleSide);
    Look::paintCircle(painter, circle, Look::primary(*this));
    // A second pass over the same circle while pressed compounds its translucent fill, so the
    // press shows as a deeper circle.
    if (isDown())
        Look::paintCircle(painter, circle, Look::primary(*this));
    QRectF symbolRect(0, 0, symbolSide, symbolSide);
    symbolRect.moveCenter(circle.center());
    Pictures::symbols().drawTinted(painter, symbol_, symbolRect, Look::primary(*this, isEnabled() ? 1.0 : 0.4));

    painter.setFont(font());
    painter.setPen(Look::secondary(*this));
    const QRectF caption(0, circleSide + captionSpacing, width(), height() - circleSide - captionSpacing);
    // The caption is cut with an ellipsis to the button's width, so a long title never widens the
    // drawn text past the button.
    const QString shown = QFontMetrics(font()).elidedText(text(), Qt::ElideRight, width());
    painter.drawText(caption, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, shown);
    // focusRing_ is only set by focusInEvent, so a click that focuses the button shows no ring
    // while Tab does.
    if (hasFocus() && focusRing_) {
        painter.setPen(QPen(Look::accent(*this), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
}

void ActionButton::focusInEvent(QFocusEvent* event)
{
    focusRing_ = Look::keyboardFocus(event->reason());
    QAbstractButton::focusInEvent(event);
}

FaceButton::FaceButton(Face face, const QString& title, std::optional<QString> symbol, bool fullWidth, QWidget* parent)
    : QAbstractButton(parent), face_(face), symbol_(std::move(symbol)), fullWidth_(fullWidth)
{
    setText(title);
    setAccessibleName(title);
    setFont(titleFont());
    // A full-width button stretches with its row; any other keeps its hinted size.
    setSizePolicy(fullWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QFont FaceButton::titleFont() const
{
    return Look::font(titleSize, face_ == Face::prominent ? Look::Weight::semibold : Look::Weight::medium);
}

QSize FaceButton::sizeHint() const
{
    int width = Look::textWidth(font(), text()) + 2 * faceHorizontalPadding;
    // The spinner takes the symbol's place, so a busy button without a symbol grows by the same 24
    // px.
    if (symbol_ || spinning())
        width += symbolSide + labelSpacing;
    return QSize(width, labelHeight + 2 * faceVerticalPadding);
}

QSize FaceButton::minimumSizeHint() const
{
    // A full-width button may shrink to just its padding, leaving the title to be elided in
    // paintEvent; a fixed one never goes below its hint.
    return fullWidth_ ? QSize(2 * faceHorizontalPadding, sizeHint().height()) : sizeHint();
}

void FaceButton::setTint(QColor tint)
{
    tint_ = tint;
    // An invalid colour clears the tint, so faceColor falls back to the accent.
    update();
}

void FaceButton::setSpinning(bool spinning)
{
    // Repeated calls with the same state keep the running spinner and its angle.
    if (spinning == this->spinning())
        return;
    if (!spinning) {
        delete spinner_;
        spinner_ = nullptr;
        // The width hint depends on whether a spinner shows, so the layout must ask again on both
        // switches.
        updateGeometry();
        update();
        return;
    }
    // Parented to the button, so it also goes with it; 0 to 360 degrees in 900 ms, looping without
    // end.
    spinner_ = new QVariantAnimation(this);
    spinner_->setStartValue(0.0);
    spinner_->setEndValue(360.0);
    spinner_->setDuration(900);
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
    // A bordered face is a faint wash of the text colour, doubled while pressed; it does not fade
    // when disabled, only its label does.
    if (face_ == Face::bordered)
        return Look::primary(*this, isDown() ? 0.16 : 0.08);
    QColor fill = tint_.isValid() ? tint_ : Look::accent(*this);
    if (isDown())
        fill = fill.darker(115);
    // Disabling overrides the alpha to 0.4 outright rather than scaling the tint's own alpha.
    if (!isEnabled())
        fill.setAlphaF(0.4f);
    return fill;
}

QColor FaceButton::labelColor() const
{
    if (face_ == Face::prominent)
        return QColor(Qt::white);
    return Look::primary(*this, isEnabled() ? 1.0 : 0.4);
}

void FaceButton::paintSpinner(QPainter& painter, const QRectF& square, const QColor& color) const
{
    // Reads the animation's angle even when motion is off, where it never started and the spinner
    // stands at its start value.
    const qreal angle = spinner_->currentValue().toDouble();
    painter.save();
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    const QRectF ring = square.adjusted(2, 2, -2, -2);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise; negating the angle turns
    // the 270 degree arc clockwise, e.g. at 90 degrees it starts at -1440, the bottom of the ring.
    painter.drawArc(ring, int(-angle * 16), 270 * 16);
    painter.restore();
}

void FaceButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side keeps the antialiased edge inside the widget instead of clipped
    // by it.
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(faceColor());
    painter.drawRoundedRect(face, faceRadius, faceRadius);
    if (hasFocus() && focusRing_) {
        painter.setPen(QPen(Look::accent(*this), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(face.adjusted(1, 1, -1, -1), faceRadius - 1, faceRadius - 1);
    }

    const QFontMetrics metrics(font());
    const bool leadingMark = spinning() || symbol_.has_value();
    // Room for the title after the padding and any mark; clamped to zero below, so a very narrow
    // button elides to nothing instead of passing a negative width.
    const int available = width() - 2 * faceHorizontalPadding - (leadingMark ? symbolSide + labelSpacing : 0);
    const QString title = metrics.elidedText(text(), Qt::ElideRight, std::max(0, available));
    const int labelWidth = Look::textWidth(font(), title) + (leadingMark ? symbolSide + labelSpacing : 0);
    // The mark and the title are centred together as one group, not the title alone.
    qreal x = (width() - labelWidth) / 2.0;
    const QColor color = labelColor();
    if (leadingMark) {
        const QRectF square(x, (height() - symbolSide) / 2.0, symbolSide, symbolSide);
        if (spinning())
            paintSpinner(painter, square, color);
        else
            Pictures::symbols().drawTinted(painter, *symbol_, square, color);
        x += symbolSide + labelSpacing;
    }
    painter.setPen(color);
    painter.setFont(font());
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
}

void FaceButton::focusInEvent(QFocusEvent* event)
{
    focusRing_ = Look::keyboardFocus(event->reason());
    QAbstractButton::focusInEvent(event);
}

PrimaryButton::PrimaryButton(const QString& title, ButtonRole role, QWidget* parent)
    : FaceButton(Face::prominent, title, std::nullopt, true, parent), role_(role)
{
    // Only a destructive role gets a tint; otherwise the invalid colour leaves the accent.
    setTint(role == ButtonRole::destructive ? Look::red() : QColor());
}

void PrimaryButton::setBusy(bool busy)
{
    busy_ = busy;
    // Either setter re-derives both the spinner and the enabled state, so clearing busy restores
    // whatever enabled state was last asked for.
    refresh();
}

void PrimaryButton::setActionEnabled(bool enabled)
{
    actionEnabled_ = enabled;
    refresh();
}

void PrimaryButton::refresh()
{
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

} // namespace tarvel
