/*
 * A fixed-size ring arc that a QTimer turns 30 degrees every 80 milliseconds while the widget is
 * shown, so the angle runs from 0 to 330 and wraps.
 */
#include "TARVEL/Kit/Spinner.hpp"

#include "TARVEL/Kit/Look.hpp"

#include <QPainter>

#include <algorithm>

namespace tarvel {

Spinner::Spinner(int size, QWidget* parent) : QWidget(parent), size_(size)
{
    setFixedSize(size, size);
    connect(&tick_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is an eighth of the size and at least 1.5: a size of 24 gives 3. The square is inset
    // by half the pen so the stroke stays inside the widget.
    const qreal pen = std::max(1.5, size_ / 8.0);
    const QRectF square(pen / 2, pen / 2, size_ - pen, size_ - pen);
    painter.setPen(QPen(Look::secondary(*this), pen, Qt::SolidLine, Qt::RoundCap));
    // Qt arc angles are in sixteenths of a degree and run counterclockwise, so the negated angle
    // turns the ring clockwise; the 270-degree arc leaves a gap that shows the motion.
    painter.drawArc(square, -angle_ * 16, 270 * 16);
}

// The ring only turns while someone can see it.
void Spinner::showEvent(QShowEvent*) { tick_.start(80); }
void Spinner::hideEvent(QHideEvent*) { tick_.stop(); }

} // namespace tarvel
