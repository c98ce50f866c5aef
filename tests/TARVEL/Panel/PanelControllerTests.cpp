#include "TARVEL/Panel/PanelController.hpp"
#include "TARVEL/Panel/PanelView.hpp"

#include "TARVEL/Kit/support/KitTestSupport.hpp"
#include "support/StagedModel.hpp"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QTimer>

#include <memory>
#include <vector>

namespace tarvel {
namespace {

class PanelControllerTest : public ::testing::Test {
protected:
    PanelControllerTest() { testing::widgetApp(); }

    testing::TempSettings files;
    std::shared_ptr<testing::ManualTimers> timers = std::make_shared<testing::ManualTimers>();
    testing::StagedModel model{files, timers};
    testing::RecordingUpdates updates;
};

TEST_F(PanelControllerTest, ShowOpensOnceAndChecksForUpdatesOnce)
{
    PanelController panel(model, updates);
    EXPECT_EQ(PanelController::current(), &panel);
    EXPECT_FALSE(panel.isShown());
    ASSERT_TRUE(updates.panelOpen);
    EXPECT_FALSE(updates.panelOpen());

    panel.show();
    panel.show();

    EXPECT_TRUE(panel.isShown());
    EXPECT_TRUE(panel.window().isVisible());
    EXPECT_EQ(panel.window().size(), QSize(420, 580));
    EXPECT_TRUE(updates.panelOpen());
    EXPECT_EQ(updates.calls, std::vector<std::string>{"check"});
    // Open: the 30 s refresh runs.
    EXPECT_EQ(timers->waiting(), 1u);
}

TEST_F(PanelControllerTest, EveryRoadThatClosesThePanelTellsTheModelOnce)
{
    PanelController panel(model, updates);
    model.go(WalletModel::Page::Kind::settings);
    model.go(WalletModel::Page::Kind::phrase);

    struct Road {
        const char* name;
        std::function<void()> close;
    };
    const std::vector<Road> roads = {{"toggle", [&] { panel.toggle(); }},
                                     {"close button", [&] { panel.view().closePanel(); }},
                                     {"window manager", [&] { panel.window().close(); }},
                                     {"perform close twice", [&] { panel.performClose(); panel.performClose(); }}};
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        panel.show();
        ASSERT_EQ(timers->waiting(), 1u);
        road.close();
        EXPECT_FALSE(panel.isShown());
        EXPECT_FALSE(panel.window().isVisible());
        // Closed: the refresh timer stopped.
        EXPECT_EQ(timers->waiting(), 0u);
    }
    // The first close left the recovery-phrase page.
    EXPECT_EQ(model.page().kind, WalletModel::Page::Kind::settings);
}

// The test's platform has no tray, like a desktop without one.
TEST_F(PanelControllerTest, WithoutATrayThePanelIsTheAppsOneWindowAndClosingItEndsTheApp)
{
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    PanelController panel(model, updates);
    EXPECT_EQ(panel.trayIcon(), nullptr);
    // One title bar, the panel's own: the desktop draws no frame with a second title and close
    // button, and the window is an ordinary one, not a tool sheet.
    EXPECT_TRUE(panel.window().windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(panel.window().windowType(), Qt::Window);
    EXPECT_TRUE(panel.window().testAttribute(Qt::WA_QuitOnClose));

    struct Road {
        const char* name;
        std::function<void()> close;
    };
    const std::vector<Road> roads = {{"close button", [&] { panel.view().closePanel(); }},
                                     {"Escape or toggle", [&] { panel.toggle(); }},
                                     {"window manager", [&] { panel.window().close(); }}};
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        panel.show();
        // The application ends when its last window closes: nothing is left running unseen. Its
        // loop returns 0 on that quit, 1 if it is still running a while later.
        QTimer stillRunning;
        stillRunning.setSingleShot(true);
        QObject::connect(&stillRunning, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        stillRunning.start(5000);
        QTimer::singleShot(0, qApp, road.close);
        EXPECT_EQ(QApplication::exec(), 0);
        EXPECT_FALSE(panel.isShown());
    }
}

// Whether the desktop has a tray is asked once the event loop runs, or first by whoever needs
// the answer: a panel shown before that is still the window kind the desktop calls for.
TEST_F(PanelControllerTest, APanelShownBeforeTheTrayWasAskedForIsTheRightKindOfWindow)
{
    PanelController panel(model, updates);
    panel.show();
    EXPECT_EQ(panel.window().windowType(), Qt::Window);
    EXPECT_TRUE(panel.window().testAttribute(Qt::WA_QuitOnClose));
    EXPECT_TRUE(panel.isShown());
}

TEST_F(PanelControllerTest, ThePanelsPlaceFollowsTheTrayIcon)
{
    const QRect screen(0, 0, 1920, 1080);
    const QSize size(420, 580);
    struct Case {
        const char* name;
        QRect icon;
        QPoint origin;
    };
    const std::vector<Case> cases = {
        {"top bar, middle", QRect(900, 0, 24, 24), QPoint(701, 28)},
        {"top bar, right corner", QRect(1890, 0, 24, 24), QPoint(1500, 28)},
        {"bottom bar, left corner", QRect(4, 1056, 24, 24), QPoint(0, 1056 - 4 - 580)},
        {"place unknown", QRect(), QPoint(1920 - 420 - 4, 4)},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(panelOrigin(item.icon, screen, size), item.origin);
    }
}

TEST_F(PanelControllerTest, TheTrayIconFollowsTheLockFlag)
{
    PanelController panel(model, updates);
    EXPECT_EQ(panel.iconLocked(), true);
    model.openWallet(/*locked=*/false);
    EXPECT_EQ(panel.iconLocked(), false);
    model.openWallet(/*locked=*/true);
    EXPECT_EQ(panel.iconLocked(), true);
}

TEST_F(PanelControllerTest, TheUnlockedIconTakesTheGreenOnlyOnTheMarksOwnPixels)
{
    const QImage locked = lockedIcon();
    const QImage unlocked = unlockedIcon();
    ASSERT_EQ(unlocked.size(), locked.size());
    int marked = 0;
    for (int y = 0; y < unlocked.height(); ++y)
        for (int x = 0; x < unlocked.width(); ++x) {
            const QColor pixel = unlocked.pixelColor(x, y);
            EXPECT_EQ(pixel.alpha(), locked.pixelColor(x, y).alpha());
            if (pixel.alpha() == 255) {
                ++marked;
                EXPECT_EQ(pixel.rgb(), unlockedTint().rgb());
            }
        }
    EXPECT_GT(marked, 100);
    // Faded: the same picture at lower opacity.
    EXPECT_LT(unlockedIcon(0.4).pixelColor(20, 60).alpha(), 120);
}

TEST_F(PanelControllerTest, CurrentReadsAsNoneOnceTheControllerIsGone)
{
    {
        PanelController panel(model, updates);
        EXPECT_EQ(PanelController::current(), &panel);
    }
    EXPECT_EQ(PanelController::current(), nullptr);
}

} // namespace
} // namespace tarvel
