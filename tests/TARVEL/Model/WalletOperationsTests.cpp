/*
 * Tests the wallet model's operations end to end against a fake Signer that answers with queued
 * JSON replies, a hand-driven timer set and passkey ceremonies the test finishes itself. Each case
 * builds a fresh Harness, puts the model in a starting status with the exposed setters, starts one
 * operation, then drains the worker pool and the event loop so the Signer's outcome reaches the
 * model. CountingModel counts the refresh, forget and drop hooks, and a request log records what
 * the Signer was sent. Assertions then read the model's busy flag, error text, status, toast, page
 * stack and held secrets.
 */
#include "TARVEL/Model/WalletModel.hpp"

#include "TARVEL/Chain/support/FakeSigner.hpp"
#include "TARVEL/Model/Passkeys.hpp"
#include "support/FakeAuthenticator.hpp"
#include "support/ModelTestSupport.hpp"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvel {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::FakeSigner;
using Kind = WalletModel::Page::Kind;
using Onboard = WalletModel::Onboard;

// Status shapes shared by the cases: the first field is the locked flag, the second the wallet's
// kind and the third its evm address, so noWallet is locked with no kind or address.
const SignerStatus noWallet{/*locked=*/true};
// The same password wallet, locked here and unlocked on the next line, so a change between them is
// only the lock.
const SignerStatus lockedWallet{true, "password", "0xaaa"};
const SignerStatus unlockedWallet{false, "password", "0xaaa"};
// A wallet whose kind asks the app for no proof.
const SignerStatus openWallet{false, std::nullopt, "0xaaa"};
// Twelve words that the model's phrase check accepts; the import cases expect twelve words to be
// sent.
const char* const validPhrase =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
// Set as the error text before an operation, so a case can tell a quiet end, which leaves this
// text in place, from one that clears or replaces it.
const QString earlier = QStringLiteral("An earlier problem.");

// Builds a successful Signer reply: protocol version 1, ok true and the status serialised by
// SignerStatus::toJSON.
std::string okStatus(const SignerStatus& status)
{
    return json{{"v", 1}, {"ok", true}, {"status", status.toJSON()}}.dump();
}

// A successful reply that also carries two words, which the model takes as backup or revealed
// words.
std::string okWords(const SignerStatus& status)
{
    return json{{"v", 1}, {"ok", true}, {"status", status.toJSON()}, {"words", {"zoo", "wrong"}}}.dump();
}

// A refused reply whose error sentence the model is expected to show as its error text.
std::string refused(const char* sentence)
{
    return json{{"v", 1}, {"ok", false}, {"error", sentence}}.dump();
}

// A refusal with no sentence, which the reveal case expects the model to treat as the user's own
// cancel, leaving the error text alone.
const std::string refusedSilently = R"({"v":1,"ok":false})";

// The model with its hooks counted and its state open for setting up a case.
class CountingModel : public WalletModel {
public:
    using WalletModel::WalletModel;
    using WalletModel::pendingWords;
    using WalletModel::setBalances;
    using WalletModel::setPrices;
    using WalletModel::setRevealed;
    using WalletModel::setStack;
    using WalletModel::setStatus;

    // Each counter goes up once per call to the matching hook, so tests can check how often the
    // model asked for it.
    int refreshes = 0;
    int forgets = 0;
    int drops = 0;

protected:
    // Calls the completion at once, so a refresh ends synchronously and needs no chain or network
    // work.
    void refresh(std::function<void()> ended) override
    {
        ++refreshes;
        if (ended)
            ended();
    }
    void forgetReadAccess() override { ++forgets; }
    void dropChainClient() override { ++drops; }
};

// Passkey ceremonies that wait until the test ends them.
class FakePasskeys final : public PasskeyCeremonies {
public:
    // Records the call and keeps the completion until the test calls finish or fail; only one
    // ceremony is held, and a newer one replaces it.
    void create(PasskeyPrompts, Done done) override
    {
        calls.push_back("create");
        pending = std::move(done);
    }
    void signIn(std::optional<std::string> credential, PasskeyPrompts, Done done) override
    {
        // Records which credential was asked for, or "any" when the model lets the platform
        // choose.
        calls.push_back("signIn " + credential.value_or("any"));
        pending = std::move(done);
    }
    // Ends a waiting ceremony with the "Cancelled." failure; with nothing pending it does nothing.
    void cancel() override
    {
        if (pending)
            fail("Cancelled.");
    }
    // A ceremony must be pending. std::exchange empties the slot before the callback runs, so a
    // callback that starts another ceremony keeps it.
    void finish(std::string credential, SecureBytes prf)
    {
        std::exchange(pending, nullptr)(Async::Outcome<PasskeyResult>::success({std::move(credential), std::move(prf)}));
    }
    // Ends the pending ceremony with a runtime_error carrying the sentence, the way a platform
    // failure or dismissal would reach the model.
    void fail(const char* sentence)
    {
        std::exchange(pending, nullptr)(
            Async::Outcome<PasskeyResult>::failure(std::make_exception_ptr(std::runtime_error(sentence))));
    }

    std::vector<std::string> calls;
    Done pending;
};

// A model on a stand-in Signer, with a clock moved by hand and passkeys ended by the test.
class Harness {
public:
    // Makes sure a Qt application exists before any model, timer or event-loop call.
    Harness() { testing::qtApp(); }

    // Builds the model lazily on first use, so a case must set withPasskeys or ceremonies before
    // its first model() call; later changes have no effect.
    CountingModel& model()
    {
        if (!model_) {
            // The settings come from temporary files and the timers are the manual ones; the URL
            // opener does nothing.
            WalletServices services{files.settings(), timers, [](const QUrl&) {}};
            services.signer = std::make_shared<SignerClient>(signer.endpoint());
            services.passkeys = withPasskeys ? passkeys : nullptr;
            // A real ceremony object, when given, replaces the fake passkeys; with withPasskeys
            // false and no ceremonies the model gets none.
            if (ceremonies)
                services.passkeys = ceremonies;
            // Counts each time the model asks to bring the panel up, for example when a prompt
            // needs the user.
            services.showPanel = [this] { ++panelShown; };
            model_ = std::make_unique<CountingModel>(std::move(services));
        }
        return *model_;
    }

    // Lets every Signer call in flight end and hands its outcome to the model. The event loop
    // keeps running meanwhile: a call may need the GUI thread for its proof.
    void drain()
    {
        // Waits until no worker thread is active while the event loop keeps turning, then delivers
        // the completions the workers posted back to the GUI thread.
        ASSERT_TRUE(testing::processEventsUntil([] { return Async::workers().activeThreadCount() == 0; }));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // Turns the event loop until the model asks for a password; the result is what
    // processEventsUntil returns, so callers wrap it in ASSERT_TRUE.
    bool promptOpen()
    {
        return testing::processEventsUntil([&] { return model().passwordAsk().has_value(); });
    }

    // Lists the kind field of each request the fake Signer received, in order, for comparing
    // against the expected calls.
    std::vector<std::string> sentKinds() const
    {
        std::vector<std::string> kinds;
        for (const auto& request : signer.requests())
            kinds.push_back(request.at("kind"));
        return kinds;
    }

    FakeSigner signer;
    testing::TempSettings files;
    std::shared_ptr<testing::ManualTimers> timers = std::make_shared<testing::ManualTimers>();
    std::shared_ptr<FakePasskeys> passkeys = std::make_shared<FakePasskeys>();
    // Cleared before the first model() call to build a model with no passkey support.
    bool withPasskeys = true;
    // The app's own ceremonies on a key of the test's, in place of the stand-in.
    std::shared_ptr<PasskeyCeremonies> ceremonies;
    int panelShown = 0;

private:
    std::unique_ptr<CountingModel> model_;
};

// Fixture that gives each TEST_F a fresh Harness, so no state is shared between tests.
class WalletOperationsTest : public ::testing::Test, public Harness {};

TEST(WalletOperations, EveryOperationHasTheSameShape)
{
    // One row per operation: starting status, extra setup, the call, the queued reply and what
    // must hold right after the call and after the drain.
    struct Case {
        const char* name;
        SignerStatus before;
        std::function<void(CountingModel&)> setup;
        std::function<void(CountingModel&)> start;
        std::string answer;
        // Whether busy is already set right after the call, before any reply arrives; operations
        // that stop before the Signer or never show busy leave it false.
        bool setsBusy;
        std::vector<std::string> sent;
        std::optional<QString> error; // `earlier` when the old text must stay
        SignerStatus after;
        std::optional<QString> toast;
        std::function<void(CountingModel&, const std::vector<json>&)> alsoCheck;
    };
    // Setup that does nothing, for cases that need only the starting status.
    auto nothing = [](CountingModel&) {};
    // Runs the phrase check so the model holds pending words, which an import needs before it
    // sends anything.
    auto importWords = [](CountingModel& m) { m.checkPhrase(QString::fromUtf8(validPhrase)); };
    const Case cases[] = {
        {"unlock with the typed password asks nothing more", lockedWallet, nothing,
         [](CountingModel& m) { m.unlock(SecureString("hunter2")); }, okStatus(unlockedWallet), true, {"unlock"},
         std::nullopt, unlockedWallet, std::nullopt,
         [](CountingModel& m, const std::vector<json>& sent) {
             // The typed password and the model's reason text both travel in the unlock request,
             // and no prompt is left open.
             EXPECT_EQ(sent.at(0).at("password"), "hunter2");
             EXPECT_EQ(sent.at(0).at("reason"), "unlock Tarvel");
             EXPECT_EQ(m.passwordAsk(), std::nullopt);
         }},
        {"a refusal shows the Signer's sentence", unlockedWallet, nothing, [](CountingModel& m) { m.setAutoLock(5); },
         refused("Pick between 1 and 60 minutes."), true, {"autoLock"}, QStringLiteral("Pick between 1 and 60 minutes."),
         unlockedWallet, std::nullopt,
         [](CountingModel&, const std::vector<json>& sent) { EXPECT_EQ(sent.at(0).at("minutes"), 5); }},
        {"lock applies the locked status", unlockedWallet, nothing, [](CountingModel& m) { m.lock(); },
         okStatus(lockedWallet), true, {"lock"}, std::nullopt, lockedWallet, std::nullopt,
         [](CountingModel& m, const std::vector<json>&) { EXPECT_EQ(m.forgets, 1); }},
        {"a new password wallet shows its backup words, not home", noWallet, nothing,
         [](CountingModel& m) { m.createWithPassword(SecureString("hunter2")); }, okWords(unlockedWallet), true,
         {"createNew"}, std::nullopt, unlockedWallet, std::nullopt,
         [](CountingModel& m, const std::vector<json>&) {
             // A new password wallet keeps the reply's words as backup words instead of going to
             // the home page.
             ASSERT_TRUE(m.backupWords().has_value());
             EXPECT_EQ(m.backupWords()->at(0), SecureString("zoo"));
         }},
        {"a failed new wallet keeps no backup words", noWallet, nothing,
         [](CountingModel& m) { m.createWithPassword(SecureString("x")); }, refused("That password is too short."),
         true, {"createNew"}, QStringLiteral("That password is too short."), noWallet, std::nullopt,
         [](CountingModel& m, const std::vector<json>&) { EXPECT_EQ(m.backupWords(), std::nullopt); }},
        {"an import sends the checked words and forgets them", noWallet, importWords,
         [](CountingModel& m) { m.importPhrase(SecureString("hunter2")); }, okStatus(unlockedWallet), true,
         {"createFromPhrase"}, std::nullopt, unlockedWallet, QStringLiteral("Wallet imported"),
         [](CountingModel& m, const std::vector<json>& sent) {
             // The checked phrase goes out as its twelve words with the password, and the model
             // then drops its copy.
             EXPECT_EQ(sent.at(0).at("words").size(), 12u);
             EXPECT_EQ(sent.at(0).at("password"), "hunter2");
             EXPECT_EQ(m.pendingWords(), std::nullopt);
         }},
        {"a failed import keeps the words for another try", noWallet, importWords,
         [](CountingModel& m) { m.importPhrase(SecureString("hunter2")); }, refused("The Signer couldn't save it."),
         true, {"createFromPhrase"}, QStringLiteral("The Signer couldn't save it."), noWallet, std::nullopt,
         [](CountingModel& m, const std::vector<json>&) { EXPECT_TRUE(m.pendingWords().has_value()); }},
        {"an import without words goes back to the phrase and sends nothing", noWallet, nothing,
         [](CountingModel& m) { m.importPhrase(SecureString("hunter2")); }, okStatus(unlockedWallet), false, {},
         earlier, noWallet, std::nullopt,
         [](CountingModel& m, const std::vector<json>&) { EXPECT_EQ(m.onboard(), Onboard::restore); }},
        {"removing the wallet returns to the welcome step", openWallet,
         [](CountingModel& m) {
             // Moves onboarding off the welcome step and pushes a page, so the test can see
             // removal reset both.
             m.setOnboard(Onboard::create);
             m.go(Kind::settings);
         },
         [](CountingModel& m) { m.removeWallet(); }, okStatus(noWallet), true, {"erase"}, std::nullopt, noWallet,
         QStringLiteral("Wallet removed from this computer"),
         [](CountingModel& m, const std::vector<json>&) {
             EXPECT_EQ(m.onboard(), Onboard::welcome);
             // After removal the page stack is empty and there is nowhere to go forward.
             EXPECT_TRUE(m.stack().empty());
             EXPECT_FALSE(m.forward());
         }},
        {"a removal the Signer couldn't make says why and keeps the wallet and its pages", openWallet,
         [](CountingModel& m) { m.go(Kind::settings); }, [](CountingModel& m) { m.removeWallet(); },
         refused("The wallet file couldn't be removed: Permission denied."), true, {"erase"},
         QStringLiteral("The wallet file couldn't be removed: Permission denied."), openWallet, std::nullopt,
         [](CountingModel& m, const std::vector<json>&) { EXPECT_EQ(m.stack(), WalletModel::Stack{Kind::settings}); }},
        {"revealing opens the phrase page and never sets busy", openWallet, nothing,
         [](CountingModel& m) { m.revealPhrase(); }, okWords(openWallet), false, {"revealPhrase"}, std::nullopt,
         openWallet, std::nullopt,
         [](CountingModel& m, const std::vector<json>&) {
             // The reveal puts the reply's words in revealed and opens the phrase page, with busy
             // never set.
             EXPECT_TRUE(m.revealed().has_value());
             EXPECT_EQ(m.page(), WalletModel::Page{Kind::phrase});
         }},
        {"a reveal refused without a sentence is the user's cancel", openWallet, nothing,
         [](CountingModel& m) { m.revealPhrase(); }, refusedSilently, false, {"revealPhrase"}, earlier, openWallet,
         std::nullopt,
         [](CountingModel& m, const std::vector<json>&) {
             // A silent refusal keeps no words and stays on home, and the earlier error stays
             // because the case expects earlier.
             EXPECT_EQ(m.revealed(), std::nullopt);
             EXPECT_EQ(m.page(), WalletModel::Page{Kind::home});
         }},
    };
    // Each case runs on its own Harness; SCOPED_TRACE names the case in any failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        // The reply is queued before the model exists, so whatever the call sends is answered with
        // it.
        h.signer.reply(c.answer);
        auto& m = h.model();
        m.setStatus(c.before);
        c.setup(m);
        // Set after setup, so a step that clears the error during setup cannot hide whether the
        // operation itself changed it.
        m.setErrorMessage(earlier);

        c.start(m);
        // busy is read before drain, so it shows what the call does at once rather than after the
        // Signer answers.
        EXPECT_EQ(m.busy(), c.setsBusy);
        h.drain();

        // Whatever happened, busy must be cleared by the end.
        EXPECT_FALSE(m.busy());
        EXPECT_EQ(h.sentKinds(), c.sent);
        EXPECT_EQ(m.errorMessage(), c.error);
        EXPECT_EQ(m.status(), c.after);
        EXPECT_EQ(m.toast(), c.toast);
        c.alsoCheck(m, h.signer.requests());
    }
}

TEST_F(WalletOperationsTest, ApplyStatusRefreshesOnlyWhenTheWalletOpens)
{
    // A status change and what it must cause: how many refreshes and whether the wallet's state is
    // thrown away.
    struct Case {
        const char* name;
        SignerStatus from;
        SignerStatus to;
        int refreshes;
        bool walletGone;
    };
    const SignerStatus otherAddresses{false, "password", "0xbbb"};
    // A refresh happens only on the way into an unlocked state, from locked or from no wallet; a
    // change of address while unlocked does not count.
    const Case cases[] = {
        {"locked to unlocked", lockedWallet, unlockedWallet, 1, false},
        {"no wallet to an unlocked wallet", noWallet, unlockedWallet, 1, false},
        {"unlocked to unlocked", unlockedWallet, otherAddresses, 0, false},
        {"locked to locked", lockedWallet, lockedWallet, 0, false},
        {"unlocked to locked", unlockedWallet, lockedWallet, 0, false},
        {"a wallet to none", unlockedWallet, noWallet, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        auto& m = h.model();
        m.setStatus(c.from);
        // Stack, balances and prices are filled so the test can see which of them a vanished
        // wallet clears.
        m.setStack({Kind::settings});
        m.setBalances({{"tarvel:usdt", *Decimal::parse("5")}});
        m.setPrices({{"usdt", *Decimal::parse("1")}});

        m.applyStatus(c.to);
        // Lets work the model queued while applying the status run before the checks.
        QCoreApplication::processEvents();

        EXPECT_EQ(m.status(), c.to);
        EXPECT_EQ(m.refreshes, c.refreshes);
        // Only the move to no wallet drops the chain client, empties the stack and balances;
        // prices stay in every case.
        EXPECT_EQ(m.drops, c.walletGone ? 1 : 0);
        EXPECT_EQ(m.stack().empty(), c.walletGone);
        EXPECT_EQ(m.balances().empty(), c.walletGone);
        EXPECT_EQ(m.prices().size(), 1u);
    }
}

TEST_F(WalletOperationsTest, StatusTimerIsSilentWhileLockedAndAppliesOnlyTheSignersOwnLock)
{
    // The sequence below makes three status requests in all: one per tick while unlocked, none
    // while locked.
    auto& m = model();
    m.setStatus(lockedWallet);
    m.startStatusTimer();
    // Two intervals pass while locked, and no status request is sent.
    timers->advance(WalletModel::statusInterval * 2);
    drain();
    EXPECT_TRUE(sentKinds().empty());

    m.setStatus(unlockedWallet);
    m.setErrorMessage(earlier);
    // An unlocked answer with a different address; the timer applies only a lock, so the model's
    // status stays as set.
    signer.reply(okStatus(SignerStatus(false, "password", "0xbbb")));
    timers->advance(WalletModel::statusInterval);
    drain();
    EXPECT_EQ(sentKinds(), std::vector<std::string>{"status"});
    EXPECT_EQ(m.status(), unlockedWallet); // an unlocked answer changes nothing

    // A refused read while unlocked changes nothing the user sees, so the error text stays
    // earlier.
    signer.reply(refused("The Signer is busy."));
    timers->advance(WalletModel::statusInterval);
    drain();
    EXPECT_EQ(m.errorMessage(), earlier); // errors stay silent

    // A locked answer is applied, which the next check confirms.
    signer.reply(okStatus(lockedWallet));
    timers->advance(WalletModel::statusInterval);
    drain();
    EXPECT_EQ(m.status(), lockedWallet);
    // Now locked, the next tick sends nothing, so three requests in all: unlocked tick, refused
    // tick, locking tick.
    timers->advance(WalletModel::statusInterval);
    drain();
    EXPECT_EQ(sentKinds().size(), 3u);
}

// Every road by which a locked status arrives drops the revealed words and leaves their page, as
// closing the panel does: after the next unlock they are not shown again.
TEST(WalletOperations, ALockedStatusDropsTheRevealedWordsAndLeavesTheirPage)
{
    // Each row is one way a status reaches the model and whether the revealed words must be gone
    // afterwards.
    struct Case {
        const char* name;
        std::function<void(Harness&)> road;
        SignerStatus answer;
        bool dropped;
    };
    // Starts the status timer and moves the manual clock one interval so a single status read goes
    // out.
    const auto statusTimer = [](Harness& h) {
        h.model().startStatusTimer();
        h.timers->advance(WalletModel::statusInterval);
    };
    const Case cases[] = {
        {"the Signer's own timer, seen by the status timer", statusTimer, lockedWallet, true},
        {"a status read as the panel opens", [](Harness& h) { h.model().pollStatus(); }, lockedWallet, true},
        {"locking", [](Harness& h) { h.model().lock(); }, lockedWallet, true},
        {"an unlocked answer", statusTimer, unlockedWallet, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        auto& m = h.model();
        m.setStatus(unlockedWallet);
        // The phrase page is on top of settings with words revealed, the state a lock must tear
        // down.
        m.setStack({Kind::settings, Kind::phrase});
        m.setRevealed(std::vector<SecureString>{SecureString("zoo")});
        h.signer.reply(okStatus(c.answer));

        c.road(h);
        h.drain();

        EXPECT_EQ(m.status(), c.answer);
        EXPECT_EQ(m.revealed().has_value(), !c.dropped);
        const WalletModel::Stack left{Kind::settings};
        const WalletModel::Stack kept{Kind::settings, Kind::phrase};
        // A drop pops only the phrase page, leaving settings; an unlocked answer keeps both pages.
        EXPECT_EQ(m.stack(), c.dropped ? left : kept);
    }
}

// A status read that finds no Signer (nothing answers, and none could be started) shows the wallet
// as a start without a Signer does: locked, the Signer never heard from, its sentence shown. The
// status timer notices it by itself; a read as the panel opens does too. A Signer that answers
// again is heard at the next read.
TEST(WalletOperations, AStatusReadThatFindsNoSignerShowsItUnreached)
{
    // The same timer road as above, one tick, one read.
    const auto statusTimer = [](Harness& h) {
        h.model().startStatusTimer();
        h.timers->advance(WalletModel::statusInterval);
    };
    const auto panelOpens = [](Harness& h) { h.model().pollStatus(); };
    // Runs the same checks for the timer tick and for a read when the panel opens.
    for (const auto& road : {std::function<void(Harness&)>(statusTimer), std::function<void(Harness&)>(panelOpens)}) {
        Harness h;
        auto& m = h.model();
        m.setStatus(unlockedWallet);
        m.setStack({Kind::settings, Kind::phrase});
        m.setRevealed(std::vector<SecureString>{SecureString("zoo")});
        // Stops the fake Signer so the read finds nothing to answer it.
        h.signer.stop();

        road(h);
        h.drain();

        EXPECT_FALSE(m.signerAnswered());
        // The model marks the wallet locked but keeps its address, so the user still sees the same
        // wallet.
        EXPECT_TRUE(m.status().locked);
        EXPECT_EQ(m.status().evm, unlockedWallet.evm) << "the wallet is still this one";
        EXPECT_EQ(m.errorMessage(), QStringLiteral("The Signer isn't running."));
        EXPECT_EQ(m.revealed(), std::nullopt);
        EXPECT_EQ(m.stack(), WalletModel::Stack{Kind::settings});
        // The failed read goes through the lock path, so read access is forgotten exactly once.
        EXPECT_EQ(m.forgets, 1) << "the read pass goes as with a lock";

        // With the Signer back, the next read is heard: the status is applied and the error
        // cleared.
        h.signer.start();
        h.signer.reply(okStatus(lockedWallet));
        m.pollStatus();
        h.drain();
        EXPECT_TRUE(m.signerAnswered());
        EXPECT_EQ(m.status(), lockedWallet);
        EXPECT_EQ(m.errorMessage(), std::nullopt);
    }
}

TEST_F(WalletOperationsTest, OpeningThePanelReadsTheStatusThenRefreshesOnOneTimer)
{
    signer.reply(okStatus(unlockedWallet));
    auto& m = model();
    m.setStatus(unlockedWallet);

    // Showing the panel reads the status once, marks the model loaded and, the wallet being
    // unlocked, refreshes once.
    m.panelVisible(true);
    drain();
    EXPECT_EQ(sentKinds(), std::vector<std::string>{"status"});
    EXPECT_TRUE(m.loaded());
    EXPECT_EQ(m.refreshes, 1);

    // A second show reads the status again and refreshes again, making two status requests in all.
    m.panelVisible(true);
    drain();
    EXPECT_EQ(m.refreshes, 2);
    // One refresh interval adds one refresh, so showing twice left a single refresh timer running.
    timers->advance(WalletModel::refreshInterval);
    EXPECT_EQ(m.refreshes, 3); // one timer, not two
    EXPECT_EQ(sentKinds().size(), 2u); // the timer reads no status

    // Once hidden, three intervals add no refresh: the timer stops with the panel.
    m.panelVisible(false);
    timers->advance(WalletModel::refreshInterval * 3);
    EXPECT_EQ(m.refreshes, 3);
}

TEST_F(WalletOperationsTest, ClosingThePanelDropsSecretsAndLeavesThePhrasePage)
{
    auto& m = model();
    m.setStatus(openWallet);
    // The phrase check leaves pending words; together with the revealed words this gives two
    // secrets for the close to drop.
    m.checkPhrase(QString::fromUtf8(validPhrase));
    m.setStack({Kind::settings, Kind::phrase});
    m.setRevealed(std::vector<SecureString>{SecureString("zoo")});

    // Hiding the panel drops both secrets and pops the phrase page, with no Signer reply needed.
    m.panelVisible(false);

    EXPECT_EQ(m.revealed(), std::nullopt);
    EXPECT_EQ(m.pendingWords(), std::nullopt);
    EXPECT_EQ(m.stack(), WalletModel::Stack{Kind::settings});
}

TEST_F(WalletOperationsTest, LeavingTheImportStepsWipesTheCheckedWords)
{
    auto& m = model();
    m.checkPhrase(QString::fromUtf8(validPhrase));
    // A phrase that passes moves onboarding on to the password step and holds its words.
    ASSERT_EQ(m.onboard(), Onboard::importPassword);
    ASSERT_TRUE(m.pendingWords().has_value());

    // Any step other than the import password step wipes the pending words.
    m.setOnboard(Onboard::welcome);
    EXPECT_EQ(m.pendingWords(), std::nullopt);
}

TEST_F(WalletOperationsTest, ANotRunningSignerStillEndsTheFirstRead)
{
    signer.stop();
    auto& m = model();
    // With the Signer stopped, the read fails but still marks the model loaded, so the first read
    // ends with the Signer's sentence shown.
    m.pollStatus();
    drain();
    EXPECT_EQ(m.errorMessage(), QStringLiteral("The Signer isn't running."));
    EXPECT_TRUE(m.loaded());
    // Nothing is known of the wallet yet: a failed read is no answer.
    EXPECT_FALSE(m.signerAnswered());

    // A successful read later sets signerAnswered, applies the status and clears the sentence.
    signer.start();
    signer.reply(okStatus(noWallet));
    m.pollStatus();
    drain();
    EXPECT_TRUE(m.signerAnswered());
    EXPECT_EQ(m.status(), noWallet);
    EXPECT_EQ(m.errorMessage(), std::nullopt);
}

TEST_F(WalletOperationsTest, AFailedLockStillForgetsTheAccount)
{
    signer.stop();
    auto& m = model();
    m.setStatus(unlockedWallet);
    // The lock request fails, yet the model still forgets read access and leaves busy cleared.
    m.lock();
    drain();
    EXPECT_EQ(m.errorMessage(), QStringLiteral("The Signer isn't running."));
    EXPECT_EQ(m.forgets, 1);
    EXPECT_FALSE(m.busy());
}

TEST_F(WalletOperationsTest, ANewerPromptCancelsTheOlderAndTheAnswerGoesToTheNewer)
{
    // One queued reply with words; only the second operation reaches the Signer, so that is the
    // one that gets it.
    signer.reply(okWords(unlockedWallet));
    auto& m = model();
    m.setStatus(lockedWallet);
    m.setErrorMessage(earlier);

    // Unlock with no password on a password wallet opens a prompt with its reason and brings up
    // the panel once.
    m.unlock();
    ASSERT_TRUE(promptOpen());
    EXPECT_EQ(m.passwordAsk(), QStringLiteral("unlock Tarvel"));
    EXPECT_EQ(panelShown, 1);

    // A second operation that needs a password ends the pending unlock and takes over the prompt
    // with its own reason.
    m.revealPhrase();
    ASSERT_TRUE(testing::processEventsUntil([&] { return !m.busy(); })); // the unlock ended
    EXPECT_EQ(m.passwordAsk(), QStringLiteral("show your recovery phrase"));
    // The cancelled unlock ends quietly: the earlier error text stays.
    EXPECT_EQ(m.errorMessage(), earlier);

    // The answer goes to the reveal; the unlock never reached the Signer, so the only request is
    // revealPhrase.
    m.answerPassword(SecureString("hunter2"));
    drain();
    EXPECT_EQ(sentKinds(), std::vector<std::string>{"revealPhrase"});
    EXPECT_EQ(signer.requests().at(0).at("password"), "hunter2");
    EXPECT_TRUE(m.revealed().has_value());
    EXPECT_EQ(m.passwordAsk(), std::nullopt);
}

TEST_F(WalletOperationsTest, ADismissedEmptyOrClosedPromptCancelsQuietly)
{
    struct Case {
        const char* name;
        std::function<void(CountingModel&)> dismiss;
    };
    // Three ways to leave a password prompt: no answer, an empty answer, or hiding the panel.
    const Case cases[] = {
        {"no answer", [](CountingModel& m) { m.answerPassword(std::nullopt); }},
        {"an empty answer", [](CountingModel& m) { m.answerPassword(SecureString("")); }},
        {"the panel closes", [](CountingModel& m) { m.panelVisible(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        auto& m = h.model();
        m.setStatus(unlockedWallet);
        m.setErrorMessage(earlier);
        // Removing an unlocked password wallet asks for its password first, so the prompt is open
        // before dismissal.
        m.removeWallet();
        ASSERT_TRUE(h.promptOpen());

        c.dismiss(m);
        h.drain();

        // Dismissal ends the operation without a request, an error or a status change.
        EXPECT_FALSE(m.busy());
        EXPECT_EQ(m.passwordAsk(), std::nullopt);
        EXPECT_EQ(m.errorMessage(), earlier);
        EXPECT_TRUE(h.sentKinds().empty());
        EXPECT_EQ(m.status(), unlockedWallet);
    }
}

TEST_F(WalletOperationsTest, APasskeyWalletProvesWithItsOwnPasskey)
{
    signer.reply(okWords(unlockedWallet));
    auto& m = model();
    // The eighth argument is the wallet's credential, which the model must ask the passkey service
    // for by name.
    m.setStatus(SignerStatus(false, "passkey", "0xaaa", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "cred-1"));

    m.revealPhrase();
    // The reveal waits on the passkey ceremony, so nothing reaches the Signer until the test
    // finishes it.
    ASSERT_TRUE(testing::processEventsUntil([&] { return passkeys->pending != nullptr; }));
    EXPECT_EQ(passkeys->calls, std::vector<std::string>{"signIn cred-1"});
    // The ceremony's PRF bytes and credential go to the Signer; the bytes are sent as text in the
    // prf field.
    passkeys->finish("cred-1", SecureBytes{1, 2, 3});
    drain();

    const auto sent = signer.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].at("prf"), "AQID");
    EXPECT_EQ(sent[0].at("credential"), "cred-1");
    // A passkey proof replaces the password, so no password field is sent.
    EXPECT_FALSE(sent[0].contains("password"));
}

TEST(WalletOperations, PasskeyOperations)
{
    // Create or sign in with a passkey: whether the service exists, how the ceremony ends, and the
    // expected request, error and toast.
    struct Case {
        const char* name;
        bool withPasskeys;
        bool create;
        std::function<void(FakePasskeys&)> ceremony;
        std::vector<std::string> sent;
        std::optional<QString> error;
        std::optional<QString> toast;
    };
    const Case cases[] = {
        {"a new passkey wallet", true, true, [](FakePasskeys& p) { p.finish("cred-9", SecureBytes{0xfb, 0xff}); },
         {"passkey"}, std::nullopt, QStringLiteral("Wallet created with your passkey")},
        {"signing in with a passkey", true, false, [](FakePasskeys& p) { p.finish("cred-9", SecureBytes{0xfb, 0xff}); },
         {"passkey"}, std::nullopt, QStringLiteral("Signed in with your passkey")},
        {"a dismissed passkey sheet", true, false, [](FakePasskeys& p) { p.fail("Cancelled."); }, {}, earlier,
         std::nullopt},
        {"a failed ceremony", true, true, [](FakePasskeys& p) { p.fail("No passkey was made."); }, {},
         QStringLiteral("No passkey was made."), std::nullopt},
        {"no passkeys on this computer", false, true, nullptr, {},
         QStringLiteral("No security key was found. Plug one in, then try again."), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.withPasskeys = c.withPasskeys;
        // Any request that goes out is answered with an unlocked passkey wallet.
        h.signer.reply(okStatus(SignerStatus(false, "passkey", "0xaaa")));
        auto& m = h.model();
        m.setErrorMessage(earlier);

        c.create ? m.createWithPasskey() : m.signInWithPasskey();
        // busy is set while the ceremony waits, except when there is no service and the operation
        // ends at once.
        EXPECT_TRUE(m.busy() || !c.withPasskeys);
        // The row without a service has no ceremony to end.
        if (c.ceremony)
            c.ceremony(*h.passkeys);
        h.drain();

        EXPECT_FALSE(m.busy());
        EXPECT_EQ(h.sentKinds(), c.sent);
        EXPECT_EQ(m.errorMessage(), c.error);
        EXPECT_EQ(m.toast(), c.toast);
        if (!c.sent.empty()) {
            // Both PRF bytes travel as text in the prf field, next to the credential the ceremony
            // returned.
            EXPECT_EQ(h.signer.requests().at(0).at("prf"), "+/8=");
            EXPECT_EQ(h.signer.requests().at(0).at("credential"), "cred-9");
        }
    }
}

// A wallet road on a security key that verifies by PIN: the card's question with what it is for,
// then the touch; its sentence after a wrong PIN. Only the key's PRF output reaches the Signer.
TEST(WalletOperations, EveryPasskeyRoadAsksAPINKeyForItsPIN)
{
    using Step = WalletModel::KeyAsk::Step;
    // An unlocked passkey wallet with a credential; the locked copy below differs only in the lock
    // flag.
    const SignerStatus passkeyWallet(false, "passkey", "0xaaa", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                     "-_8");
    SignerStatus lockedPasskeyWallet = passkeyWallet;
    lockedPasskeyWallet.locked = true;
    struct Case {
        const char* name;
        SignerStatus before;
        std::function<void(CountingModel&)> start;
        const char* reason;
        std::string sent;
    };
    // Each operation that needs the key, with the reason shown on the PIN card and the request
    // kind it ends in.
    const Case cases[] = {
        {"create", noWallet, [](CountingModel& m) { m.createWithPasskey(); }, "create a wallet with your passkey",
         "passkey"},
        {"sign in", noWallet, [](CountingModel& m) { m.signInWithPasskey(); }, "sign in with your passkey", "passkey"},
        {"unlock", lockedPasskeyWallet, [](CountingModel& m) { m.unlock(); }, "unlock Tarvel", "unlock"},
        {"show the phrase", passkeyWallet, [](CountingModel& m) { m.revealPhrase(); }, "show your recovery phrase",
         "revealPhrase"},
        {"remove", passkeyWallet, [](CountingModel& m) { m.removeWallet(); }, "remove this wallet from this computer",
         "erase"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        auto key = std::make_shared<testing::FakeAuthenticator>();
        // The fake key accepts only this PIN; any other is refused with a wrong-PIN sentence.
        key->verifyByPIN("2468");
        // The real ceremony code runs on the fake key, so the PIN card and touch steps come from
        // the model.
        h.ceremonies = std::make_shared<Passkeys>(key);
        h.signer.reply(okWords(passkeyWallet));
        auto& m = h.model();
        m.setStatus(c.before);

        c.start(m);
        ASSERT_TRUE(testing::processEventsUntil([&] { return m.keyAsk().has_value(); }));
        // The first question is the PIN step with the operation's reason and no problem yet.
        EXPECT_EQ(m.keyAsk(), (WalletModel::KeyAsk{Step::pin, c.reason, std::nullopt}));
        EXPECT_GE(h.panelShown, 1) << "the question brings the panel up";

        // A wrong PIN keeps the card on the PIN step, now carrying the key's sentence.
        m.answerPIN(SecureString("1357"));
        ASSERT_TRUE(testing::processEventsUntil([&] { return m.keyAsk() && m.keyAsk()->problem; }));
        EXPECT_EQ(m.keyAsk(), (WalletModel::KeyAsk{Step::pin, c.reason, QStringLiteral("Wrong PIN. 7 tries left.")}));

        // Holds the key at the touch, so the touch step can be checked before it completes.
        key->hold();
        m.answerPIN(SecureString("2468"));
        // The switch to the touch step happens within answerPIN, before any events run.
        EXPECT_EQ(m.keyAsk(), (WalletModel::KeyAsk{Step::touch, c.reason, std::nullopt}));
        ASSERT_TRUE(testing::processEventsUntil([&] { return key->waiting() == 1; }));
        // Releasing the touch lets the ceremony finish and the operation send its request.
        key->release();
        ASSERT_TRUE(testing::processEventsUntil([&] { return !h.signer.requests().empty(); }));
        h.drain();

        EXPECT_EQ(m.keyAsk(), std::nullopt);
        EXPECT_EQ(m.errorMessage(), std::nullopt);
        EXPECT_FALSE(m.busy());
        ASSERT_EQ(h.sentKinds(), std::vector<std::string>{c.sent});
        const json request = h.signer.requests().at(0);
        EXPECT_TRUE(request.contains("prf"));
        // The PIN was used only with the key, as the last assertion shows, and never appears in
        // the Signer request.
        EXPECT_EQ(request.dump().find("2468"), std::string::npos) << "the PIN went to the Signer";
        EXPECT_EQ(key->assertions.back().pin, SecureString("2468"));
    }
}

// What a key no longer allows ends the road on the panel with its own sentence, the card gone and
// nothing sent to the Signer.
TEST(WalletOperations, AKeyThatCantTakeAPINEndsTheRoadWithWhy)
{
    using V = testing::FakeAuthenticator::Verification;
    const SignerStatus lockedPasskeyWallet(true, "passkey", "0xaaa", std::nullopt, std::nullopt, std::nullopt,
                                           std::nullopt, "-_8");
    struct Case {
        const char* name;
        V verification;
        int tries;
        std::vector<const char*> typed;
        const char* says;
    };
    // Blocked means no tries left and nothing typed; three wrong PINs start from eight tries; a
    // key with no PIN set is refused without asking.
    const Case cases[] = {
        {"blocked", V::pin, 0, {}, "PIN is blocked after too many wrong tries"},
        {"three wrong in a row", V::pin, 8, {"1111", "2222", "3333"}, "Unplug the security key and plug it in again"},
        {"no PIN set", V::pinNotSet, 8, {}, "fido2-token -S"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        auto key = std::make_shared<testing::FakeAuthenticator>();
        key->verification = c.verification;
        key->triesLeft = c.tries;
        h.ceremonies = std::make_shared<Passkeys>(key);
        auto& m = h.model();
        m.setStatus(lockedPasskeyWallet);

        m.unlock();
        // Each PIN is typed once the card asks for it, after the previous one's sentence.
        std::optional<QString> asked;
        // The first PIN is typed while the card shows no problem; each later one after the
        // previous sentence. With eight tries, i=1 expects "7 tries left" and i=2 "6 tries left".
        for (size_t i = 0; i < c.typed.size(); ++i) {
            if (i > 0)
                asked = QStringLiteral("Wrong PIN. %1 tries left.").arg(c.tries - int(i));
            ASSERT_TRUE(testing::processEventsUntil([&] { return m.keyAsk() && m.keyAsk()->problem == asked; }));
            m.answerPIN(SecureString(c.typed[i]));
        }
        ASSERT_TRUE(testing::processEventsUntil([&] { return m.errorMessage().has_value(); }));

        // The error only has to contain the row's text, so the model may add wording around it.
        EXPECT_NE(m.errorMessage()->indexOf(QLatin1String(c.says)), -1) << m.errorMessage()->toStdString();
        EXPECT_EQ(m.keyAsk(), std::nullopt);
        EXPECT_FALSE(m.busy());
        EXPECT_TRUE(h.signer.requests().empty());
    }
}

// Closing the panel ends the ceremony where it waits, for the PIN or for the touch, and the key
// stops waiting; the operation ends quietly and nothing reaches the Signer.
TEST(WalletOperations, ClosingThePanelCancelsTheSecurityKey)
{
    struct Case {
        const char* name;
        bool byPIN;
        std::optional<std::string> typed;
    };
    // Closing while the PIN card is shown, after the PIN while the key waits for a touch, and on a
    // key without a PIN while it waits for a touch.
    const Case cases[] = {
        {"the PIN card", true, std::nullopt},
        {"a PIN key waiting for the touch", true, "2468"},
        {"a fingerprint key waiting for the touch", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        auto key = std::make_shared<testing::FakeAuthenticator>();
        if (c.byPIN)
            key->verifyByPIN("2468");
        // Held keys never complete the touch, so the ceremony is still waiting when the panel
        // closes.
        key->hold();
        h.ceremonies = std::make_shared<Passkeys>(key);
        auto& m = h.model();
        m.setStatus(SignerStatus(true, "passkey", "0xaaa"));
        m.setErrorMessage(earlier);

        m.unlock();
        if (c.byPIN) {
            ASSERT_TRUE(testing::processEventsUntil([&] { return m.keyAsk().has_value(); }));
            if (c.typed)
                m.answerPIN(SecureString(*c.typed));
        }
        // Cases past the PIN card wait until the key is actually waiting for a touch before
        // closing.
        if (!c.byPIN || c.typed) {
            ASSERT_TRUE(testing::processEventsUntil([&] { return key->waiting() == 1; }));
        }

        // Hiding the panel clears the card at once; the operation itself ends later, which the
        // next wait covers.
        m.panelVisible(false);
        EXPECT_EQ(m.keyAsk(), std::nullopt);
        ASSERT_TRUE(testing::processEventsUntil([&] { return !m.busy(); }));
        h.drain();
        // The key stops waiting, the error stays earlier, nothing is sent, and the wallet stays
        // locked.
        EXPECT_EQ(key->waiting(), 0u);
        EXPECT_EQ(m.errorMessage(), earlier);
        EXPECT_TRUE(h.sentKinds().empty());
        EXPECT_TRUE(m.status().locked);
    }
}

TEST(WalletOperations, PhraseWordsAndThePhraseCheck)
{
    // Splitting treats spaces, commas and newlines alike and keeps each word's case.
    EXPECT_EQ(phraseWords(QStringLiteral("Abandon, ability\nable")),
              (std::vector<QString>{"Abandon", "ability", "able"}));
    // Only separators leaves no words.
    EXPECT_TRUE(phraseWords(QStringLiteral(" ,, \t,\n")).empty());

    struct Case {
        const char* name;
        QString text;
        std::optional<QString> error;
        Onboard step;
    };
    const Case cases[] = {
        {"a valid phrase in capitals and commas", QString::fromUtf8(validPhrase).toUpper().replace(' ', ", "),
         std::nullopt, Onboard::importPassword},
        {"too few words", QStringLiteral("abandon abandon"), QStringLiteral("Use a 12- or 24-word recovery phrase."),
         Onboard::restore},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        auto& m = h.model();
        m.setOnboard(Onboard::restore);
        m.setErrorMessage(earlier);
        m.checkPhrase(c.text);
        EXPECT_EQ(m.errorMessage(), c.error);
        EXPECT_EQ(m.onboard(), c.step);
        // Words are held exactly when the check shows no error.
        EXPECT_EQ(m.pendingWords().has_value(), !c.error);
    }
}

} // namespace
} // namespace tarvel
