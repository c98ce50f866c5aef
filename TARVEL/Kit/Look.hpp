#pragma once

// The panel's shared look: the screenshot-mode flag, type, colours and the two flat backgrounds
// (the card behind a group of rows, the circle behind a round icon button).
//
// Sizes are logical pixels throughout, so a 13 px title on the 420 x 580 panel has the same
// proportions on every screen density.

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QStringList>
#include <QWidget>

class QMenu;
class QPainter;

namespace tarvel {

// True when the process was started with the exact argument "--shot"; read once.
bool isScreenshotMode();
// The rule behind it, for any argument list.
bool screenshotModeIn(const QStringList& arguments);

namespace Look {

enum class Weight { regular, medium, semibold, bold };

QFont font(int pixelSize, Weight weight = Weight::regular);
// A size between whole pixels (11.5 for a note between the fine print and the body text), on the
// screen's own scale.
QFont fractionalFont(qreal pixelSize, Weight weight = Weight::regular);
QFont monoFont(int pixelSize);
// Digits of equal width, so amounts do not jitter while they change.
QFont withTabularDigits(QFont font);

// The widget's text colour at a given opacity; secondary, tertiary and quaternary are the fixed
// steps of it used for captions, chevrons and empty coins.
QColor primary(const QWidget& widget, qreal opacity = 1.0);
QColor secondary(const QWidget& widget);
QColor tertiary(const QWidget& widget);
QColor quaternary(const QWidget& widget);
QColor windowBackground(const QWidget& widget);
// The face of what floats above the panel (the password card, the toast): the window's own
// colour on a light window, a step lighter on a dark one, where a shadow alone shows nothing.
QColor raisedBackground(const QWidget& widget);

// Every other colour of the kit has a light and a dark value; the widget's colours decide which
// (dark: the window is darker than its text).
bool isDark(const QWidget& widget);
// The desktop's highlight, lifted where it would not stand out from a dark window.
QColor accent(const QWidget& widget);
// Text that acts as a link: the accent, lifted or deepened until it reads as text on the window.
QColor link(const QWidget& widget);
QColor red(const QWidget& widget);
QColor green(const QWidget& widget);
QColor orange(const QWidget& widget);
// WCAG's contrast ratio of two opaque colours, 1 to 21.
qreal contrast(const QColor& a, const QColor& b);
// The colour `share` of the way from `from` to `to`, alpha included.
QColor mix(const QColor& from, const QColor& to, qreal share);

// The largest rectangle of the given width : height ratio that fits in `frame`, centred in it.
QRectF fitAspect(const QRectF& frame, qreal aspect);

// The width a line of text needs, whole pixels, never less than it draws in.
int textWidth(const QFont& font, const QString& text);
// Whether `widget` shows its focus ring: it has the focus, and the keyboard brought it there (a
// click on the window since puts the ring away until the next Tab; see watchPointer()).
bool showsFocus(const QWidget& widget);
// Makes a press of the mouse anywhere in a window put its focus ring away. Once per application;
// the kit's focusable controls call it when they are made.
void watchPointer();
// The ring's colour: the accent, lifted or deepened until it stands out (3 : 1) from the window
// and from the tints the panel lays on it.
QColor focusColor(const QWidget& widget);
// The ring: a 2 px line along `shape`, which should lie 1 px inside what the widget may paint.
void paintFocusRing(QPainter& painter, const QPainterPath& shape, const QColor& color);
// The usual shape: `rect` less 1 px on every side, its corners rounded.
QPainterPath focusShape(const QRectF& rect, qreal radius);
// The round one: the circle inside `rect` less 1 px on every side.
QPainterPath focusCircle(const QRectF& rect);

// A drop-down menu in the kit's colours and type, light or dark as `tone` is, instead of the
// desktop style's own.
void styleMenu(QMenu& menu, const QWidget& tone);
// Where a menu of `size` opens for `anchor` (both in screen coordinates): below it from its
// leading edge, moved in so it stays inside `bounds` (the panel), above it where there is no room
// below.
QPoint menuPosition(const QRect& anchor, const QSize& size, const QRect& bounds);

inline constexpr qreal cardRadius = 14;
inline constexpr qreal cardOpacity = 0.05;
inline constexpr qreal circleOpacity = 0.07;

void paintCard(QPainter& painter, const QRectF& rect, const QColor& text);
void paintCircle(QPainter& painter, const QRectF& rect, const QColor& text);

} // namespace Look

// A group of rows or texts on the panel's card: padded on every side, as wide as its container
// offers, the content at its leading edge.
class Card : public QWidget {
    Q_OBJECT

public:
    Card(QWidget* content, int padding, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The round background behind a single icon button. It neither pads nor sizes: the content
// brings its own square frame, and the circle takes exactly that size.
class Circle : public QWidget {
    Q_OBJECT

public:
    explicit Circle(QWidget* content, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tarvel
