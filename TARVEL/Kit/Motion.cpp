#include "TARVEL/Kit/Motion.hpp"

#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/TransitionEffect.hpp"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

#include <atomic>
#include <cmath>
#include <utility>
#include <vector>

namespace tarvel::Motion {
namespace {

// A critically damped spring released from rest: x(t) = 1 - (1 + wt) e^(-wt), w = 2 pi / response.
// It is within 0.1 % of its target at wt = restingPhase; the easing runs over exactly that span.
constexpr double restingPhase = 9.23;
constexpr double pi = 3.14159265358979323846;

double criticallyDamped(double phase) { return 1.0 - (1.0 + phase) * std::exp(-phase); }

qreal springEasing(qreal progress)
{
    static const double end = criticallyDamped(restingPhase);
    return criticallyDamped(progress * restingPhase) / end;
}

// An underdamped spring released from rest, damping fraction z: it overshoots, swings back and
// settles. Its swings stay within 0.1 % of the target from wt = livelyPhase on.
constexpr double livelyDamping = 0.7;
const double livelyPhase = std::log(1000.0 / std::sqrt(1.0 - livelyDamping * livelyDamping)) / livelyDamping;

double underdamped(double phase)
{
    const double z = livelyDamping;
    const double swing = std::sqrt(1.0 - z * z);
    return 1.0 - std::exp(-z * phase) * (std::cos(swing * phase) + z / swing * std::sin(swing * phase));
}

// Ends exactly on the target: what is left of the last swing is spread over the run.
qreal livelyEasing(qreal progress)
{
    return underdamped(progress * livelyPhase) + (1.0 - underdamped(livelyPhase)) * progress;
}

std::atomic<int>& switchState()
{
    // -1: not chosen yet, then the screenshot mode decides; 0 off; 1 on.
    static std::atomic<int> state{-1};
    return state;
}

QPropertyAnimation* start(QObject* target, const QByteArray& property, const QVariant& end, const Spring& spring,
                          QObject* owner)
{
    auto* animation = new QPropertyAnimation(target, property, owner);
    animation->setDuration(int(spring.duration.count()));
    animation->setEasingCurve(spring.curve);
    animation->setEndValue(end);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

// The fade that runs on `widget`, if any, brought to its end: its effect gone, and the widget
// hidden when it faded out.
void endFade(QWidget& widget)
{
    QGraphicsEffect* effect = widget.graphicsEffect();
    if (effect == nullptr)
        return;
    for (auto* animation : widget.findChildren<QPropertyAnimation*>(Qt::FindDirectChildrenOnly))
        if (animation->targetObject() == effect)
            animation->setCurrentTime(animation->totalDuration());
    if (widget.graphicsEffect() == effect)
        widget.setGraphicsEffect(nullptr);
}

bool insideAFade(const QWidget& widget)
{
    for (const QWidget* outer = widget.parentWidget(); outer != nullptr; outer = outer->parentWidget())
        if (outer->graphicsEffect() != nullptr)
            return true;
    return false;
}

// The animation belongs to the widget, not to its effect, so it can take the effect away when it
// ends without deleting itself while it reports that end.
void endFadesInside(QWidget& widget)
{
    for (auto* inner : widget.findChildren<QWidget*>())
        endFade(*inner);
}

void endFades(QWidget& widget)
{
    endFade(widget);
    endFadesInside(widget);
}

QPropertyAnimation* fade(QWidget& widget, Entrance entrance, qreal from, qreal to, const Spring& spring)
{
    endFades(widget);
    if (!enabled() || !widget.isVisible() || insideAFade(widget))
        return nullptr;
    auto* effect = new TransitionEffect(entrance, &widget);
    effect->setProgress(from);
    widget.setGraphicsEffect(effect);
    QPropertyAnimation* fading = start(effect, "progress", to, spring, &widget);
    QObject::connect(fading, &QAbstractAnimation::finished, &widget, [&widget, effect, to] {
        if (to <= 0.0)
            widget.hide();
        if (widget.graphicsEffect() == effect)
            widget.setGraphicsEffect(nullptr);
    });
    return fading;
}

// One of two traded widgets on its way to its place: its picture, drawn by a widget of the common
// parent, while the widget itself keeps its room but is not shown.
class Glide final : public QLabel {
public:
    Glide(QWidget& traveller, QWidget& within, QPoint from)
        : QLabel(&within), traveller_(&traveller), hadFocus_(traveller.isAncestorOf(QApplication::focusWidget()) ||
                                                             QApplication::focusWidget() == &traveller)
    {
        setObjectName(QStringLiteral("glide"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Without the window's background: only what the widget itself draws travels.
        const qreal ratio = traveller.devicePixelRatioF();
        QPixmap picture(traveller.size() * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        traveller.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        setPixmap(picture);
        setGeometry(QRect(from, traveller.size()));
        show();
        raise();

        QSizePolicy keepsRoom = policy_ = traveller.sizePolicy();
        keepsRoom.setRetainSizeWhenHidden(true);
        traveller.setSizePolicy(keepsRoom);
        traveller.hide();
    }

    bool carries(const QWidget& widget) const { return traveller_ == &widget; }

    // The widget shows itself where it lands; the keyboard it had comes back to it.
    void land()
    {
        if (std::exchange(landed_, true))
            return;
        for (auto* moving : findChildren<QPropertyAnimation*>(Qt::FindDirectChildrenOnly))
            moving->stop();
        if (traveller_ != nullptr) {
            traveller_->setSizePolicy(policy_);
            traveller_->show();
            if (hadFocus_)
                traveller_->setFocus(Qt::OtherFocusReason);
        }
        hide();
        deleteLater();
    }

private:
    QPointer<QWidget> traveller_;
    QSizePolicy policy_;
    bool hadFocus_;
    bool landed_ = false;
};

// A child just added to a layout is shown by a call the layout posts; the picture of a widget
// taken before it runs would lack that child, so it is shown now, as the layout would show it.
void showNewChildren(QWidget& widget)
{
    for (auto* child : widget.findChildren<QWidget*>()) {
        const bool hiddenOnPurpose =
            child->testAttribute(Qt::WA_WState_Hidden) && child->testAttribute(Qt::WA_WState_ExplicitShowHide);
        if (!child->isWindow() && !hiddenOnPurpose && !child->isVisible())
            child->show();
    }
}

QWidget* commonParent(QWidget& first, QWidget& second)
{
    for (QWidget* parent = first.parentWidget(); parent != nullptr; parent = parent->parentWidget())
        if (parent->isAncestorOf(&second))
            return parent;
    return nullptr;
}

// The move that runs on `block` stops where it is, and the block takes its own place again.
void stopMove(QWidget& block, BlockEffect& effect)
{
    for (auto* animation : block.findChildren<QPropertyAnimation*>(Qt::FindDirectChildrenOnly))
        if (animation->targetObject() == &effect)
            animation->stop();
    effect.release(false);
    block.setGraphicsEffect(nullptr);
}

QPropertyAnimation* startBlock(QWidget& block, BlockEffect::Kind kind, BlockEffect::Point from, bool fromTop,
                               BlockEffect::Before before, const Spring& spring)
{
    auto* effect = new BlockEffect(block, kind, from, fromTop, std::move(before));
    block.setGraphicsEffect(effect);
    effect->setProgress(0.0);
    QPropertyAnimation* moving = start(effect, "progress", 1.0, spring, &block);
    QObject::connect(moving, &QAbstractAnimation::finished, &block, [&block, effect] {
        effect->release(true);
        if (block.graphicsEffect() == effect)
            block.setGraphicsEffect(nullptr);
    });
    return moving;
}

// Whether `block` is open (or closed, as `open` says) or on its way there; a block that changes
// what it shows is open.
bool alreadyThere(const QWidget& block, bool open)
{
    const auto* moving = qobject_cast<const BlockEffect*>(block.graphicsEffect());
    return moving != nullptr ? (moving->kind() != BlockEffect::Kind::closing) == open : block.isHidden() != open;
}

QPropertyAnimation* openOrClose(QWidget& block, bool opening, const Spring& spring, bool fromTop)
{
    using Kind = BlockEffect::Kind;
    if (alreadyThere(block, opening))
        return nullptr;
    auto* moving = qobject_cast<BlockEffect*>(block.graphicsEffect());
    const Kind kind = opening ? Kind::opening : Kind::closing;
    // An opening block comes into a parent that is on screen.
    const QWidget* seen = opening ? block.parentWidget() : &block;
    const bool moves = enabled() && seen != nullptr && seen->isVisible() && !insideAFade(block);
    BlockEffect::Point from = opening ? BlockEffect::Point{} : BlockEffect::Point{block.height(), 1.0, 1.0};
    if (moving != nullptr && moving->kind() != Kind::changing && moves) {
        from = moving->now();
        stopMove(block, *moving);
    } else if (moving != nullptr) {
        endFade(block);
    }
    endFadesInside(block);
    if (!opening)
        if (QWidget* focus = QApplication::focusWidget(); focus == &block || block.isAncestorOf(focus))
            focus->clearFocus();
    if (!moves) {
        block.setVisible(opening);
        return nullptr;
    }
    block.show();
    return startBlock(block, kind, from, fromTop, {}, spring);
}

std::vector<const Spring*>& changeSprings()
{
    static std::vector<const Spring*> springs;
    return springs;
}

} // namespace

Spring spring(std::chrono::milliseconds response)
{
    QEasingCurve curve;
    curve.setCustomType(springEasing);
    const double omega = 2 * pi / (double(response.count()) / 1000.0);
    const auto duration = std::chrono::milliseconds(std::lround(restingPhase / omega * 1000.0));
    return Spring{duration, curve};
}

const Spring& panelSpring()
{
    static const Spring panel = spring(std::chrono::milliseconds(380));
    return panel;
}

const Spring& quickSpring()
{
    static const Spring quick = spring(std::chrono::milliseconds(220));
    return quick;
}

const Spring& livelySpring()
{
    static const Spring lively = [] {
        constexpr double response = 0.45;
        QEasingCurve curve;
        curve.setCustomType(livelyEasing);
        const double omega = 2 * pi / response;
        return Spring{std::chrono::milliseconds(std::lround(livelyPhase / omega * 1000.0)), curve};
    }();
    return lively;
}

bool enabled()
{
    const int state = switchState().load();
    return state < 0 ? !isScreenshotMode() : state == 1;
}

void setEnabled(bool on) { switchState().store(on ? 1 : 0); }

QPropertyAnimation* animate(QObject* target, const QByteArray& property, const QVariant& end, const Spring& spring)
{
    if (!enabled()) {
        target->setProperty(property.constData(), end);
        return nullptr;
    }
    return start(target, property, end, spring, target);
}

void stop(QObject& target)
{
    for (auto* animation : target.findChildren<QPropertyAnimation*>(Qt::FindDirectChildrenOnly))
        if (animation->targetObject() == &target)
            animation->stop();
}

QPropertyAnimation* enter(QWidget& widget, Entrance entrance, const Spring& spring)
{
    endFades(widget);
    widget.show();
    return fade(widget, entrance, 0.0, 1.0, spring);
}

QPropertyAnimation* leave(QWidget& widget, Entrance entrance, const Spring& spring)
{
    QPropertyAnimation* fading = fade(widget, entrance, 1.0, 0.0, spring);
    if (fading == nullptr)
        widget.hide();
    return fading;
}

QPropertyAnimation* fadeIn(QWidget& widget, const Spring& spring) { return enter(widget, {}, spring); }

QPropertyAnimation* fadeOut(QWidget& widget, const Spring& spring) { return leave(widget, {}, spring); }

QPropertyAnimation* tradePlaces(QWidget& first, QWidget& second, const Spring& spring)
{
    QWidget* within = commonParent(first, second);
    if (within == nullptr)
        return nullptr;
    for (auto* earlier : within->findChildren<Glide*>(Qt::FindDirectChildrenOnly))
        if (earlier->carries(first) || earlier->carries(second))
            earlier->land();
    if (!enabled() || !first.isVisible() || !second.isVisible() || insideAFade(first) || insideAFade(second))
        return nullptr;
    // The two are drawn as they stand once their new content has been shown and laid out.
    showNewChildren(first);
    showNewChildren(second);
    // A layout that takes a new size asks its parent's layout again: a few rounds reach the top.
    for (int round = 0; round < 4; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QPoint firstPlace = first.mapTo(within, QPoint(0, 0));
    const QPoint secondPlace = second.mapTo(within, QPoint(0, 0));
    auto* firstGlide = new Glide(first, *within, secondPlace);
    auto* secondGlide = new Glide(second, *within, firstPlace);
    QPropertyAnimation* gliding = start(firstGlide, "pos", firstPlace, spring, firstGlide);
    start(secondGlide, "pos", secondPlace, spring, secondGlide);
    const QPointer<Glide> other = secondGlide;
    QObject::connect(gliding, &QAbstractAnimation::finished, firstGlide, [firstGlide, other] {
        firstGlide->land();
        if (other != nullptr)
            other->land();
    });
    return gliding;
}

QPropertyAnimation* open(QWidget& block, const Spring& spring, bool fromTop)
{
    return openOrClose(block, true, spring, fromTop);
}

QPropertyAnimation* close(QWidget& block, const Spring& spring, bool fromTop)
{
    return openOrClose(block, false, spring, fromTop);
}

QPropertyAnimation* change(QWidget& block, const std::function<void()>& makeChange, const Spring& spring)
{
    endFades(block);
    if (!enabled() || !block.isVisible() || insideAFade(block)) {
        makeChange();
        return nullptr;
    }
    BlockEffect::Before before{block.grab(), block.geometry()};
    const int room = block.height();
    makeChange();
    if (block.isHidden())
        return nullptr;
    return startBlock(block, BlockEffect::Kind::changing, {room, 1.0, 0.0}, false, std::move(before), spring);
}

bool leaving(const QWidget& widget)
{
    for (const QWidget* part = &widget; part != nullptr; part = part->parentWidget())
        if (const auto* moving = qobject_cast<const BlockEffect*>(part->graphicsEffect());
            moving != nullptr && moving->kind() == BlockEffect::Kind::closing)
            return true;
    return false;
}

WithSpring::WithSpring(const Spring& spring) { changeSprings().push_back(&spring); }

WithSpring::~WithSpring() { changeSprings().pop_back(); }

const Spring* changeSpring()
{
    const auto& springs = changeSprings();
    return springs.empty() ? nullptr : springs.back();
}

void setOpen(QWidget& block, bool open, bool fromTop)
{
    if (const Spring* spring = changeSpring()) {
        openOrClose(block, open, *spring, fromTop);
        return;
    }
    // Already there, or on its way there: it goes on.
    if (alreadyThere(block, open))
        return;
    endFade(block);
    block.setVisible(open);
}

void change(QWidget& block, const std::function<void()>& makeChange)
{
    if (const Spring* spring = changeSpring())
        change(block, makeChange, *spring);
    else
        makeChange();
}

} // namespace tarvel::Motion
