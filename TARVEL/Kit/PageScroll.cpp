#include "TARVEL/Kit/PageScroll.hpp"

#include "TARVEL/Kit/Look.hpp"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvel {
namespace {

constexpr int columnSpacing = 14;
constexpr int sideMargin = 16;
constexpr int topMargin = 4;
constexpr int bottomMargin = 20;
constexpr int thumbInset = 3;
constexpr int thumbMinimum = 24;
constexpr int thumbThin = 4;
constexpr int thumbWide = 7;

} // namespace

OverlayScrollBar::OverlayScrollBar(QScrollBar& bar, QWidget* parent) : QWidget(parent), bar_(bar)
{
    setCursor(Qt::ArrowCursor);
    connect(&bar_, &QScrollBar::rangeChanged, this, &OverlayScrollBar::follow);
    connect(&bar_, &QScrollBar::valueChanged, this, [this] { update(); });
    follow();
}

void OverlayScrollBar::follow()
{
    setVisible(bar_.maximum() > bar_.minimum());
    raise();
    update();
}

QRectF OverlayScrollBar::thumb() const
{
    const int range = bar_.maximum() - bar_.minimum();
    if (range <= 0)
        return {};
    const qreal track = height() - 2 * thumbInset;
    const qreal length = std::clamp(track * bar_.pageStep() / qreal(range + bar_.pageStep()), qreal(thumbMinimum), track);
    const qreal top = thumbInset + (track - length) * (bar_.value() - bar_.minimum()) / range;
    const qreal side = hovered_ || grip_ >= 0 ? thumbWide : thumbThin;
    return {width - thumbInset / 2.0 - side, top, side, length};
}

void OverlayScrollBar::paintEvent(QPaintEvent*)
{
    const QRectF shape = thumb();
    if (shape.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Look::primary(*this, hovered_ || grip_ >= 0 ? 0.45 : 0.3));
    painter.drawRoundedRect(shape, shape.width() / 2, shape.width() / 2);
}

void OverlayScrollBar::dragTo(qreal y)
{
    const QRectF shape = thumb();
    const qreal travel = height() - 2 * thumbInset - shape.height();
    if (travel <= 0)
        return;
    const qreal share = std::clamp((y - grip_ - thumbInset) / travel, 0.0, 1.0);
    bar_.setValue(bar_.minimum() + qRound(share * (bar_.maximum() - bar_.minimum())));
}

void OverlayScrollBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const QRectF shape = thumb();
    const qreal y = event->position().y();
    // A press beside the thumb brings the thumb's middle there; on the thumb it holds where it was.
    grip_ = y >= shape.top() && y <= shape.bottom() ? y - shape.top() : shape.height() / 2;
    dragTo(y);
    update();
}

void OverlayScrollBar::mouseMoveEvent(QMouseEvent* event)
{
    if (grip_ >= 0)
        dragTo(event->position().y());
}

void OverlayScrollBar::mouseReleaseEvent(QMouseEvent*)
{
    grip_ = -1;
    update();
}

void OverlayScrollBar::wheelEvent(QWheelEvent* event) { QApplication::sendEvent(&bar_, event); }

void OverlayScrollBar::enterEvent(QEnterEvent*)
{
    hovered_ = true;
    update();
}

void OverlayScrollBar::leaveEvent(QEvent*)
{
    hovered_ = false;
    update();
}

PageScroll::Mode PageScroll::processMode() { return isScreenshotMode() ? Mode::still : Mode::scrolling; }

PageScroll::PageScroll(QWidget* parent) : PageScroll(processMode(), parent) {}

PageScroll::PageScroll(Mode mode, QWidget* parent)
    : QWidget(parent), mode_(mode), body_(new QWidget), column_(new QVBoxLayout(body_))
{
    column_->setSpacing(columnSpacing);
    column_->setAlignment(Qt::AlignTop);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (mode == Mode::scrolling) {
        column_->setContentsMargins(sideMargin, topMargin, sideMargin, bottomMargin);
        scroll_ = new QScrollArea(this);
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setWidgetResizable(true);
        // Tab goes from control to control and the page follows; the page itself is no stop.
        scroll_->setFocusPolicy(Qt::NoFocus);
        // The page never scrolls sideways; its own bar stays hidden, holding the range, and the
        // overlay stands in for it, so the page keeps its whole width.
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll_->viewport()->setAutoFillBackground(false);
        body_->setAutoFillBackground(false);
        scroll_->setWidget(body_);
        outer->addWidget(scroll_);
        overlay_ = new OverlayScrollBar(*scroll_->verticalScrollBar(), this);
        return;
    }
    // Still: the body is placed by hand at its full height, so a long page is cut at the panel's
    // edge instead of being squeezed to fit. The page takes the room the scroll view would, so
    // what stands beside it (a notice under it) keeps its own size in either mode.
    column_->setContentsMargins(sideMargin, topMargin, sideMargin, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    body_->setParent(this);
    body_->installEventFilter(this);
}

void PageScroll::add(QWidget* widget) { column_->addWidget(widget); }

void PageScroll::reveal(QWidget& widget)
{
    if (scroll_ == nullptr)
        return;
    // A widget just shown has no place in the column until the layout request it posted is done.
    QTimer::singleShot(0, this, [this, target = QPointer<QWidget>(&widget)] {
        if (target != nullptr && target->isVisible())
            scroll_->ensureWidgetVisible(target, 0, columnSpacing);
    });
}

void PageScroll::placeStillBody()
{
    const int contentHeight = column_->hasHeightForWidth() ? column_->heightForWidth(width())
                                                           : column_->sizeHint().height();
    body_->setGeometry(0, 0, width(), std::max(height(), contentHeight));
}

void PageScroll::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (mode_ == Mode::still)
        placeStillBody();
    if (overlay_ != nullptr) {
        overlay_->setGeometry(width() - OverlayScrollBar::width, 0, OverlayScrollBar::width, height());
        overlay_->raise();
    }
}

bool PageScroll::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == body_ && event->type() == QEvent::LayoutRequest)
        placeStillBody();
    return QWidget::eventFilter(watched, event);
}

} // namespace tarvel
