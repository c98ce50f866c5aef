/*
 * Gives a page its padded vertical column of widgets, either inside a scroll area or, in the
 * screenshot mode, as a body laid out by hand at its full height. The mode is chosen once at
 * construction and decides whether scroll_ exists: every later method checks either scroll_ or
 * mode_ to pick its path. In the still mode the body is resized on the page's own resizes and on
 * each layout request from the body, which the page watches through its event filter.
 */
#include "TARVEL/Panel/Kit/PageScroll.hpp"

#include "TARVEL/Panel/Kit/Look.hpp"

#include <QEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvel {
namespace {

constexpr int columnSpacing = 14;
constexpr int sideMargin = 16;
constexpr int topMargin = 4;
constexpr int bottomMargin = 20;

} // namespace

// Screenshots need a page without scroll bars, so the screenshot mode picks the still layout.
PageScroll::Mode PageScroll::processMode() { return isScreenshotMode() ? Mode::still : Mode::scrolling; }

PageScroll::PageScroll(QWidget* parent) : PageScroll(processMode(), parent) {}

PageScroll::PageScroll(Mode mode, QWidget* parent)
    : QWidget(parent), mode_(mode), body_(new QWidget), column_(new QVBoxLayout(body_))
{
    column_->setSpacing(columnSpacing);
    column_->setAlignment(Qt::AlignTop);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Only the scrolling mode has a bottom margin, giving room below the last widget when scrolled
    // to the end.
    if (mode == Mode::scrolling) {
        column_->setContentsMargins(sideMargin, topMargin, sideMargin, bottomMargin);
        scroll_ = new QScrollArea(this);
        scroll_->setFrameShape(QFrame::NoFrame);
        // The body follows the viewport's width, so only content taller than the panel scrolls.
        scroll_->setWidgetResizable(true);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Both made transparent so the window's own background shows behind the page.
        scroll_->viewport()->setAutoFillBackground(false);
        body_->setAutoFillBackground(false);
        scroll_->setWidget(body_);
        outer->addWidget(scroll_);
        return;
    }
    // Still: the body is placed by hand at its full height, so a long page is cut at the panel's
    // edge instead of being squeezed to fit.
    column_->setContentsMargins(sideMargin, topMargin, sideMargin, 0);
    // Without a scroll area the body must still be a child of the page to show.
    body_->setParent(this);
    body_->installEventFilter(this);
}

void PageScroll::add(QWidget* widget) { column_->addWidget(widget); }

void PageScroll::reveal(QWidget& widget)
{
    // In the still mode there is nothing to scroll, so the call does nothing.
    if (scroll_ == nullptr)
        return;
    // A widget just shown has no place in the column until the layout request it posted is done.
    QTimer::singleShot(0, this, [this, target = QPointer<QWidget>(&widget)] {
        // The QPointer guards against the widget being deleted before the deferred call runs; a
        // hidden widget is not scrolled to.
        if (target != nullptr && target->isVisible())
            scroll_->ensureWidgetVisible(target, 0, columnSpacing);
    });
}

void PageScroll::placeStillBody()
{
    // Prefers the height for the current width, so wrapping labels are counted at their wrapped
    // height.
    const int contentHeight = column_->hasHeightForWidth() ? column_->heightForWidth(width())
                                                           : column_->sizeHint().height();
    // Never shorter than the page, and as tall as the content when that is longer, so overflow is
    // cut rather than squeezed.
    body_->setGeometry(0, 0, width(), std::max(height(), contentHeight));
}

void PageScroll::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (mode_ == Mode::still)
        placeStillBody();
}

bool PageScroll::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == body_ && event->type() == QEvent::LayoutRequest)
        placeStillBody();
    // Passes every event on, so the body still handles its own layout request after being placed.
    return QWidget::eventFilter(watched, event);
}

} // namespace tarvel
