#include "TARVEL/Kit/TransitionEffect.hpp"

#include <QPainter>

#include <algorithm>

namespace tarvel::Motion {

TransitionEffect::TransitionEffect(Entrance entrance, QObject* parent) : QGraphicsEffect(parent), entrance_(entrance) {}

void TransitionEffect::setProgress(qreal progress)
{
    progress_ = progress;
    update();
}

void TransitionEffect::draw(QPainter* painter)
{
    const qreal opacity = std::clamp(progress_, 0.0, 1.0);
    if (opacity <= 0.0)
        return;
    // As the plain opacity effect does: a widget is taken in the device's pixels, so it stays sharp.
    const Qt::CoordinateSystem system = sourceIsPixmap() ? Qt::LogicalCoordinates : Qt::DeviceCoordinates;
    QPoint offset;
    const QPixmap source = sourcePixmap(system, &offset, QGraphicsEffect::NoPad);
    if (source.isNull())
        return;
    const QRectF bounds(offset, QSizeF(source.size()) / source.devicePixelRatio());
    painter->save();
    if (system == Qt::DeviceCoordinates)
        painter->setWorldTransform(QTransform());
    painter->setOpacity(painter->opacity() * opacity);
    painter->setClipRect(bounds, Qt::IntersectClip);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (entrance_.fromTop)
        painter->translate(0, -(1.0 - progress_) * bounds.height());
    if (entrance_.scale != 1.0) {
        const qreal scale = entrance_.scale + (1.0 - entrance_.scale) * progress_;
        painter->translate(bounds.center());
        painter->scale(scale, scale);
        painter->translate(-bounds.center());
    }
    painter->drawPixmap(offset, source);
    painter->restore();
}

} // namespace tarvel::Motion
