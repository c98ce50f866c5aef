/*
 * Checks the helpers that every page's tests use to judge whether text reached the screen. The
 * first test grabs a window after hiding one black label in each of several ways and expects it to
 * be found painted only when it is plainly shown. The second expects the settling check to pass on
 * a bare window and to fail once a page in it is left with an opacity effect.
 */
#include "support/PaintedText.hpp"
#include "TARVEL/Kit/support/KitTestSupport.hpp"

#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

namespace tarvel {
namespace {

// The check that every page's tests lean on must itself tell a painted text from one that only
// holds its text: each fixture hides the same black label in one way a user would meet.
TEST(PaintedText, TellsATextOnScreenFromOneThatOnlyHoldsIt)
{
    testing::widgetApp();
    struct Case {
        const char* name;
        std::function<void(QWidget& window, QLabel& label)> hide;
        bool painted;
    };
    // In every case the label keeps its text and stays in the window's widget tree, so only what
    // is painted can tell the cases apart.
    const Case cases[] = {
        {"plainly shown", [](QWidget&, QLabel&) {}, true},
        {"hidden", [](QWidget&, QLabel& label) { label.hide(); }, false},
        {"drawn in another colour",
         [](QWidget&, QLabel& label) {
             QPalette palette = label.palette();
             palette.setColor(QPalette::WindowText, Qt::gray);
             label.setPalette(palette);
         },
         false},
        {"below the fold of a scroll area",
         [](QWidget& window, QLabel& label) {
             // The scroll area is 100 pixels tall and 400 pixels of spacing come before the label,
             // so the label is shown but lies outside the viewport.
             auto* scroll = new QScrollArea(&window);
             auto* body = new QWidget;
             auto* column = new QVBoxLayout(body);
             column->addSpacing(400);
             column->addWidget(&label);
             scroll->setWidget(body);
             scroll->setGeometry(0, 0, 200, 100);
             scroll->show();
         },
         false},
        {"pushed past the window's edge", [](QWidget&, QLabel& label) { label.move(150, 10); }, false},
        // An opacity effect inside another is never repainted by the platform's painter.
        {"inside an effect inside an effect",
         [](QWidget& window, QLabel& label) {
             // Two nested widgets each cover the whole window and carry their own opacity effect,
             // and the label is moved into the inner one.
             auto* outer = new QWidget(&window);
             outer->setGeometry(window.rect());
             outer->setGraphicsEffect(new QGraphicsOpacityEffect(outer));
             auto* inner = new QWidget(outer);
             inner->setGeometry(outer->rect());
             inner->setGraphicsEffect(new QGraphicsOpacityEffect(inner));
             label.setParent(inner);
             outer->show();
             label.show();
         },
         false},
    };
    // Each case gets a new window, so nothing one case changes carries over into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(200, 100);
        // The window fills its background from its palette, so the grab shows the label against a
        // solid colour.
        window.setAutoFillBackground(true);
        auto* label = new QLabel(QStringLiteral("Wrong password."), &window);
        label->move(10, 10);
        label->resize(label->sizeHint());
        c.hide(window, *label);
        window.show();
        // The grab is taken only once the window is exposed and pending events, such as paints,
        // have run.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        EXPECT_EQ(bool(testing::paintedIn(testing::screenGrab(window), *label, Qt::black)), c.painted);
    }
}

TEST(PaintedText, AnEffectLeftAfterItsAnimationFailsTheSettling)
{
    testing::widgetApp();
    QWidget window;
    window.resize(100, 100);
    auto* page = new QWidget(&window);
    window.show();
    // The same window settles before the effect is added and fails to settle after, so the effect
    // alone makes the difference.
    EXPECT_TRUE(testing::settle(window));
    page->setGraphicsEffect(new QGraphicsOpacityEffect(page));
    EXPECT_FALSE(testing::settle(window));
}

} // namespace
} // namespace tarvel
