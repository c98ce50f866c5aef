#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/Motion.hpp"
#include "TARVEL/Kit/TextRoll.hpp"
#include "TARVEL/Kit/TransitionEffect.hpp"

#include "TARVEL/Kit/support/KitTestSupport.hpp"
#include "TARVEL/Model/support/ModelTestSupport.hpp"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace tarvel {
namespace {

class MotionTest : public ::testing::Test {
protected:
    MotionTest() { testing::widgetApp(); }
    ~MotionTest() override { Motion::setEnabled(false); }
};

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12 && std::abs(a.blue() - b.blue()) <= 12;
}

TEST_F(MotionTest, TheLivelySpringOvershootsAndRestsOnItsTarget)
{
    const Motion::Spring& lively = Motion::livelySpring();
    EXPECT_GT(lively.duration, Motion::panelSpring().duration) << "it swings before it rests";
    EXPECT_DOUBLE_EQ(lively.curve.valueForProgress(0), 0.0);
    EXPECT_DOUBLE_EQ(lively.curve.valueForProgress(1), 1.0);
    qreal highest = 0;
    for (int step = 1; step < 100; ++step)
        highest = std::max(highest, lively.curve.valueForProgress(step / 100.0));
    EXPECT_GT(highest, 1.01);
    EXPECT_LT(highest, 1.1);
}

// Part of the way in, each entrance draws the widget as it says; at rest the widget is drawn
// plainly, with no effect left on it, and leaving ends hidden.
TEST_F(MotionTest, EntrancesDrawTheWidgetPartOfTheWayAndLeaveNothingBehind)
{
    QWidget window;
    window.resize(200, 200);
    window.setAutoFillBackground(true);
    window.setPalette(QPalette(Qt::white));
    auto* block = new QWidget(&window);
    block->setGeometry(50, 50, 100, 100);
    block->setAutoFillBackground(true);
    QPalette black = block->palette();
    black.setColor(QPalette::Window, Qt::black);
    block->setPalette(black);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const QColor white(Qt::white);
    const QColor half(127, 127, 127);
    struct Case {
        const char* name;
        Motion::Entrance entrance;
        // Points of the window and the colour each shows halfway in.
        std::vector<std::pair<QPoint, QColor>> halfway;
    };
    const Case cases[] = {
        {"fade", {}, {{{100, 100}, half}, {{52, 52}, half}, {{147, 147}, half}}},
        // Grown from half its size, so three quarters of it halfway: its corners are not drawn yet.
        {"scale", {.scale = 0.5}, {{{100, 100}, half}, {{70, 70}, half}, {{52, 52}, white}, {{147, 147}, white}}},
        // Half of it has come down out of its top edge; its lower half is still empty.
        {"from the top", {.fromTop = true}, {{{100, 55}, half}, {{100, 95}, half}, {{100, 105}, white}, {{100, 145}, white}}},
    };
    Motion::setEnabled(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QPointer<QPropertyAnimation> entering = Motion::enter(*block, c.entrance, Motion::quickSpring());
        ASSERT_NE(entering, nullptr);
        entering->pause();
        auto* effect = qobject_cast<Motion::TransitionEffect*>(block->graphicsEffect());
        ASSERT_NE(effect, nullptr);
        effect->setProgress(0.5);
        const QImage midway = window.grab().toImage();
        for (const auto& [point, colour] : c.halfway)
            EXPECT_TRUE(near(midway.pixelColor(point), colour))
                << point.x() << "," << point.y() << " shows " << midway.pixelColor(point).name().toStdString();
        entering->resume();
        ASSERT_TRUE(testing::processEventsUntil([&] { return entering == nullptr; }));
        EXPECT_EQ(block->graphicsEffect(), nullptr);
        const QImage rest = window.grab().toImage();
        for (const QPoint point : {QPoint(52, 52), QPoint(100, 100), QPoint(147, 147)})
            EXPECT_TRUE(near(rest.pixelColor(point), Qt::black)) << point.x() << "," << point.y();
    }

    const QPointer<QPropertyAnimation> leaving = Motion::leave(*block, {.scale = 0.96}, Motion::quickSpring());
    ASSERT_NE(leaving, nullptr);
    EXPECT_TRUE(block->isVisible());
    ASSERT_TRUE(testing::processEventsUntil([&] { return leaving == nullptr; }));
    EXPECT_TRUE(block->isHidden());
    EXPECT_EQ(block->graphicsEffect(), nullptr);
}

// A block opens and closes in its column: what stands below moves with its room, a move turned
// back starts from where the first had got to, and at rest the block stands in its own place in
// the column again, shown or hidden, with no effect left on it.
TEST_F(MotionTest, ABlockOpensAndClosesInItsColumnAndTurnsBackFromWhereItIs)
{
    QWidget page;
    page.resize(200, 320);
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const auto part = [&page](int height) {
        auto* widget = new QWidget(&page);
        widget->setFixedHeight(height);
        return widget;
    };
    QWidget* above = part(40);
    QWidget* block = part(100);
    QWidget* below = part(40);
    column->addWidget(above);
    column->addWidget(block);
    column->addWidget(below);
    column->addStretch();
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    const auto belowTop = [&] {
        column->activate();
        return below->y();
    };
    const int closedTop = 50;
    const int openTop = 160;

    struct Case {
        const char* name;
        bool startsOpen;
        // Whether the move is turned back halfway.
        bool turnedBack;
    };
    const Case cases[] = {
        {"opening", false, false},
        {"closing", true, false},
        {"opening turned back", false, true},
        {"closing turned back", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Motion::setEnabled(false);
        block->setVisible(c.startsOpen);
        ASSERT_EQ(belowTop(), c.startsOpen ? openTop : closedTop);
        Motion::setEnabled(true);
        const auto move = [&](bool open) {
            return QPointer<QPropertyAnimation>(open ? Motion::open(*block, Motion::quickSpring())
                                                     : Motion::close(*block, Motion::quickSpring()));
        };
        QPointer<QPropertyAnimation> moving = move(!c.startsOpen);
        ASSERT_NE(moving, nullptr);
        moving->pause();
        moving->setCurrentTime(moving->duration() / 2);
        const int halfway = belowTop();
        EXPECT_GT(halfway, closedTop);
        EXPECT_LT(halfway, openTop);
        EXPECT_EQ(move(!c.startsOpen), nullptr) << "already on its way there";
        bool endsOpen = !c.startsOpen;
        if (c.turnedBack) {
            moving = move(c.startsOpen);
            ASSERT_NE(moving, nullptr);
            EXPECT_NEAR(belowTop(), halfway, 1) << "no jump where it turns";
            endsOpen = c.startsOpen;
        } else {
            moving->resume();
        }
        ASSERT_TRUE(testing::processEventsUntil([&] { return moving == nullptr; }));
        EXPECT_EQ(block->isVisible(), endsOpen);
        EXPECT_EQ(block->graphicsEffect(), nullptr);
        EXPECT_EQ(column->indexOf(block), 1);
        EXPECT_EQ(belowTop(), endsOpen ? openTop : closedTop);
    }
}

// A counter's text: the characters that change roll, the others stand still, and once the roll
// has ended the new text is drawn exactly as one that never rolled.
TEST_F(MotionTest, ATextRollMovesOnlyWhatChangedAndEndsOnTheNewText)
{
    class Counter final : public QWidget {
    public:
        explicit Counter(QString shown) : text(std::move(shown)), roll(*this)
        {
            setFont(Look::withTabularDigits(Look::font(24, Look::Weight::semibold)));
            resize(160, 40);
        }
        void change(const QString& next) { roll.roll(std::exchange(text, next), Motion::quickSpring()); }
        QString text;
        TextRoll roll;

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            painter.fillRect(rect(), Qt::white);
            painter.setPen(Qt::black);
            painter.setFont(font());
            roll.paint(painter, rect(), Qt::AlignRight, text);
        }
    };
    // Whether two pictures agree left of `x`.
    const auto agreeLeftOf = [](const QImage& a, const QImage& b, int x) {
        const QRect part(0, 0, x, a.height());
        return a.copy(part) == b.copy(part);
    };

    struct Case {
        const char* from;
        const char* to;
        // Whether what stands left of the two last digits stays still while they roll.
        bool leftStill;
    };
    const Case cases[] = {{"12.50", "12.75", true}, {"9.99", "10.00", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        const QImage end = Counter(QString::fromLatin1(c.to)).grab().toImage();

        Counter counter(QString::fromLatin1(c.from));
        counter.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&counter));
        counter.change(QString::fromLatin1(c.to));
        EXPECT_FALSE(counter.roll.rolling()) << "motion off: the new text at once";
        EXPECT_EQ(counter.grab().toImage(), end);

        counter.text = QString::fromLatin1(c.from);
        Motion::setEnabled(true);
        counter.change(QString::fromLatin1(c.to));
        Motion::setEnabled(false);
        ASSERT_TRUE(counter.roll.rolling());
        counter.roll.setProgress(0.5);
        const QImage midway = counter.grab().toImage();
        EXPECT_NE(midway, end);
        const int digits = Look::textWidth(counter.font(), QStringLiteral("00"));
        EXPECT_EQ(agreeLeftOf(midway, end, counter.width() - digits - 2), c.leftStill);
        ASSERT_TRUE(testing::processEventsUntil([&] { return !counter.roll.rolling(); }));
        EXPECT_EQ(counter.grab().toImage(), end);
    }
}

} // namespace
} // namespace tarvel
