#pragma once

// A one-line text that changes as a counter does: the characters that differ from the text before
// (at the same place) rise out upwards and fade while the new ones rise in from below; the others
// stand still. The widget showing the text paints through it, with no graphics effect, so it rolls
// inside a page that fades as well; once the roll has ended (at once with motion off) only the new
// text is drawn, whole and opaque.

#include "TARVEL/Kit/Motion.hpp"

#include <QObject>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

namespace tarvel {

class TextRoll final : public QObject {
    Q_OBJECT
    Q_PROPERTY(qreal progress READ progress WRITE setProgress)

public:
    // Repaints `owner` as it rolls; lives as long as it.
    explicit TextRoll(QWidget& owner);

    // The owner's text has just changed from `before`: roll from it with the spring.
    void roll(const QString& before, const Motion::Spring& spring);
    bool rolling() const { return progress_ < 1.0; }

    qreal progress() const { return progress_; }
    void setProgress(qreal progress);

    // Draws `text` on one line in `rect`, placed by the horizontal part of `alignment` and
    // centred vertically, in the painter's font and pen, part of the way from the text before.
    void paint(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text) const;

private:
    QWidget& owner_;
    QString before_;
    qreal progress_ = 1.0;
};

} // namespace tarvel
