#pragma once

// The panel's shared look: the screenshot-mode flag, type, colours and the two flat backgrounds
// (the card behind a group of rows, the circle behind a round icon button).
//
// Sizes are logical pixels throughout, so a 13 px title on the 420 x 580 panel has the same
// proportions on every screen density.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QStringList>
#include <QWidget>

class QPainter;

namespace tarvel {

// True when the process was started with the exact argument "--shot"; read once.
bool isScreenshotMode();
// The rule behind it, for any argument list.
bool screenshotModeIn(const QStringList& arguments);

namespace Look {

enum class Weight { regular, medium, semibold, bold };

QFont font(int pixelSize, Weight weight = Weight::regular);
QFont monoFont(int pixelSize);
// Digits of equal width, so amounts do not jitter while they change.
QFont withTabularDigits(QFont font);

// The widget's text colour at a given opacity; secondary, tertiary and quaternary are the fixed
// steps of it used for captions, chevrons and empty coins.
QColor primary(const QWidget& widget, qreal opacity = 1.0);
QColor secondary(const QWidget& widget);
QColor tertiary(const QWidget& widget);
QColor quaternary(const QWidget& widget);
QColor accent(const QWidget& widget);
QColor red();
QColor windowBackground(const QWidget& widget);

// The largest rectangle of the given width : height ratio that fits in `frame`, centred in it.
QRectF fitAspect(const QRectF& frame, qreal aspect);

// The width a line of text needs, whole pixels, never less than it draws in.
int textWidth(const QFont& font, const QString& text);
// Whether a control should show its focus ring: only for focus that came from the keyboard.
bool keyboardFocus(Qt::FocusReason reason);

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
