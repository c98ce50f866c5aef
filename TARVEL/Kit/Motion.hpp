#pragma once

// The panel's motion: two critically damped springs (no overshoot) for every animation, and one
// switch that turns all animation off, so tests and the screenshot mode see final states at once.

#include <QByteArray>
#include <QEasingCurve>
#include <QVariant>

#include <chrono>

class QObject;
class QPropertyAnimation;
class QWidget;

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
// Stops every animation that `animate` runs on `target`, leaving it where it is.
void stop(QObject& target);

// Fades `widget` in from nothing (showing it), or out to nothing (hiding it at the end). The
// opacity effect that draws the fade lives only while the fade runs, and fades never nest: an
// effect inside another is not repainted, so whatever fades inside `widget` ends first, and a
// widget inside one that fades takes its end state at once. With motion off, or for a widget
// that is not on screen, the end state comes at once and the answer is none. The animation
// deletes itself when it ends.
QPropertyAnimation* fadeIn(QWidget& widget, const Spring& spring);
QPropertyAnimation* fadeOut(QWidget& widget, const Spring& spring);

} // namespace tarvel::Motion
