#include "TARVEL/Panel/Kit/Motion.hpp"

#include "TARVEL/Panel/Kit/Look.hpp"

#include <QPropertyAnimation>

#include <atomic>
#include <cmath>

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

std::atomic<int>& switchState()
{
    // -1: not chosen yet, then the screenshot mode decides; 0 off; 1 on.
    static std::atomic<int> state{-1};
    return state;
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
    auto* animation = new QPropertyAnimation(target, property, target);
    animation->setDuration(int(spring.duration.count()));
    animation->setEasingCurve(spring.curve);
    animation->setEndValue(end);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

} // namespace tarvel::Motion
