#include "TARVEL/Kit/Buttons.hpp"
#include "TARVEL/Kit/Texts.hpp"
#include "TARVEL/Panel/PanelController.hpp"
#include "TARVEL/Panel/PanelSnapshot.hpp"
#include "TARVEL/Panel/PanelView.hpp"
#include "TARVEL/Screens/Security/OnboardViews.hpp"
#include "TARVEL/Screens/Security/PasswordPrompt.hpp"
#include "TARVEL/Screens/Security/SignerDownView.hpp"

#include "TARVEL/Chain/support/FakeSigner.hpp"

#include "TARVEL/Kit/support/KitTestSupport.hpp"
#include "TARVEL/Model/DemoWallet.hpp"
#include "support/PaintedText.hpp"
#include "support/StagedModel.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QTest>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvel {
namespace {

using namespace std::chrono_literals;
using Kind = WalletModel::Page::Kind;

class PanelViewTest : public ::testing::Test {
protected:
    PanelViewTest() { testing::widgetApp(); }

    testing::TempSettings files;
    std::shared_ptr<testing::ManualTimers> timers = std::make_shared<testing::ManualTimers>();
    testing::StagedModel model{files, timers};
};

TEST_F(PanelViewTest, FollowsTheModelFromLoadingToAPushedPage)
{
    PanelView view(model);
    EXPECT_EQ(view.size(), QSize(420, 580));
    EXPECT_EQ(view.pageID(), "loading");
    EXPECT_EQ(view.title(), "Tarvel");
    EXPECT_FALSE(view.showsBack());
    EXPECT_FALSE(view.showsSettings());

    model.openWallet();
    EXPECT_EQ(view.pageID(), "page-0-home");
    EXPECT_TRUE(view.showsSettings());
    QWidget* home = view.shownPage();

    model.go(Kind::receive);
    EXPECT_EQ(view.pageID(), "page-1-receive");
    EXPECT_EQ(view.title(), "Receive");
    EXPECT_TRUE(view.showsBack());
    EXPECT_FALSE(view.showsSettings());
    EXPECT_NE(view.shownPage(), home);

    view.goBack();
    EXPECT_EQ(view.pageID(), "page-0-home");

    model.openWallet(/*locked=*/true);
    EXPECT_EQ(view.pageID(), "locked");
    EXPECT_FALSE(view.showsSettings());
}

TEST_F(PanelViewTest, BackDuringOnboardingReturnsToWelcomeAndClearsTheError)
{
    model.setLoaded(true);
    model.setStatus(SignerStatus(/*locked=*/true));
    model.setOnboard(WalletModel::Onboard::restore);
    model.setErrorMessage(QStringLiteral("Those words aren't a recovery phrase."));
    PanelView view(model);
    EXPECT_EQ(view.pageID(), "onboard-restore");
    ASSERT_TRUE(view.showsBack());
    EXPECT_TRUE(view.findChild<Mark*>()->parentWidget()->isHidden()) << "the back button takes the mark's place";

    view.goBack();

    EXPECT_EQ(model.onboard(), WalletModel::Onboard::welcome);
    EXPECT_FALSE(model.errorMessage().has_value());
    EXPECT_FALSE(view.showsBack());
}

// How many colours the panel's picture holds inside `widget`: a painted sentence brings its
// text colour and the edges' blends, an empty place one colour.
int coloursOver(PanelView& view, const QWidget& widget)
{
    const QImage picture = view.grab().toImage();
    const QRect area(widget.mapTo(&view, QPoint(0, 0)), widget.size());
    QSet<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            colours.insert(picture.pixel(x, y));
    return static_cast<int>(colours.size());
}

TEST(PanelSigner, AWelcomeShowsOnlyOnceAReachableSignerSaysThereIsNoWallet)
{
    testing::widgetApp();
    const std::string noWallet = R"({"v":1,"ok":true,"status":{"locked":true}})";
    struct Case {
        const char* name;
        bool listening;
        std::string reply;
        QString reason;
    };
    const Case cases[] = {
        {"nothing listens", false, "", QStringLiteral("The Signer isn't running.")},
        {"the Signer turns the app away", true, R"({"v":1,"ok":false,"error":"This program may not use the Signer."})",
         QStringLiteral("This program may not use the Signer.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::FakeSigner signer;
        if (c.listening)
            signer.reply(c.reply);
        else
            signer.stop();
        testing::TempSettings files;
        WalletServices services{files.settings(), std::make_shared<testing::ManualTimers>(), [](const QUrl&) {}};
        services.signer = std::make_shared<SignerClient>(signer.endpoint());
        WalletModel model(std::move(services));
        PanelView view(model);
        bool read = false;
        model.pollStatus([&] { read = true; });
        ASSERT_TRUE(testing::processEventsUntil([&] { return read; }));

        EXPECT_EQ(view.pageID(), "signer-down");
        EXPECT_FALSE(view.showsBack());
        auto* page = view.findChild<SignerDownView*>();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->reasonLabel().text(), c.reason);
        EXPECT_GT(coloursOver(view, page->reasonLabel()), 2) << "the reason is painted";

        // Trying again while nothing has changed stays on this screen.
        QTest::mouseClick(&page->retryButton(), Qt::LeftButton);
        ASSERT_TRUE(testing::processEventsUntil([&] { return !page->retryButton().busy(); }));
        EXPECT_EQ(view.pageID(), "signer-down");

        // The Signer's own word that there is no wallet is what opens onboarding.
        if (!c.listening)
            signer.start();
        signer.reply(noWallet);
        QTest::mouseClick(&page->retryButton(), Qt::LeftButton);
        ASSERT_TRUE(testing::processEventsUntil([&] { return view.pageID() == "onboard-welcome"; }));
        EXPECT_FALSE(model.errorMessage().has_value());
    }
}

// A Signer that can't read the wallet file says why, and the user meets its sentence where the
// wallet would be: in place of the welcome screen while no wallet is known, never with an offer to
// make a new one over the file, and on the lock screen once a wallet was known. Judged on the
// painted panel.
TEST(PanelSigner, AWalletFileTheSignerCantReadIsNamedWhereTheWalletWouldBe)
{
    testing::widgetApp();
    const QString sentence = QStringLiteral("The wallet file couldn't be read: Permission denied.");
    const std::string refusal = R"({"v":1,"ok":false,"error":")" + sentence.toStdString() + R"("})";
    struct Case {
        const char* name;
        std::optional<std::string> before; // what the Signer answered first, if it answered
        std::string pageID;
    };
    const Case cases[] = {
        {"at start", std::nullopt, "signer-down"},
        {"after the welcome screen", R"({"v":1,"ok":true,"status":{"locked":true}})", "signer-down"},
        {"with a locked wallet",
         R"({"v":1,"ok":true,"status":{"locked":true,"kind":"password","evm":"0x00000000000000000000000000000000000000aa"}})",
         "locked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::FakeSigner signer;
        testing::TempSettings files;
        WalletServices services{files.settings(), std::make_shared<testing::ManualTimers>(), [](const QUrl&) {}};
        services.signer = std::make_shared<SignerClient>(signer.endpoint());
        WalletModel model(std::move(services));
        testing::ShownPanel panel(model);
        const auto readStatus = [&model] {
            bool read = false;
            model.pollStatus([&] { read = true; });
            return testing::processEventsUntil([&] { return read; });
        };
        if (c.before) {
            signer.reply(*c.before);
            ASSERT_TRUE(readStatus());
        }
        signer.reply(refusal);
        ASSERT_TRUE(readStatus());

        EXPECT_EQ(panel.view.pageID(), c.pageID);
        if (c.pageID == "locked") {
            EXPECT_TRUE(testing::errorPainted(panel.view, sentence));
        } else {
            auto* page = dynamic_cast<SignerDownView*>(panel.view.shownPage());
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->titleLabel().text(), QStringLiteral("Tarvel can't open your wallet"));
            EXPECT_EQ(page->reasonLabel().text(), sentence);
            EXPECT_TRUE(testing::isPainted(page->titleLabel(), Look::primary(page->titleLabel())));
            EXPECT_TRUE(testing::isPainted(page->reasonLabel(),
                                           testing::onBackground(page->reasonLabel(), Look::secondary(page->reasonLabel()))));
        }
        for (const auto* welcome : panel.view.findChildren<WelcomeView*>())
            EXPECT_FALSE(welcome->isVisible()) << "no new wallet is offered";
    }
}

// A model on a stand-in Signer whose state a test can also set directly.
class SignerModel : public WalletModel {
public:
    using WalletModel::WalletModel;
    using WalletModel::setRevealed;
    using WalletModel::setStack;
};

WalletServices onSigner(const testing::FakeSigner& signer, const testing::TempSettings& files,
                        std::shared_ptr<testing::ManualTimers> timers, std::optional<Ipc::ServiceLaunch> launch = std::nullopt)
{
    WalletServices services{files.settings(), std::move(timers), [](const QUrl&) {}};
    services.signer = std::make_shared<SignerClient>(signer.endpoint(), std::move(launch));
    return services;
}

const std::string unlockedAnswer = R"({"v":1,"ok":true,"status":{"locked":false,"kind":"password","evm":"0x9858effd232b4033e47d90003d41ec34ecaeda94"}})";
const std::string lockedAnswer = R"({"v":1,"ok":true,"status":{"locked":true,"kind":"password","evm":"0x9858effd232b4033e47d90003d41ec34ecaeda94"}})";

// The Signer dies while the wallet is open and cannot be started again: the 15 s status read
// finds it gone and the panel shows what a start without a Signer shows, with the locked icon,
// not the open wallet for as long as the user looks. "Try again" finds a Signer that is back.
TEST(PanelSigner, ASignerLostWhileUnlockedShowsTheSamePageAsAStartWithoutOne)
{
    testing::widgetApp();
    testing::FakeSigner signer;
    signer.reply(unlockedAnswer);
    testing::TempSettings files;
    auto timers = std::make_shared<testing::ManualTimers>();
    // When nothing answers, the client starts a "Signer" that ends at once.
    WalletModel model(onSigner(signer, files, timers, Ipc::ServiceLaunch{"/bin/false", {}}));
    testing::RecordingUpdates updates;
    testing::MotionOn motion;
    PanelController panel(model, updates);
    model.startStatusTimer();
    panel.show();
    ASSERT_TRUE(testing::processEventsUntil([&] { return panel.view().pageID() == "page-0-home"; }));
    EXPECT_EQ(panel.iconLocked(), false);

    signer.stop();
    timers->advance(WalletModel::statusInterval);
    ASSERT_TRUE(testing::processEventsUntil([&] { return panel.view().pageID() == "signer-down"; }));
    EXPECT_EQ(panel.iconLocked(), true);
    auto* page = panel.view().findChild<SignerDownView*>();
    ASSERT_NE(page, nullptr);
    const QLabel* title = testing::labelHolding(*page, QStringLiteral("Tarvel can't reach its Signer"));
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(testing::isPainted(*title, Look::primary(*title)));
    EXPECT_EQ(page->reasonLabel().text(), QStringLiteral("The Signer isn't running."));
    EXPECT_TRUE(testing::wholeInWindow(page->retryButton()));

    signer.start();
    signer.reply(lockedAnswer);
    QTest::mouseClick(&page->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(testing::processEventsUntil([&] { return panel.view().pageID() == "locked"; }));
    EXPECT_EQ(panel.iconLocked(), true);
}

// The words shown on the recovery phrase page do not outlive a lock that comes while the page is
// open (here the Signer's own timer, seen by the status read): the lock screen shows, and after
// unlocking the panel is back on Settings with no word anywhere in it.
TEST(PanelSigner, TheRecoveryPhraseLeavesWithALock)
{
    testing::widgetApp();
    testing::FakeSigner signer;
    signer.reply(unlockedAnswer);
    testing::TempSettings files;
    auto timers = std::make_shared<testing::ManualTimers>();
    SignerModel model(onSigner(signer, files, timers));
    bool read = false;
    model.pollStatus([&] { read = true; });
    ASSERT_TRUE(testing::processEventsUntil([&] { return read; }));
    model.setStack({Kind::settings, Kind::phrase});
    model.setRevealed(std::vector<SecureString>(12, SecureString("zoo")));
    testing::ShownPanel panel(model);
    const auto wordsShown = [&] {
        for (const auto* label : panel.view.findChildren<QLabel*>())
            if (label->isVisible() && label->text() == QStringLiteral("zoo"))
                return true;
        return false;
    };
    ASSERT_TRUE(testing::settle(panel.view));
    ASSERT_EQ(panel.view.pageID(), "page-2-phrase");
    const QLabel* word = testing::labelHolding(panel.view, QStringLiteral("zoo"));
    ASSERT_NE(word, nullptr);
    EXPECT_TRUE(testing::isPainted(*word, Look::primary(*word)));

    signer.reply(lockedAnswer);
    model.startStatusTimer();
    timers->advance(WalletModel::statusInterval);
    ASSERT_TRUE(testing::processEventsUntil([&] { return panel.view.pageID() == "locked"; }));
    EXPECT_EQ(model.revealed(), std::nullopt);

    signer.reply(unlockedAnswer);
    model.unlock(SecureString("correct horse battery"));
    ASSERT_TRUE(testing::processEventsUntil([&] { return panel.view.pageID() == "page-1-settings"; }));
    ASSERT_TRUE(testing::settle(panel.view));
    EXPECT_FALSE(wordsShown());
}

TEST_F(PanelViewTest, ThePasswordPromptCoversTheWholePanelWhileAsked)
{
    model.openWallet();
    PanelView view(model);
    EXPECT_EQ(view.passwordOverlay(), nullptr);

    model.setPasswordAsk(QStringLiteral("show your recovery phrase"));
    QWidget* prompt = view.passwordOverlay();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->geometry(), view.rect());
    EXPECT_TRUE(prompt->isVisibleTo(&view));
    // Above the header and the page.
    for (const QPoint point : {QPoint(400, 20), QPoint(210, 300)}) {
        QWidget* hit = view.childAt(point);
        EXPECT_TRUE(hit == prompt || prompt->isAncestorOf(hit));
    }

    model.setPasswordAsk(std::nullopt);
    EXPECT_EQ(view.passwordOverlay(), nullptr);
}

TEST_F(PanelViewTest, AToastSitsAboveTheBottomEdgeAndANewerOneReplacesItsText)
{
    model.openWallet();
    PanelView view(model);
    EXPECT_FALSE(view.toastText().has_value());

    model.showToast(QStringLiteral("Copied"));
    ASSERT_EQ(view.toastText(), QStringLiteral("Copied"));
    const QRect first = view.toastCapsule()->geometry();
    EXPECT_EQ(first.bottom() + 1, 580 - 14);
    EXPECT_NEAR(first.left() + first.width() / 2.0, 210, 1);

    model.showToast(QStringLiteral("Contact saved"));
    EXPECT_EQ(view.toastText(), QStringLiteral("Contact saved"));
    EXPECT_EQ(view.toastCapsule()->geometry().bottom(), first.bottom());

    timers->advance(WalletModel::toastDuration);
    EXPECT_FALSE(view.toastText().has_value());
}

TEST_F(PanelViewTest, AnimatedPageChangesEndWithOnlyTheNewPageInPlace)
{
    Motion::setEnabled(true);
    model.openWallet();
    PanelView view(model);
    view.show();
    const auto pages = [&] { return view.shownPage()->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly); };

    model.go(Kind::receive);
    model.go(Kind::send); // a second change while the first still moves
    EXPECT_EQ(view.pageID(), "page-2-send");
    const bool settled = testing::processEventsUntil([&] { return pages().size() == 1 && view.shownPage()->pos() == QPoint(0, 0); });
    Motion::setEnabled(false);
    EXPECT_TRUE(settled);

    model.setPasswordAsk(QStringLiteral("unlock Tarvel"));
    model.setPasswordAsk(std::nullopt);
    EXPECT_EQ(view.passwordOverlay(), nullptr);
}

TEST_F(PanelViewTest, TheCloseButtonDoesNothingWithoutALiveShownPanel)
{
    PanelView view(model);
    EXPECT_EQ(PanelController::current(), nullptr);
    view.closePanel(); // no controller: nothing to close, nothing fails
}

// ==== What the user sees ====

// The page that leaves keeps nothing of the keyboard: typing after a step change reaches the new
// step's field, never the leaving page or a header button that a blank would press.
TEST_F(PanelViewTest, TheKeyboardGoesWithTheNewPage)
{
    model.answerWithoutWallet();
    testing::ShownPanel panel(model);
    panel.view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel.view));
    auto* welcome = qobject_cast<WelcomeView*>(&dynamic_cast<OnboardView&>(panel.page()).current());
    ASSERT_NE(welcome, nullptr);
    QTest::mouseClick(&welcome->createPhraseButton(), Qt::LeftButton);
    ASSERT_TRUE(testing::settle(panel.view));

    auto* password = qobject_cast<SetPasswordView*>(&dynamic_cast<OnboardView&>(panel.page()).current());
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), &password->passwordField());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("correct horse"));
    EXPECT_EQ(password->passwordField().text(), QStringLiteral("correct horse"));
    EXPECT_EQ(panel.view.pageID(), "onboard-newPassword") << "no blank pressed the back button";
}

TEST_F(PanelViewTest, TheTestWalletsBadgeShowsInTheHeaderWheneverItIsUnlocked)
{
    const QColor orange(255, 149, 0);
    const auto demo = [](bool locked) { return SignerStatus(locked, std::string("password"), DemoWallet::evmAddress()); };
    model.setLoaded(true);
    model.setStatus(demo(false));
    testing::ShownPanel panel(model);
    for (const Kind kind : {Kind::receive, Kind::send, Kind::review, Kind::activity, Kind::settings, Kind::contacts}) {
        SCOPED_TRACE(PanelRoutes::describe(WalletModel::Page(kind)));
        model.go(kind);
        EXPECT_TRUE(testing::isPainted(*panel.view.demoBadge(), orange));
        model.back();
    }
    EXPECT_TRUE(testing::isPainted(*panel.view.demoBadge(), orange)) << "home";

    model.setBackupWords(std::vector<SecureString>(12, SecureString("zoo")));
    EXPECT_EQ(panel.view.pageID(), "backup");
    EXPECT_TRUE(testing::isPainted(*panel.view.demoBadge(), orange)) << "while the words wait for their backup";
    model.setBackupWords(std::nullopt);

    model.setStatus(demo(true));
    EXPECT_TRUE(testing::settle(panel.view));
    EXPECT_FALSE(panel.view.demoBadge()->isVisible()) << "locked";
    model.openWallet();
    EXPECT_TRUE(testing::settle(panel.view));
    EXPECT_FALSE(panel.view.demoBadge()->isVisible()) << "another wallet";
}

// The screens that show the model's error line: the wallet's home, the welcome step and the lock
// screen.
struct ErrorScreen {
    const char* name;
    std::function<void(testing::StagedModel&)> state;
};
const ErrorScreen errorScreens[] = {
    {"home", [](testing::StagedModel& m) { m.openWallet(); }},
    {"welcome", [](testing::StagedModel& m) { m.answerWithoutWallet(); }},
    {"lock screen", [](testing::StagedModel& m) { m.openWallet(/*locked=*/true); }},
};

// The password card comes forward over whatever screen asks, its field taking the keyboard at once:
// once it rests its texts are on screen, and once it has gone back so is the sentence of the
// screen below it.
TEST_F(PanelViewTest, ThePasswordCardAndTheScreenBelowItAreOnScreenAroundIt)
{
    for (const auto& c : errorScreens) {
        SCOPED_TRACE(c.name);
        testing::StagedModel staged(files, timers);
        c.state(staged);
        testing::ShownPanel panel(staged);
        ASSERT_TRUE(testing::settle(panel.view));

        staged.setPasswordAsk(QStringLiteral("show your recovery phrase"));
        auto* prompt = dynamic_cast<PasswordPrompt*>(panel.view.passwordOverlay());
        ASSERT_NE(prompt, nullptr);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("typed"));
        EXPECT_EQ(prompt->passwordField().text(), QStringLiteral("typed")) << "typing while the card grows";
        const QLabel* title = testing::labelHolding(*prompt, QStringLiteral("Enter your wallet password"));
        ASSERT_NE(title, nullptr);
        EXPECT_TRUE(testing::isPainted(*title, Look::primary(*title)));
        const auto* reason = prompt->findChild<QLabel*>(QStringLiteral("reason"));
        ASSERT_NE(reason, nullptr);
        EXPECT_TRUE(testing::isPainted(*reason, testing::onBackground(*reason, Look::secondary(*reason))));

        staged.setPasswordAsk(std::nullopt);
        staged.setErrorMessage(QStringLiteral("Wrong password."));
        EXPECT_TRUE(testing::errorPainted(panel.view, QStringLiteral("Wrong password.")));
        for (const auto* left : panel.view.findChildren<PasswordPrompt*>())
            EXPECT_FALSE(left->isVisible()) << "the card went back";
    }
}

TEST_F(PanelViewTest, AToastThatComesWithAPageChangeIsOnScreen)
{
    model.openWallet();
    testing::ShownPanel panel(model);
    model.go(Kind::receive);
    model.showToast(QStringLiteral("Address copied"));
    EXPECT_TRUE(testing::isPainted(*panel.view.toastCapsule(), Look::primary(panel.view)));

    timers->advance(WalletModel::toastDuration);
    EXPECT_TRUE(testing::settle(panel.view));
    EXPECT_FALSE(panel.view.toastCapsule()->isVisible());
}

// The screenshot mode's picture draws an error line where the panel shows it, at twice the size,
// and nowhere else: not over the home page's status line, not outside the welcome or lock screen.
TEST_F(PanelViewTest, TheScreenshotDrawsTheErrorLineWhereThePanelShowsIt)
{
    for (const auto& c : errorScreens) {
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (dark ? ", dark" : ", light"));
            testing::StagedModel staged(files, timers);
            c.state(staged);
            staged.setErrorMessage(QStringLiteral("The Signer isn't running."));
            const QImage picture = PanelSnapshot::image(staged, dark);
            ASSERT_EQ(picture.devicePixelRatio(), 2);

            PanelView view(staged);
            view.show();
            ASSERT_TRUE(testing::settle(view));
            const auto* line = view.findChild<ErrorLine*>();
            ASSERT_NE(line, nullptr);
            QRect place;
            ASSERT_TRUE(testing::wholeInWindow(*line, &place));
            QWidget drawnWith;
            drawnWith.setPalette(PanelSnapshot::palette(dark));
            const QColor red = Look::red(drawnWith);
            const int inside = testing::pixelsOf(picture, place, red);
            EXPECT_GE(inside, 20);
            EXPECT_EQ(testing::pixelsOf(picture, view.rect(), red), inside) << "red only where the line is";
        }
    }
}

} // namespace
} // namespace tarvel
