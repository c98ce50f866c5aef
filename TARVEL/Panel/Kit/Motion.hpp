#pragma once

// The panel's motion: two critically damped springs (no overshoot) for every animation, and one
// switch that turns all animation off, so tests and the screenshot mode see final states at once.

#include <QByteArray>
#include <QEasingCurve>
#include <QVariant>

#include <chrono>

class QObject;
class QPropertyAnimation;

namespace tarvel::Motion {

struct Spring {
    std::chrono::milliseconds duration;
    QEasingCurve curve;
};

// Response 0.38 s: page changes and larger motion inside pages.
const Spring& panelSpring();
// Response 0.22 s: the header, prompts, toasts, error texts and small changes.
const Spring& quickSpring();

// A critically damped spring of the given response time: how long it runs until it rests within
// a thousandth of its target, and its normalised path.
Spring spring(std::chrono::milliseconds response);

// On unless the process is in the screenshot mode.
bool enabled();
void setEnabled(bool on);

// Animates `property` of `target` to `end` with the spring; with motion off, sets it at once and
// answers none. The animation deletes itself when it ends.
QPropertyAnimation* animate(QObject* target, const QByteArray& property, const QVariant& end, const Spring& spring);

} // namespace tarvel::Motion
