#include "TARVEL/Kit/SegmentedControl.hpp"

#include "TARVEL/Kit/Buttons.hpp"
#include "TARVEL/Kit/Look.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace tarvel {

namespace {

constexpr qreal trackRadius = 8;

class Segment final : public Button {
public:
    Segment(const QString& title, QWidget* parent) : Button(parent)
    {
        setText(title);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFont(Look::font(12, Look::Weight::medium));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {Look::textWidth(font(), text()) + 20, 24}; }

protected:
    QPainterPath focusShape() const override { return Look::focusShape(rect(), trackRadius); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            QPainterPath face;
            face.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 6, 6);
            painter.fillPath(face, Look::primary(*this, 0.12));
        }
        painter.setFont(font());
        painter.setPen(isChecked() ? Look::primary(*this) : Look::secondary(*this));
        painter.drawText(rect(), Qt::AlignCenter, fontMetrics().elidedText(text(), Qt::ElideRight, width() - 8));
    }
};

} // namespace

SegmentedControl::SegmentedControl(const QStringList& titles, int index, QWidget* parent)
    : QWidget(parent), index_(index)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < titles.size(); ++i) {
        auto* segment = new Segment(titles[i], this);
        segment->setChecked(i == index);
        connect(segment, &QAbstractButton::clicked, this, [this, i] {
            setIndex(i);
            emit chosen(i);
        });
        segments_.push_back(segment);
        layout->addWidget(segment);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SegmentedControl::setIndex(int index)
{
    index_ = index;
    for (std::size_t i = 0; i < segments_.size(); ++i)
        segments_[i]->setChecked(int(i) == index);
}

void SegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), trackRadius, trackRadius);
    painter.fillPath(track, Look::primary(*this, 0.06));
}

} // namespace tarvel
