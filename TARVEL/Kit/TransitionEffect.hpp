#pragma once

// The graphics effects the panel's motion draws with, each put on a widget only while the widget
// moves and taken away when it rests: how a widget looks part of the way through its entrance, and
// how a block opens, closes or changes inside a page.

#include "TARVEL/Kit/Motion.hpp"

#include <QGraphicsEffect>
#include <QPixmap>
#include <QPointer>
#include <QRect>

class QBoxLayout;

namespace tarvel::Motion {

// How a widget looks part of the way through its entrance: faded, a little smaller about its
// centre, or still partly above its own top edge.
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

namespace tarvel::Motion {

class BlockRoom;

// A block of a page part of the way through a move: opening, closing, or changing what it shows.
// While it moves, its column (the vertical box layout it stands in) gives it a room of the height
// the move has reached instead of its own place, spacing included, so what stands below moves with
// it; the block keeps its full size, lies over its room and is drawn only inside it, faded. A
// change also draws what the block showed before over it, fading out. Put on by the motion calls
// for the length of a move, and taken off by them at its end (release()).
class BlockEffect final : public QGraphicsEffect {
    Q_OBJECT
    Q_PROPERTY(qreal progress READ progress WRITE setProgress)

public:
    enum class Kind { opening, closing, changing };
    // Where the move starts: the room's height, the share of the column's spacing it holds, and
    // the block's opacity.
    struct Point {
        int room = 0;
        qreal spacing = 0.0;
        qreal opacity = 0.0;
    };
    // What the block showed before a change, and where it stood (in its parent).
    struct Before {
        QPixmap picture;
        QRect place;
    };

    BlockEffect(QWidget& block, Kind kind, Point from, bool fromTop, Before before = {});
    ~BlockEffect() override;

    Kind kind() const { return kind_; }
    // 0 where the move starts, 1 at its end.
    qreal progress() const { return progress_; }
    void setProgress(qreal progress);
    // Where the move has got to, for a move that turns back from there.
    Point now() const;
    // Gives the block its own place in its column back, hidden when it closed and the move
    // `finished`; shown as it is when a new move takes over.
    void release(bool finished);

protected:
    void draw(QPainter* painter) override;
    QRectF boundingRectFor(const QRectF& rect) const override;

private:
    friend class BlockRoom;
    // The spacing the room holds beside the block, and whether below it (else above).
    struct Gap {
        int size = 0;
        bool below = false;
    };

    // The block's full height at a width, as its layout would give it.
    int fullHeight(int width) const;
    // The block's width in a cell of its column, as its alignment there gives it.
    int blockWidth(int cellWidth) const;
    int roomFor(int cellWidth) const;
    qreal spacingShare() const;
    qreal opacity() const;
    Gap gap() const;
    // Lays the block over its room, which its column has placed at `cell`.
    void place(const QRect& cell);
    // What of the block, in its own coordinates, is drawn: its room.
    QRect shown() const;

    QWidget& block_;
    Kind kind_;
    Point from_;
    bool fromTop_;
    Before before_;
    qreal progress_ = 0.0;
    bool tookClicks_;
    bool released_ = false;
    QPointer<QBoxLayout> column_;
    BlockRoom* room_ = nullptr;
    int stretch_ = 0;
    QRect cell_;
    QRect shown_;
};

} // namespace tarvel::Motion
