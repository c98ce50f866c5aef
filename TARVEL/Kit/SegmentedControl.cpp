/*
 * Lays checkable segment buttons side by side with no spacing and paints one track with a single
 * shared Highlight face behind the chosen segment. Each segment colours its title between
 * secondary and primary by the face's share of it, so the title brightens as the face slides over.
 * setIndex is the single path that checks segments and moves the face. A click wraps it in the
 * quick spring and then emits chosen.
 */
#include "TARVEL/Kit/SegmentedControl.hpp"

#include "TARVEL/Kit/Buttons.hpp"
#include "TARVEL/Kit/Highlight.hpp"
#include "TARVEL/Kit/Look.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace tarvel {

namespace {

constexpr qreal trackRadius = 8;

// The chosen segment's face: a rounded rectangle inside the segment's place on the track.
QPainterPath faceIn(const QRectF& place)
{
    QPainterPath face;
    // Inset 2 pixels from the segment's place, with a radius of 6 inside the track's 8.
    face.addRoundedRect(place.adjusted(2, 2, -2, -2), 6, 6);
    return face;
}

// A segment draws its title; the control draws the face behind it.
class Segment final : public Button {
public:
    Segment(const QString& title, const Highlight& face, QWidget* parent) : Button(parent), face_(face)
    {
        setText(title);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFont(Look::font(12, Look::Weight::medium));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The title's width plus 20 pixels of padding, on a fixed height of 24.
    QSize sizeHint() const override { return {Look::textWidth(font(), text()) + 20, 24}; }

protected:
    QPainterPath focusShape() const override { return Look::focusShape(rect(), trackRadius); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(font());
        painter.setPen(Look::mix(Look::secondary(*this), Look::primary(*this), face_.share(*this)));
        // Elided to leave 4 pixels clear at each side.
        painter.drawText(rect(), Qt::AlignCenter, fontMetrics().elidedText(text(), Qt::ElideRight, width() - 8));
    }

private:
    // Refers to the control's face, which is created in its initializer list before any segment
    // exists.
    const Highlight& face_;
};

} // namespace

SegmentedControl::SegmentedControl(const QStringList& titles, int index, QWidget* parent)
    : QWidget(parent), face_(new Highlight(*this)), index_(index)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < titles.size(); ++i) {
        auto* segment = new Segment(titles[i], *face_, this);
        segment->setChecked(i == index);
        // The index is captured by value, so each handler keeps its own segment's number.
        connect(segment, &QAbstractButton::clicked, this, [this, i] {
            // The face slides to the segment the user chose, whoever hears of it.
            const Motion::WithSpring sliding(Motion::quickSpring());
            setIndex(i);
            emit chosen(i);
        });
        segments_.push_back(segment);
        layout->addWidget(segment);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Places the face once all segments exist. An index out of range checks no segment and gives
    // the face no segment to sit on.
    setIndex(index);
}

void SegmentedControl::setIndex(int index)
{
    index_ = index;
    for (std::size_t i = 0; i < segments_.size(); ++i)
        segments_[i]->setChecked(int(i) == index);
    face_->choose(index >= 0 && index < int(segments_.size()) ? segments_[std::size_t(index)] : nullptr);
}

void SegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), trackRadius, trackRadius);
    painter.fillPath(track, Look::primary(*this, 0.06));
    // Without a place only the empty track is drawn.
    if (const auto place = face_->place())
        painter.fillPath(faceIn(*place), Look::primary(*this, 0.12));
}

} // namespace tarvel
