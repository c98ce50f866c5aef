/*
 * InPlaceChange keeps the content from before and a progress property that Motion animates from 0
 * to 1. Each step repaints the owner, and reaching 1 calls ended(). Owners call roll, fade or
 * replace after changing their content and call paint from their own paintEvent. TextRoll paints
 * either a cross-fade or a character-by-character roll, and SymbolReplace shrinks the old symbol
 * while the new one grows.
 */
#include "TARVEL/Kit/TextRoll.hpp"

#include "TARVEL/Kit/Pictures.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace tarvel {
namespace {

// Where a line of `width` starts in `rect` under the horizontal part of `alignment`.
qreal lineStart(const QRectF& rect, Qt::Alignment alignment, qreal width)
{
    // Right is checked before centre; any other alignment starts at the left edge.
    if (alignment & Qt::AlignRight)
        return rect.right() - width;
    if (alignment & Qt::AlignHCenter)
        return rect.center().x() - width / 2;
    return rect.left();
}

} // namespace

InPlaceChange::InPlaceChange(QWidget& owner) : QObject(&owner), owner_(owner) {}

void InPlaceChange::begin(const QString& before, const Motion::Spring& spring)
{
    // Any running animation is stopped first, so a new change starts over from the new content
    // before.
    Motion::stop(*this);
    before_ = before;
    progress_ = 1.0;
    // With no text before, with motion off, or with a hidden owner, progress stays at 1, the owner
    // is only repainted and ended() is not called.
    if (before_.isEmpty() || !Motion::enabled() || !owner_.isVisible()) {
        owner_.update();
        return;
    }
    setProgress(0.0);
    Motion::animate(this, "progress", 1.0, spring);
}

void InPlaceChange::setProgress(qreal progress)
{
    // Worked out before progress is stored, so only the step that crosses from below 1 to 1 or
    // more calls ended(); setting 1 again does not.
    const bool ending = changing() && progress >= 1.0;
    progress_ = progress;
    owner_.update();
    if (ending)
        ended();
}

void TextRoll::roll(const QString& before, const Motion::Spring& spring)
{
    fading_ = false;
    begin(before, spring);
}

void TextRoll::fade(const QString& before, const Motion::Spring& spring)
{
    fading_ = true;
    begin(before, spring);
}

// A cross-fade may have held the owner as wide as the text before.
void TextRoll::ended()
{
    if (fading_)
        owner_.updateGeometry();
}

void TextRoll::paint(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text) const
{
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    if (!rolling()) {
        painter.drawText(rect, int(horizontal | Qt::AlignVCenter | Qt::TextSingleLine), text);
        return;
    }
    if (fading_) {
        const int flags = int(horizontal | Qt::AlignVCenter | Qt::TextSingleLine);
        const qreal opacity = painter.opacity();
        // Clamped so that progress outside 0 to 1 never gives an opacity outside that range.
        const qreal shown = std::clamp(progress_, 0.0, 1.0);
        painter.save();
        painter.setOpacity(opacity * (1.0 - shown));
        painter.drawText(rect, flags, before_);
        painter.setOpacity(opacity * shown);
        painter.drawText(rect, flags, text);
        painter.restore();
        return;
    }
    const QFontMetricsF metrics(painter.font());
    // Centres the glyphs vertically: an ascent of 12 and a descent of 3 put the baseline 4.5
    // pixels below the centre.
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
            // The first pass, with changedOnly false, draws only the characters that stay; the
            // later passes draw only those that change.
            if (changedOnly == stays(at))
                continue;
            // Each character is placed by the advance of the text before it, where it would stand
            // in the whole line.
            const qreal x = start + metrics.horizontalAdvance(line.left(at));
            painter.drawText(QPointF(x, baseline + rise), line.mid(at, 1));
        }
    };
    painter.save();
    // The clip keeps rising and falling characters inside the text's rectangle.
    painter.setClipRect(rect, Qt::IntersectClip);
    const qreal opacity = painter.opacity();
    draw(text, 0.0, opacity, false);
    // The old characters rise by up to 0.6 of a line and fade out, while the new ones start 0.6 of
    // a line lower and rise to the baseline as they fade in.
    draw(before_, -shown * travel, opacity * (1.0 - shown), true);
    draw(text, (1.0 - shown) * travel, opacity * shown, true);
    painter.restore();
}

SymbolStep symbolStep(qreal progress, bool arriving)
{
    const qreal shown = std::clamp(progress, 0.0, 1.0);
    // At progress 0.5 both symbols have opacity 0.5 and scale 0.75; the arriving one grows from
    // 0.5 to 1 and the leaving one shrinks from 1 to 0.5.
    if (arriving)
        return {shown, 0.5 + 0.5 * shown};
    return {1.0 - shown, 1.0 - 0.5 * shown};
}

void SymbolReplace::paint(QPainter& painter, const QRectF& square, const QString& name, const QColor& color) const
{
    if (!replacing()) {
        Pictures::symbols().drawTinted(painter, name, square, color);
        return;
    }
    const auto draw = [&](const QString& symbol, bool arriving) {
        const SymbolStep step = symbolStep(progress_, arriving);
        QRectF scaled(0, 0, square.width() * step.scale, square.height() * step.scale);
        scaled.moveCenter(square.center());
        painter.save();
        painter.setOpacity(painter.opacity() * step.opacity);
        Pictures::symbols().drawTinted(painter, symbol, scaled, color);
        painter.restore();
    };
    // The old symbol is drawn first, so the new one lies on top.
    draw(before_, false);
    draw(name, true);
}

} // namespace tarvel
