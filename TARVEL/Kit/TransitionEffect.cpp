#include "TARVEL/Kit/TransitionEffect.hpp"

#include <QBoxLayout>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tarvel::Motion {

TransitionEffect::TransitionEffect(Entrance entrance, QObject* parent) : QGraphicsEffect(parent), entrance_(entrance) {}

void TransitionEffect::setProgress(qreal progress)
{
    progress_ = progress;
    update();
}

void TransitionEffect::draw(QPainter* painter)
{
    const qreal opacity = std::clamp(progress_, 0.0, 1.0);
    if (opacity <= 0.0)
        return;
    // As the plain opacity effect does: a widget is taken in the device's pixels, so it stays sharp.
    const Qt::CoordinateSystem system = sourceIsPixmap() ? Qt::LogicalCoordinates : Qt::DeviceCoordinates;
    QPoint offset;
    const QPixmap source = sourcePixmap(system, &offset, QGraphicsEffect::NoPad);
    if (source.isNull())
        return;
    const QRectF bounds(offset, QSizeF(source.size()) / source.devicePixelRatio());
    painter->save();
    if (system == Qt::DeviceCoordinates)
        painter->setWorldTransform(QTransform());
    painter->setOpacity(painter->opacity() * opacity);
    painter->setClipRect(bounds, Qt::IntersectClip);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (entrance_.fromTop)
        painter->translate(0, -(1.0 - progress_) * bounds.height());
    if (entrance_.scale != 1.0) {
        const qreal scale = entrance_.scale + (1.0 - entrance_.scale) * progress_;
        painter->translate(bounds.center());
        painter->scale(scale, scale);
        painter->translate(-bounds.center());
    }
    painter->drawPixmap(offset, source);
    painter->restore();
}

} // namespace tarvel::Motion

// ==== BlockEffect ====================================================================================

namespace tarvel::Motion {

namespace {

// The vertical box layout inside `layout` that holds `block` itself, and where.
QBoxLayout* columnHolding(QLayout& layout, const QWidget& block, int& index)
{
    for (int at = 0; at < layout.count(); ++at) {
        QLayoutItem* item = layout.itemAt(at);
        if (item->widget() == &block) {
            auto* box = qobject_cast<QBoxLayout*>(&layout);
            if (box == nullptr || box->direction() != QBoxLayout::TopToBottom)
                return nullptr;
            index = at;
            return box;
        }
        if (QLayout* inner = item->layout())
            if (QBoxLayout* found = columnHolding(*inner, block, index))
                return found;
    }
    return nullptr;
}

// Brings every layout from `column` outwards up to date at once, each with the new sizes of what
// it holds, up to the window or to a widget no layout places (a scroll area's page). Left to the
// event loop, each box takes its new size one pass after the box inside it, and the frames painted
// in between show an outer box at its old height around an inner one at its new: the rest of the
// block's parent stretched, or squeezed.
void settleOutwards(QLayout& column)
{
    column.activate();
    for (QWidget* widget = column.parentWidget(); widget != nullptr && !widget->isWindow(); widget = widget->parentWidget()) {
        QWidget* parent = widget->parentWidget();
        if (parent == nullptr || parent->layout() == nullptr)
            return;
        parent->layout()->activate();
    }
}

} // namespace

// The block's stand-in in its column while it moves: as tall as its room and the spacing the room
// holds, and empty, so the column adds no spacing of its own beside it.
class BlockRoom final : public QLayoutItem {
public:
    BlockRoom(BlockEffect& effect, Qt::Alignment alignment) : QLayoutItem(alignment), effect_(effect) {}

    QSize sizeHint() const override
    {
        return {effect_.block_.sizeHint().width(), heightForWidth(cellWidth())};
    }
    QSize minimumSize() const override
    {
        return {effect_.block_.minimumSizeHint().width(), heightForWidth(cellWidth())};
    }
    QSize maximumSize() const override { return {QLAYOUTSIZE_MAX, heightForWidth(cellWidth())}; }
    Qt::Orientations expandingDirections() const override
    {
        return effect_.block_.sizePolicy().expandingDirections() & Qt::Horizontal;
    }
    bool isEmpty() const override { return true; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return effect_.roomFor(width) + effect_.gap().size; }
    void setGeometry(const QRect& rect) override { effect_.place(rect); }
    QRect geometry() const override { return effect_.cell_; }

private:
    int cellWidth() const { return effect_.cell_.isValid() ? effect_.cell_.width() : effect_.block_.width(); }

    BlockEffect& effect_;
};

BlockEffect::BlockEffect(QWidget& block, Kind kind, Point from, bool fromTop, Before before)
    : QGraphicsEffect(&block), block_(block), kind_(kind), from_(from), fromTop_(fromTop), before_(std::move(before)),
      tookClicks_(!block.testAttribute(Qt::WA_TransparentForMouseEvents))
{
    // What moves takes no clicks: they go to what it moves over.
    block.setAttribute(Qt::WA_TransparentForMouseEvents);
    cell_ = block.geometry();
    // Until its column places the room, a block that was there shows whole, one coming in not at all.
    if (kind != Kind::opening)
        shown_ = block.rect();
    QWidget* parent = block.parentWidget();
    int index = -1;
    QBoxLayout* column = parent != nullptr && parent->layout() != nullptr ? columnHolding(*parent->layout(), block, index) : nullptr;
    if (column == nullptr)
        return;
    column_ = column;
    stretch_ = column->stretch(index);
    QLayoutItem* item = column->takeAt(index);
    room_ = new BlockRoom(*this, item->alignment());
    delete item;
    column->insertItem(index, room_);
    column->setStretch(index, stretch_);
}

BlockEffect::~BlockEffect()
{
    // The block goes while it moves: its stand-in leaves the column with it.
    if (released_ || column_ == nullptr || room_ == nullptr)
        return;
    if (const int index = column_->indexOf(room_); index >= 0)
        delete column_->takeAt(index);
}

void BlockEffect::setProgress(qreal progress)
{
    progress_ = progress;
    if (column_ != nullptr && room_ != nullptr) {
        column_->invalidate();
        settleOutwards(*column_);
    }
    updateBoundingRect();
    update();
}

BlockEffect::Point BlockEffect::now() const
{
    const int room = room_ != nullptr ? roomFor(cell_.width()) : block_.height();
    return {room, spacingShare(), opacity()};
}

void BlockEffect::release(bool finished)
{
    if (released_)
        return;
    released_ = true;
    block_.setAttribute(Qt::WA_TransparentForMouseEvents, !tookClicks_);
    if (finished && kind_ == Kind::closing)
        block_.hide();
    if (column_ == nullptr || room_ == nullptr)
        return;
    const Qt::Alignment alignment = room_->alignment();
    const int index = column_->indexOf(room_);
    delete column_->takeAt(index);
    room_ = nullptr;
    column_->insertWidget(index, &block_, stretch_, alignment);
    settleOutwards(*column_);
}

int BlockEffect::fullHeight(int width) const
{
    const int height = block_.hasHeightForWidth() ? block_.heightForWidth(width)
                                                  : block_.sizeHint().expandedTo(block_.minimumSizeHint()).height();
    return std::clamp(height, block_.minimumHeight(), block_.maximumHeight());
}

int BlockEffect::blockWidth(int cellWidth) const
{
    if (room_ == nullptr || !(room_->alignment() & Qt::AlignHorizontal_Mask))
        return cellWidth;
    return std::min(cellWidth, block_.sizeHint().width());
}

int BlockEffect::roomFor(int cellWidth) const
{
    const int target = kind_ == Kind::closing ? 0 : fullHeight(blockWidth(cellWidth));
    return int(std::lround(from_.room + (target - from_.room) * progress_));
}

qreal BlockEffect::spacingShare() const
{
    switch (kind_) {
    case Kind::opening: return from_.spacing + (1.0 - from_.spacing) * progress_;
    case Kind::closing: return from_.spacing * (1.0 - progress_);
    case Kind::changing: break;
    }
    return 1.0;
}

qreal BlockEffect::opacity() const
{
    switch (kind_) {
    case Kind::opening: return from_.opacity + (1.0 - from_.opacity) * progress_;
    case Kind::closing: return from_.opacity * (1.0 - progress_);
    case Kind::changing: break;
    }
    return progress_;
}

BlockEffect::Gap BlockEffect::gap() const
{
    if (column_ == nullptr || room_ == nullptr)
        return {};
    // At rest the column puts its spacing between the block and its nearest shown neighbour: below
    // it when one follows, else above it; none when it stands alone.
    bool before = false;
    bool after = false;
    bool passed = false;
    for (int at = 0; at < column_->count(); ++at) {
        QLayoutItem* item = column_->itemAt(at);
        if (item == room_)
            passed = true;
        else if (!item->isEmpty())
            (passed ? after : before) = true;
    }
    if (!before && !after)
        return {};
    return {int(std::lround(std::max(column_->spacing(), 0) * spacingShare())), after};
}

void BlockEffect::place(const QRect& cell)
{
    cell_ = cell;
    const Gap gap = this->gap();
    const int room = roomFor(cell.width());
    const int roomTop = cell.top() + (gap.below ? 0 : gap.size);
    const int width = blockWidth(cell.width());
    int left = cell.left();
    if (room_ != nullptr && room_->alignment() & Qt::AlignRight)
        left = cell.right() + 1 - width;
    else if (room_ != nullptr && room_->alignment() & Qt::AlignHCenter)
        left = cell.left() + (cell.width() - width) / 2;
    const int full = fullHeight(width);
    // Opening from the top, the block's lower edge rides the room's.
    const int top = fromTop_ ? roomTop + room - full : roomTop;
    block_.setGeometry(left, top, width, full);
    shown_ = QRect(0, roomTop - top, width, room);
    updateBoundingRect();
    update();
}

// Outside a column the block keeps its place, and what it showed before stays whole where it was.
QRect BlockEffect::shown() const
{
    if (room_ != nullptr)
        return shown_;
    return before_.picture.isNull() ? block_.rect() : block_.rect() | before_.place.translated(-block_.pos());
}

QRectF BlockEffect::boundingRectFor(const QRectF& rect) const { return rect | QRectF(shown()).translated(rect.topLeft()); }

void BlockEffect::draw(QPainter* painter)
{
    const Qt::CoordinateSystem system = sourceIsPixmap() ? Qt::LogicalCoordinates : Qt::DeviceCoordinates;
    QPoint offset;
    const QPixmap source = sourcePixmap(system, &offset, QGraphicsEffect::NoPad);
    painter->save();
    if (system == Qt::DeviceCoordinates)
        painter->setWorldTransform(QTransform());
    // `offset` is where the block's top left corner is drawn.
    painter->setClipRect(QRectF(shown()).translated(offset), Qt::IntersectClip);
    const qreal opacity = painter->opacity();
    if (!before_.picture.isNull() && progress_ < 1.0) {
        painter->setOpacity(opacity * (1.0 - progress_));
        painter->drawPixmap(QPointF(offset + before_.place.topLeft() - block_.pos()), before_.picture);
    }
    if (!source.isNull() && this->opacity() > 0.0) {
        painter->setOpacity(opacity * this->opacity());
        painter->drawPixmap(offset, source);
    }
    painter->restore();
}

} // namespace tarvel::Motion
