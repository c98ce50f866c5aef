#pragma once

// How a widget looks part of the way through its entrance: faded, a little smaller about its
// centre, or still partly above its own top edge. Drawn by one graphics effect, which the panel's
// motion puts on a widget only while the widget moves and takes away when it rests.

#include "TARVEL/Kit/Motion.hpp"

#include <QGraphicsEffect>

namespace tarvel::Motion {

class TransitionEffect final : public QGraphicsEffect {
    Q_OBJECT
    Q_PROPERTY(qreal progress READ progress WRITE setProgress)

public:
    TransitionEffect(Entrance entrance, QObject* parent = nullptr);

    // 0 where the entrance starts, 1 at rest.
    qreal progress() const { return progress_; }
    void setProgress(qreal progress);

protected:
    void draw(QPainter* painter) override;

private:
    Entrance entrance_;
    qreal progress_ = 1.0;
};

} // namespace tarvel::Motion
