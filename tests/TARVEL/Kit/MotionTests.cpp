#include "TARVEL/Kit/Buttons.hpp"
#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/Motion.hpp"
#include "TARVEL/Kit/TextRoll.hpp"
#include "TARVEL/Kit/Texts.hpp"
#include "TARVEL/Kit/TransitionEffect.hpp"

#include "TARVEL/Kit/support/KitTestSupport.hpp"
#include "TARVEL/Model/support/ModelTestSupport.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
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

// A block of one colour, the kind of widget the tests below move.
class Block final : public QWidget {
public:
    explicit Block(QColor colour) : colour_(colour) { setFixedSize(100, 40); }
    void setColour(QColor colour)
    {
        colour_ = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_); }

private:
    QColor colour_;
};

// Two widgets that traded what they show: as the trade starts, each is drawn where the other
// stood, so the picture is still the one before; at rest each is itself in its own place, and the
// layout never moved meanwhile.
TEST_F(MotionTest, TradedWidgetsGlideFromEachOthersPlaceAndLandInTheirOwn)
{
    QWidget window;
    window.setAutoFillBackground(true);
    window.setPalette(QPalette(Qt::white));
    auto* column = new QVBoxLayout(&window);
    column->setSpacing(20);
    auto* top = new Block(Qt::red);
    auto* bottom = new Block(Qt::blue);
    column->addWidget(top);
    column->addWidget(bottom);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect topPlace = top->geometry();
    const QRect bottomPlace = bottom->geometry();
    const auto colourAt = [&](const QRect& place) { return window.grab().toImage().pixelColor(place.center()); };

    top->setColour(Qt::blue);
    bottom->setColour(Qt::red);
    EXPECT_EQ(Motion::tradePlaces(*top, *bottom, Motion::panelSpring()), nullptr) << "motion off: at once";
    EXPECT_EQ(colourAt(topPlace), QColor(Qt::blue));

    top->setColour(Qt::red);
    bottom->setColour(Qt::blue);
    Motion::setEnabled(true);
    const QPointer<QPropertyAnimation> gliding = Motion::tradePlaces(*top, *bottom, Motion::panelSpring());
    ASSERT_NE(gliding, nullptr);
    gliding->pause();
    gliding->setCurrentTime(0);
    EXPECT_EQ(colourAt(topPlace), QColor(Qt::blue)) << "the bottom one's picture starts at the top";
    EXPECT_EQ(colourAt(bottomPlace), QColor(Qt::red));
    EXPECT_EQ(top->geometry(), topPlace);
    EXPECT_EQ(bottom->geometry(), bottomPlace);
    gliding->resume();
    ASSERT_TRUE(testing::processEventsUntil([&] { return gliding == nullptr; }));
    ASSERT_TRUE(testing::processEventsUntil([&] { return window.findChildren<QLabel*>().isEmpty(); }))
        << "the pictures go once they have landed";
    EXPECT_TRUE(top->isVisible());
    EXPECT_TRUE(bottom->isVisible());
    EXPECT_EQ(top->geometry(), topPlace);
    EXPECT_EQ(colourAt(topPlace), QColor(Qt::red));
    EXPECT_EQ(colourAt(bottomPlace), QColor(Qt::blue));
}

// The error line comes down out of its own top edge as it fades in: part of the way, its message
// stands higher than at rest, cut by the line's top edge, and its lower part is still empty.
TEST_F(MotionTest, TheErrorLineComesDownOutOfItsTopEdge)
{
    QWidget window;
    window.setAutoFillBackground(true);
    window.setPalette(QPalette(Qt::white));
    auto* column = new QVBoxLayout(&window);
    auto* line = new ErrorLine;
    column->addWidget(line);
    column->addStretch();
    window.resize(300, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    Motion::setEnabled(true);
    line->setText(QStringLiteral("The server answered 500."));
    ASSERT_TRUE(testing::processEventsUntil([&] { return line->opacity() >= 1.0; }));
    const auto redIn = [&](int fromY, int toY) {
        const QImage picture = window.grab().toImage();
        int count = 0;
        for (int y = line->y() + fromY; y < line->y() + toY; ++y)
            for (int x = line->x(); x < line->x() + line->width(); ++x) {
                const QColor pixel = picture.pixelColor(x, y);
                count += pixel.red() - pixel.green() > 50 ? 1 : 0;
            }
        return count;
    };
    const int half = line->height() / 2;
    ASSERT_GT(redIn(half, line->height()), 0) << "at rest the message fills the line";

    line->setOpacity(0.5);
    EXPECT_EQ(redIn(half, line->height()), 0);
    EXPECT_GT(redIn(0, half), 0);
    line->setOpacity(1.0);
    EXPECT_GT(redIn(half, line->height()), 0);
}

// A label, a title and a symbol that change in place: part of the way they show both, and once
// the change has ended each is drawn exactly as one that was made with the new state.
TEST_F(MotionTest, ChangesInPlaceEndOnTheNewStateAsIfMadeWithIt)
{
    class Symbol final : public QWidget {
    public:
        explicit Symbol(QString name) : name(std::move(name)), replace(*this) { resize(30, 30); }
        void change(const QString& next) { replace.replace(std::exchange(name, next), Motion::quickSpring()); }
        QString name;
        SymbolReplace replace;

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            painter.fillRect(rect(), Qt::white);
            replace.paint(painter, QRectF(5, 5, 20, 20), name, Qt::black);
        }
    };
    const auto title = [](const QString& text) {
        auto* line = new LineText(text, Look::font(13, Look::Weight::semibold), Qt::black);
        line->fadeChanges(Motion::quickSpring());
        line->resize(160, 20);
        return line;
    };
    const auto label = [](const QString& text, const QString& symbol) {
        auto* button = new ProminentButton(text, symbol);
        button->resize(200, 34);
        return button;
    };
    struct Case {
        const char* name;
        std::function<QWidget*()> before;
        std::function<QWidget*()> after;
        std::function<void(QWidget&)> change;
        // Where the change stands part of the way.
        std::function<void(QWidget&)> halfway;
    };
    const Case cases[] = {
        {"copy button", [&] { return label(QStringLiteral("Copy address"), QStringLiteral("doc.on.doc")); },
         [&] { return label(QStringLiteral("Copied"), QStringLiteral("xmark")); },
         [](QWidget& w) {
             static_cast<FaceButton&>(w).changeLabel(QStringLiteral("Copied"), QStringLiteral("xmark"),
                                                     Motion::quickSpring());
         },
         [](QWidget& w) { static_cast<FaceButton&>(w).setLabelChange(0.5); }},
        {"title", [&] { return title(QStringLiteral("Recovery phrase")); }, [&] { return title(QStringLiteral("Settings")); },
         [](QWidget& w) { static_cast<LineText&>(w).setText(QStringLiteral("Settings")); },
         [](QWidget& w) { w.findChild<TextRoll*>()->setProgress(0.5); }},
        {"symbol", [] { return new Symbol(QStringLiteral("doc.on.doc")); }, [] { return new Symbol(QStringLiteral("xmark")); },
         [](QWidget& w) { static_cast<Symbol&>(w).change(QStringLiteral("xmark")); },
         [](QWidget& w) { static_cast<Symbol&>(w).replace.setProgress(0.5); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QWidget> made(c.after());
        const QImage end = made->grab().toImage();
        const std::unique_ptr<QWidget> changing(c.before());
        const QImage start = changing->grab().toImage();
        changing->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(changing.get()));
        Motion::setEnabled(true);
        c.change(*changing);
        Motion::setEnabled(false);
        c.halfway(*changing);
        const QImage midway = changing->grab().toImage();
        EXPECT_NE(midway, end);
        EXPECT_NE(midway, start);
        ASSERT_TRUE(testing::processEventsUntil([&] { return changing->grab().toImage() == end; }));
    }
}

// While a title cross-fades the line keeps room for the one before, which would be cut otherwise;
// after it, only the new title's width.
TEST_F(MotionTest, ACrossFadingTitleKeepsRoomForTheOneBefore)
{
    LineText title(QStringLiteral("Recovery phrase"), Look::font(13), Qt::black);
    title.fadeChanges(Motion::quickSpring());
    title.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&title));
    const int wide = title.sizeHint().width();
    Motion::setEnabled(true);
    title.setText(QStringLiteral("Swap"));
    EXPECT_EQ(title.sizeHint().width(), wide);
    ASSERT_TRUE(testing::processEventsUntil([&] { return title.sizeHint().width() < wide; }));
    EXPECT_EQ(title.sizeHint().width(), Look::textWidth(title.font(), QStringLiteral("Swap")));
}

} // namespace
} // namespace tarvel
