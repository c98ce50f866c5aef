#pragma once

// The mark of the chosen one of a few items that stand side by side: a segment, a filter pill, a
// network chip. The items' parent draws the mark behind them, where place() says, and each item
// draws its own face and text by the share of the mark that lies on it. A new choice moves the
// mark from the item chosen before to the new one, with the spring given or the spring of the
// change being made (Motion::WithSpring); with motion off, off screen, or from no item, it is
// there at once. Like a text roll, it is painted by its owners, with no graphics effect, so it
// moves inside a page that fades as well.

#include "TARVEL/Kit/Motion.hpp"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace tarvel {

class Highlight final : public QObject {
    Q_OBJECT
    Q_PROPERTY(qreal progress READ progress WRITE setProgress)

public:
    // `owner` draws the mark and holds the items; the highlight lives as long as it.
    explicit Highlight(QWidget& owner);

    QWidget* chosen() const { return to_; }
    // Marks `item` (inside the owner; none for no item), with the change's spring or at once.
    void choose(QWidget* item);
    void choose(QWidget* item, const Motion::Spring& spring);
    bool moving() const { return progress_ < 1.0; }

    // Where the mark stands now, in the owner's coordinates; none while no item is marked.
    std::optional<QRectF> place() const;
    // How much of the mark lies on `item`: 1 for the chosen item at rest, 0 for any other; in
    // between for the two items the mark moves between.
    qreal share(const QWidget& item) const;

    qreal progress() const { return progress_; }
    void setProgress(qreal progress);

private:
    void jump(QWidget* item);
    QRectF rectOf(const QWidget& item) const;
    void repaint();

    QWidget& owner_;
    QPointer<QWidget> from_;
    QPointer<QWidget> to_;
    QRectF fromPlace_;
    qreal progress_ = 1.0;
};

// The widget a few items stand in, which draws the chosen one's mark behind them, where the
// highlight says, with `paintMark`.
class MarkedStrip final : public QWidget {
public:
    using PaintMark = std::function<void(QPainter& painter, const QRectF& place, const QWidget& strip)>;

    explicit MarkedStrip(PaintMark paintMark, QWidget* parent = nullptr);

    Highlight& mark() const { return *mark_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Highlight* mark_;
    PaintMark paintMark_;
};

} // namespace tarvel
