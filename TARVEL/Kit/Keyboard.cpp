/*
 * Keyboard help for the panel's widgets: focus rings laid over a frame, Tab moved through the
 * widgets in the order they read on screen, and a stack of things that Escape closes. FocusRing
 * watches the field and the frame through an event filter and asks Look whether the field shows
 * keyboard focus before painting; it moves and reparents itself to follow the frame.
 * focusInReadingOrder gathers the Tab stops, places them as if every scroll area were scrolled to
 * its start, and lets readingOrder pick the next one. Escape keeps one list of open widgets for
 * the whole process, and closeInnermost takes from its end.
 */
#include "TARVEL/Kit/Keyboard.hpp"

#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/Motion.hpp"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <numeric>
#include <utility>

namespace tarvel {

namespace {

// Laid over the frame (inside it, or around it in its parent), above everything there, and drawn
// only while the field shows focus.
class FocusRing final : public QWidget {
public:
    // The ring starts as the frame's child; for an outset ring, follow() then moves it to the
    // frame's parent. It is shown here only when inside, because follow() decides an outset ring's
    // visibility itself.
    FocusRing(QWidget& field, QWidget& frame, qreal radius, QMargins outset)
        : QWidget(&frame), field_(&field), frame_(&frame), radius_(radius), outset_(outset)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        field.installEventFilter(this);
        if (&frame != &field)
            frame.installEventFilter(this);
        if (!outside())
            show();
        follow();
        // Around the frame, the ring belongs to the frame's parent, and goes with the frame.
        if (outside())
            QObject::connect(&frame, &QObject::destroyed, this, &QObject::deleteLater);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        // A click puts the ring away even where the focus stays.
        case QEvent::FocusIn:
            // Raised on focus, so widgets added to the frame or its parent since the ring was made
            // do not cover it.
            raise();
            update();
            break;
        case QEvent::FocusOut:
        // Repaint only: a press clears the window's keyboard-focus mark (Look::watchPointer), and
        // paintEvent then draws nothing.
        case QEvent::MouseButtonPress: update(); break;
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
            if (watched == frame_)
                follow();
            break;
        case QEvent::ChildAdded:
            // A new child of the frame would be stacked above an inside ring. An outset ring lies
            // in the parent, where follow() raises it.
            if (watched == frame_ && !outside())
                raise();
            break;
        default: break;
        }
        // The base filter lets every event go on to the field and the frame.
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override
    {
        if (field_ == nullptr || !Look::showsFocus(*field_))
            return;
        QPainter painter(this);
        Look::paintFocusRing(painter, Look::focusShape(rect(), radius_), Look::focusColor(*this));
    }

private:
    bool outside() const { return !outset_.isNull(); }

    // Inside, the frame's whole rectangle; around it, the frame's place in its parent grown by the
    // outset as far as the parent reaches, shown while the frame is. A frame without a parent yet
    // holds the ring hidden.
    void follow()
    {
        if (!outside()) {
            setGeometry(frame_->rect());
            return;
        }
        // Until the frame has a parent, the holder is the frame itself; visibility below then
        // stays false.
        QWidget* holder = frame_->parentWidget() != nullptr ? frame_->parentWidget() : frame_.data();
        if (parentWidget() != holder)
            setParent(holder);
        // Clipped to the holder: a row at the card's left edge with outset 4 loses the 4 px that
        // would lie outside the card.
        setGeometry(frame_->geometry().marginsAdded(outset_) & holder->rect());
        setVisible(holder != frame_ && !frame_->isHidden());
        raise();
    }

    QPointer<QWidget> field_;
    QPointer<QWidget> frame_;
    qreal radius_;
    QMargins outset_;
};

bool takesTab(const QWidget& widget, const QWidget& root)
{
    // Widgets in other windows, hidden or disabled ones, widgets whose focus goes to a proxy, and
    // widgets inside a closing block (Motion::leaving) are skipped as Tab stops.
    return !widget.isWindow() && widget.window() == root.window() && widget.isVisible() && widget.isEnabled()
        && (widget.focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget.focusProxy() == nullptr
        && !Motion::leaving(widget);
}

// Where `widget` lies in `root` with every scroll area on the way scrolled back to its start: a
// long page reads from its top, wherever it stands now.
QRect unscrolledPlace(const QWidget& widget, const QWidget& root)
{
    // mapTo gives the current place, already moved by each scroll. Adding the scroll bar values
    // back undoes that: a field 600 px down its content with the area scrolled by 400 maps to 200,
    // and it comes back to 600.
    QPoint place = widget.mapTo(&root, QPoint(0, 0));
    for (const QWidget* parent = widget.parentWidget(); parent != nullptr && parent != &root; parent = parent->parentWidget())
        if (const auto* area = qobject_cast<const QScrollArea*>(parent))
            place += QPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
    return {place, widget.size()};
}

} // namespace

QWidget* ringWhileFocused(QWidget& field, QWidget& frame, qreal radius, QMargins outset)
{
    Look::watchPointer();
    return new FocusRing(field, frame, radius, outset);
}

void ringAround(QWidget& control) { ringWhileFocused(control, control, 6, QMargins(3, 3, 3, 3)); }

QWidget* ringAroundRow(QWidget& row) { return ringWhileFocused(row, row, 6, QMargins(4, 0, 4, 0)); }

QWidget* ringAroundHeader(QWidget& header) { return ringWhileFocused(header, header, 10, QMargins(6, 6, 6, 6)); }

std::vector<std::size_t> readingOrder(const std::vector<QRect>& rects)
{
    std::vector<std::size_t> byHeight(rects.size());
    std::iota(byHeight.begin(), byHeight.end(), std::size_t(0));
    // A stable sort keeps equal heights in findChildren order, so ties always fall the same way.
    std::stable_sort(byHeight.begin(), byHeight.end(),
                     [&rects](std::size_t a, std::size_t b) { return rects[a].center().y() < rects[b].center().y(); });
    std::vector<std::size_t> order;
    order.reserve(rects.size());
    for (std::size_t start = 0; start < byHeight.size();) {
        const QRect& first = rects[byHeight[start]];
        std::size_t end = start + 1;
        // The line's first rectangle is its topmost. Taking A at top 0, height 20 (bottom 19) and
        // B at top 5, height 20 (middle at 14), B joins A's line; a rectangle whose middle lies at
        // 49 starts the next line.
        while (end < byHeight.size() && rects[byHeight[end]].center().y() <= first.bottom())
            ++end;
        std::vector<std::size_t> line(byHeight.begin() + std::ptrdiff_t(start), byHeight.begin() + std::ptrdiff_t(end));
        std::stable_sort(line.begin(), line.end(),
                         [&rects](std::size_t a, std::size_t b) { return rects[a].left() < rects[b].left(); });
        order.insert(order.end(), line.begin(), line.end());
        start = end;
    }
    return order;
}

bool focusInReadingOrder(QWidget& root, bool next)
{
    std::vector<QWidget*> stops;
    std::vector<QRect> rects;
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        if (!takesTab(*widget, root))
            continue;
        stops.push_back(widget);
        rects.push_back(unscrolledPlace(*widget, root));
    }
    if (stops.empty())
        return false;
    const std::vector<std::size_t> order = readingOrder(rects);
    const auto at = std::find_if(order.begin(), order.end(),
                                 [&stops](std::size_t index) { return stops[index] == QApplication::focusWidget(); });
    std::size_t place = 0;
    // When the focus lies outside the stops, Tab starts at the first one and Backtab at the last.
    if (at == order.end())
        place = next ? 0 : order.size() - 1;
    else
        place = (std::size_t(at - order.begin()) + (next ? 1 : order.size() - 1)) % order.size();
    QWidget* target = stops[order[place]];
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // Each scroll area between the target and root is asked to scroll, so nested areas all bring
    // the target into view.
    for (QWidget* parent = target->parentWidget(); parent != nullptr && parent != &root; parent = parent->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(parent))
            area->ensureWidgetVisible(target);
    return true;
}

namespace Escape {

namespace {

struct Opened {
    QPointer<QWidget> widget;
    std::function<void()> close;
};

std::vector<Opened>& opened()
{
    static std::vector<Opened> list;
    return list;
}

void forget(const QWidget* widget)
{
    // Destroyed widgets leave null pointers behind; they are dropped on every pass, including
    // forget(nullptr).
    std::erase_if(opened(), [widget](const Opened& item) { return item.widget == widget || item.widget.isNull(); });
}

} // namespace

void whileOpen(QWidget& widget, std::function<void()> close)
{
    // Marking the same widget again moves its entry to the end, so it becomes the innermost.
    forget(&widget);
    opened().push_back({&widget, std::move(close)});
}

void whileOpen(QWidget& widget, std::function<void()> close, std::function<QWidget*()> opener)
{
    // Only called while the widget lives: the list drops the entries of widgets gone.
    whileOpen(widget, [&widget, close = std::move(close), opener = std::move(opener)] {
        if (widget.isAncestorOf(QApplication::focusWidget()))
            if (QWidget* target = opener())
                target->setFocus(Qt::OtherFocusReason);
        close();
    });
}

void closed(QWidget& widget) { forget(&widget); }

bool closeInnermost()
{
    forget(nullptr);
    auto& list = opened();
    for (auto item = list.rbegin(); item != list.rend(); ++item) {
        // Hidden or disabled entries are skipped but kept, so they count again once they are shown
        // and enabled.
        if (!item->widget->isVisible() || !item->widget->isEnabled())
            continue;
        // The handler is taken and its entry erased before the call, so close() may mark or unmark
        // widgets without touching an entry that is being used; next(item).base() is the forward
        // iterator of the same element.
        const auto close = std::move(item->close);
        list.erase(std::next(item).base());
        close();
        return true;
    }
    return false;
}

} // namespace Escape

} // namespace tarvel
