#pragma once

// Two or more labelled segments on one track, one of them chosen: the receive page's tabs, the
// send form's arrival choice. A choice the user makes is a change made with the quick spring
// (Motion::WithSpring): the chosen face slides to the new segment, and whatever shows the choice
// moves with the same spring.

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>

#include <vector>

namespace tarvel {

class Highlight;

class SegmentedControl : public QWidget {
    Q_OBJECT

public:
    SegmentedControl(const QStringList& titles, int index, QWidget* parent = nullptr);

    int index() const { return index_; }
    // Chooses a segment without telling anyone (chosen() is for the user's choice); its face
    // slides there with the spring of the change being made, if any.
    void setIndex(int index);
    QAbstractButton& segment(int index) const { return *segments_.at(std::size_t(index)); }

signals:
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<QAbstractButton*> segments_;
    Highlight* face_;
    int index_;
};

} // namespace tarvel
