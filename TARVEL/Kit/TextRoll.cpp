#include "TARVEL/Kit/TextRoll.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace tarvel {
namespace {

// Where a line of `width` starts in `rect` under the horizontal part of `alignment`.
qreal lineStart(const QRectF& rect, Qt::Alignment alignment, qreal width)
{
    if (alignment & Qt::AlignRight)
        return rect.right() - width;
    if (alignment & Qt::AlignHCenter)
        return rect.center().x() - width / 2;
    return rect.left();
}

} // namespace

TextRoll::TextRoll(QWidget& owner) : QObject(&owner), owner_(owner) {}

void TextRoll::roll(const QString& before, const Motion::Spring& spring)
{
    Motion::stop(*this);
    before_ = before;
    progress_ = 1.0;
    if (before_.isEmpty() || !Motion::enabled() || !owner_.isVisible()) {
        owner_.update();
        return;
    }
    setProgress(0.0);
    Motion::animate(this, "progress", 1.0, spring);
}

void TextRoll::setProgress(qreal progress)
{
    progress_ = progress;
    owner_.update();
}

void TextRoll::paint(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text) const
{
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    if (!rolling()) {
        painter.drawText(rect, int(horizontal | Qt::AlignVCenter | Qt::TextSingleLine), text);
        return;
    }
    const QFontMetricsF metrics(painter.font());
    const qreal baseline = rect.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    const qreal travel = metrics.height() * 0.6;
    const qreal shown = std::clamp(progress_, 0.0, 1.0);
    // Characters stand still where the old and new texts agree, place by place.
    const bool placeByPlace = before_.size() == text.size();
    const auto stays = [&](qsizetype at) { return placeByPlace && before_[at] == text[at]; };
    const auto draw = [&](const QString& line, qreal rise, qreal opacity, bool changedOnly) {
        const qreal start = lineStart(rect, horizontal, metrics.horizontalAdvance(line));
        painter.setOpacity(opacity);
        for (qsizetype at = 0; at < line.size(); ++at) {
            if (changedOnly == stays(at))
                continue;
            const qreal x = start + metrics.horizontalAdvance(line.left(at));
            painter.drawText(QPointF(x, baseline + rise), line.mid(at, 1));
        }
    };
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    const qreal opacity = painter.opacity();
    draw(text, 0.0, opacity, false);
    draw(before_, -shown * travel, opacity * (1.0 - shown), true);
    draw(text, (1.0 - shown) * travel, opacity * shown, true);
    painter.restore();
}

} // namespace tarvel
