#pragma once

// The panel's motion: two critically damped springs (no overshoot) for every animation, and one
// switch that turns all animation off, so tests and the screenshot mode see final states at once.

#include <QByteArray>
#include <QEasingCurve>
#include <QtGlobal>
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
// Response 0.45 s, damping fraction 0.7: overshoots a little before it rests, for a mark that
// pops into place once.
const Spring& livelySpring();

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

// Where an entrance starts besides nothing (it always fades in): the widget ends in its own
// place, at full size. An exit runs the same path backwards.
struct Entrance {
    // The size it grows from about its centre: 0.96 for a card that comes forward.
    qreal scale = 1.0;
    // Whether it slides down out of its own top edge (clipped by it), as a list unrolls.
    bool fromTop = false;
};

// `widget` enters (shown at once) or leaves (hidden at the end) the way `entrance` says. The
// graphics effect that draws it lives only while it moves, and such moves never nest: an effect
// inside another is not repainted, so whatever moves inside `widget` ends first, and a widget
// inside one that moves takes its end state at once. With motion off, or for a widget that is
// not on screen, the end state comes at once and the answer is none. The animation deletes
// itself when it ends.
QPropertyAnimation* enter(QWidget& widget, Entrance entrance, const Spring& spring);
QPropertyAnimation* leave(QWidget& widget, Entrance entrance, const Spring& spring);
// The plain fades: in from nothing, out to nothing.
QPropertyAnimation* fadeIn(QWidget& widget, const Spring& spring);
QPropertyAnimation* fadeOut(QWidget& widget, const Spring& spring);

// `first` and `second` have just traded what they show: each is drawn gliding from where the
// other stands to its own place, above everything around them, and shows itself again where it
// lands. The pictures are taken once, as the two stand after the change, and drawn by a widget of
// their own, without a graphics effect; a trade still running ends before a new one starts. With
// motion off, or for widgets not on screen or inside a fade, nothing moves and the answer is none.
// The animation deletes itself when it ends.
QPropertyAnimation* tradePlaces(QWidget& first, QWidget& second, const Spring& spring);

} // namespace tarvel::Motion
