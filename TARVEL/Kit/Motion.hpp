#pragma once

// The panel's motion: two critically damped springs (no overshoot) for every animation, and one
// switch that turns all animation off, so tests and the screenshot mode see final states at once.

#include <QByteArray>
#include <QEasingCurve>
#include <QtGlobal>
#include <QVariant>

#include <chrono>
#include <functional>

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

// Blocks inside a page. A block stands in a column of its parent (a vertical box layout). As it
// opens, closes or changes what it shows, the room the column gives it moves with the spring, and
// what stands below moves with it, spacing included; the block is drawn only inside its room, and
// fades. The rules of the fades above hold: the effect lives only while the block moves, moves
// never nest, and with motion off, for a block not on screen or inside another moving widget, the
// end state comes at once and the answer is none. A block in any other layout only fades.

// A hidden block opens: its room grows from nothing to its full height while it fades in; with
// `fromTop` it also comes down out of the room's top edge, its lower edge riding the room's.
// Closing runs the same path backwards and hides it at the end; on its way out it lets go of the
// keyboard and, like any block that moves, takes no clicks. A block opened or closed again while
// it moves turns back from where it is; one already open (or closed) stays as it is.
QPropertyAnimation* open(QWidget& block, const Spring& spring, bool fromTop = false);
QPropertyAnimation* close(QWidget& block, const Spring& spring, bool fromTop = false);
// `makeChange` changes what the shown block shows: its room moves from its height before to its
// height after, while what it showed before fades out over what it shows now.
QPropertyAnimation* change(QWidget& block, const std::function<void()>& makeChange, const Spring& spring);
// Whether `widget`, or a block it stands in, is on its way out.
bool leaving(const QWidget& widget);

// The spring of a change being made, for the code that shows its outcome, however it is reached
// (a model's signals, say): while one lives, setOpen and change below move with its spring, and so
// does a chosen item's highlight (Highlight). The innermost one counts.
class WithSpring {
public:
    explicit WithSpring(const Spring& spring);
    ~WithSpring();
    WithSpring(const WithSpring&) = delete;
    WithSpring& operator=(const WithSpring&) = delete;
};
// The spring of the innermost WithSpring alive; none outside them.
const Spring* changeSpring();
// Opens or closes `block` with the change's spring; at once outside a change.
void setOpen(QWidget& block, bool open, bool fromTop = false);
// Makes the change in `block` with the change's spring; at once outside a change.
void change(QWidget& block, const std::function<void()>& makeChange);

} // namespace tarvel::Motion
