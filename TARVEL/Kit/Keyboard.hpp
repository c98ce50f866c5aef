#pragma once

// The panel by keyboard, beside what the buttons do themselves (Button): the focus ring of a field
// drawn on the box around it, Tab in the order the panel reads, and what Escape closes before the
// panel does.

#include <QMargins>
#include <QRect>
#include <QWidget>

#include <functional>
#include <vector>

namespace tarvel {

// Draws the focus ring along `frame`'s edge (corners of `radius`) while `field`, `frame` itself or
// a field inside it, shows keyboard focus. The ring is laid over everything in `frame` and takes no
// clicks. With an `outset` it lies that far outside `frame`, over the space around it in its
// parent (a list row's ring in the card's padding, clear of the row's own text). Answers the ring,
// which goes with the frame.
QWidget* ringWhileFocused(QWidget& field, QWidget& frame, qreal radius, QMargins outset = {});
// The ring of a control that the kit does not draw itself (a drop-down, a check box, a bare
// field): just around it, in the room its parent leaves it.
void ringAround(QWidget& control);
// A list row's ring: out at its sides, in the card's padding, clear of the row's own icon and text.
QWidget* ringAroundRow(QWidget& row);
// The ring of a header whose text reaches its edges (it has no padding of its own): all around
// it, in the padding of the card it heads.
QWidget* ringAroundHeader(QWidget& header);

// Reading order: top to bottom by line, left to right within a line. A rectangle whose middle lies
// within the height of the first one of a line belongs to that line. Answers the indices of
// `rects` in that order.
std::vector<std::size_t> readingOrder(const std::vector<QRect>& rects);

// Moves the focus to the next (or previous) widget inside `root` that takes focus by Tab, in
// reading order, from the first again after the last; scrolls it into view. False when there is
// none to move to.
bool focusInReadingOrder(QWidget& root, bool next);

// What Escape closes before the panel: a list or a row opened in place, a card that asks for
// something. Each is marked while it is open; Escape closes the one marked last that is still
// shown and enabled.
namespace Escape {

// Marks `widget` open; `close` closes it (and may leave it on screen while it moves away).
void whileOpen(QWidget& widget, std::function<void()> close);
// The same for something a control opened in place (a list, a row): when the keyboard is inside
// it as Escape closes it, the keyboard goes back first to what `opener` answers then.
void whileOpen(QWidget& widget, std::function<void()> close, std::function<QWidget*()> opener);
// Unmarks it: it closed by other means.
void closed(QWidget& widget);
// Closes the innermost open thing; false when nothing is open.
bool closeInnermost();

} // namespace Escape

} // namespace tarvel
