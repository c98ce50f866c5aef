/*
 * Moves one mark between child widgets of an owner, springing from the previous place to the new
 * item or jumping there when motion is off. Highlight keeps the item it leaves (from_) and the
 * item it goes to (to_) in QPointers, and place() blends the saved start with the target's current
 * rectangle by `progress`. That property is driven by Motion::animate, and every change repaints
 * the owner and both items, which read share() to fade. MarkedStrip owns one Highlight and paints
 * the mark behind its children with the given callback.
 */
#include "TARVEL/Kit/Highlight.hpp"

#include <QPainter>

#include <utility>

namespace tarvel {

Highlight::Highlight(QWidget& owner) : QObject(&owner), owner_(owner) {}

void Highlight::choose(QWidget* item)
{
    if (const Motion::Spring* spring = Motion::changeSpring())
        choose(item, *spring);
    else
        jump(item);
}

void Highlight::choose(QWidget* item, const Motion::Spring& spring)
{
    if (item == to_)
        return;
    const std::optional<QRectF> was = place();
    // Jumps instead of moving when there is nothing to start from, when the mark is cleared, when
    // motion is off or while the owner is hidden.
    if (!was || item == nullptr || !Motion::enabled() || !owner_.isVisible()) {
        jump(item);
        return;
    }
    Motion::stop(*this);
    // A mark still on its way starts again from where it is, leaving the item it was nearer.
    const QPointer<QWidget> left = moving() && progress_ < 0.5 ? from_ : to_;
    // Repaints before from_ and to_ change so the items losing the mark are redrawn too.
    repaint();
    from_ = left;
    to_ = item;
    // Starting from the current, possibly mid-way, place keeps the mark from leaping back.
    fromPlace_ = *was;
    setProgress(0.0);
    Motion::animate(this, "progress", 1.0, spring);
}

void Highlight::jump(QWidget* item)
{
    Motion::stop(*this);
    repaint();
    from_ = nullptr;
    to_ = item;
    progress_ = 1.0;
    repaint();
}

void Highlight::setProgress(qreal progress)
{
    progress_ = progress;
    repaint();
}

std::optional<QRectF> Highlight::place() const
{
    if (to_ == nullptr)
        return std::nullopt;
    // The target's rectangle is read afresh on each call, so the mark follows the item if the
    // layout moves it.
    const QRectF end = rectOf(*to_);
    if (!moving())
        return end;
    const auto between = [t = progress_](qreal a, qreal b) { return a + (b - a) * t; };
    return QRectF(QPointF(between(fromPlace_.left(), end.left()), between(fromPlace_.top(), end.top())),
                  QPointF(between(fromPlace_.right(), end.right()), between(fromPlace_.bottom(), end.bottom())));
}

qreal Highlight::share(const QWidget& item) const
{
    if (&item == to_)
        return progress_;
    if (&item == from_ && moving())
        return 1.0 - progress_;
    return 0.0;
}

QRectF Highlight::rectOf(const QWidget& item) const
{
    // Maps the item's origin into the owner, so items nested deeper than direct children are
    // placed correctly.
    return {QPointF(item.mapTo(&owner_, QPoint(0, 0))), QSizeF(item.size())};
}

void Highlight::repaint()
{
    owner_.update();
    for (QWidget* item : {from_.data(), to_.data()})
        if (item != nullptr)
            item->update();
}

MarkedStrip::MarkedStrip(PaintMark paintMark, QWidget* parent)
    : QWidget(parent), mark_(new Highlight(*this)), paintMark_(std::move(paintMark))
{
    setAutoFillBackground(false);
}

void MarkedStrip::paintEvent(QPaintEvent*)
{
    const auto place = mark_->place();
    if (!place)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintMark_(painter, *place, *this);
}

} // namespace tarvel
