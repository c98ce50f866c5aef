/*
 * Drives the security screens as a user would, with QTest key presses and clicks, and checks what
 * they send, what they clear and what they paint. Most tests run a model on FakeSigner, which
 * answers each request with a reply set in advance (or holds it) and keeps every request for
 * inspection. The FirstRun and passkey runs go through the full panel against a Signer process,
 * and FakeAuthenticator plays the security key. Harness owns the model and its services, and drain
 * waits out the worker pool before a test reads results.
 */
#include "TARVEL/Screens/Account/PhraseView.hpp"
#include "TARVEL/Screens/Account/SettingsView.hpp"
#include "TARVEL/Screens/Security/BackupView.hpp"
#include "TARVEL/Screens/Security/KeyPrompt.hpp"
#include "TARVEL/Screens/Security/LockedView.hpp"
#include "TARVEL/Screens/Security/OnboardViews.hpp"
#include "TARVEL/Screens/Security/PasswordPrompt.hpp"

#include "TARVEL/Chain/support/FakeSigner.hpp"
#include "TARVEL/Model/Passkeys.hpp"
#include "TARVEL/Model/support/FakeAuthenticator.hpp"
#include "TARVEL/Model/support/ModelTestSupport.hpp"
#include "TARVEL/Kit/Buttons.hpp"
#include "TARVEL/Kit/Pictures.hpp"
#include "TARVEL/Kit/Texts.hpp"
#include "TARVEL/Panel/support/PaintedText.hpp"
#include "TARVEL/Kit/support/KitTestSupport.hpp"
#include "Signer/support/SignerProcess.hpp"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QThreadPool>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvel {
namespace {

using nlohmann::json;
using Onboard = WalletModel::Onboard;

// A status with no kind and no address, used as the answer that no wallet exists yet.
const SignerStatus noWallet{/*locked=*/true};
const SignerStatus lockedWallet{true, "password", "0xe040e1d77e997edd97cb5aa9e009275f7a618d10"};
const SignerStatus unlockedWallet{false, "password", "0xe040e1d77e997edd97cb5aa9e009275f7a618d10"};
// Eleven "abandon" and "about": the phrase the restore tests expect to pass the checksum. The
// Signer derives knownEVM from it, as the restore run checks at its end.
const char* const knownPhrase =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
const std::string knownEVM = "0xe040e1d77e997edd97cb5aa9e009275f7a618d10";

// The reply envelope the model parses: a version, the ok flag and the status as JSON.
std::string okStatus(const SignerStatus& status)
{
    return json{{"v", 1}, {"ok", true}, {"status", status.toJSON()}}.dump();
}

// Adds twelve words, so the same reply serves a new wallet's backup and a revealed phrase.
std::string okWords(const SignerStatus& status)
{
    return json{{"v", 1}, {"ok", true}, {"status", status.toJSON()}, {"words", std::vector<std::string>(12, "zoo")}}.dump();
}

// A refusal reply whose sentence the tests then expect to see on screen.
std::string refused(const char* sentence) { return json{{"v", 1}, {"ok", false}, {"error", sentence}}.dump(); }

// Makes the protected setters public, so tests can put the model in a state without a Signer round
// trip.
class ScreenModel : public WalletModel {
public:
    using WalletModel::WalletModel;
    using WalletModel::setBackupWords;
    using WalletModel::setLoaded;
    using WalletModel::setStatus;
};

// A model on a Signer at `endpoint`, with a clock moved by hand, and the passkey ceremonies on
// `key` when there is one.
class Harness {
public:
    // widgetApp runs first, so a QApplication exists before any widget or model. Without a key,
    // the model has no passkey ceremonies, and a passkey action then ends in the model's "No
    // security key was found" sentence.
    explicit Harness(Ipc::Endpoint endpoint, std::shared_ptr<Fido::Authenticator> key = nullptr)
    {
        testing::widgetApp();
        WalletServices services{files.settings(), timers, [](const QUrl&) {}};
        services.signer = std::make_shared<SignerClient>(std::move(endpoint));
        if (key)
            services.passkeys = std::make_shared<Passkeys>(std::move(key));
        model = std::make_unique<ScreenModel>(std::move(services));
    }

    // Lets every Signer call in flight end; the event loop runs meanwhile, as a call may need
    // the GUI thread for its proof.
    void drain() const
    {
        ASSERT_TRUE(testing::processEventsUntil([] { return Async::workers().activeThreadCount() == 0; }));
        // Delivers the results the workers posted back to the GUI thread, so the model has applied
        // them before the test reads it.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // Declared before the model, so the settings and timers outlive it when the harness is
    // destroyed.
    testing::TempSettings files;
    std::shared_ptr<testing::ManualTimers> timers = std::make_shared<testing::ManualTimers>();
    std::unique_ptr<ScreenModel> model;
};

// A harness on the stand-in that answers with canned replies.
class FakeHarness : public testing::FakeSigner, public Harness {
public:
    // FakeSigner is the first base, so it is constructed before Harness and endpoint() is ready
    // when the model's client is built.
    explicit FakeHarness(std::shared_ptr<Fido::Authenticator> key = nullptr) : Harness(endpoint(), std::move(key)) {}

    // The kinds of every request received, in the order they arrived. at() throws if a request
    // carries no kind.
    std::vector<std::string> sentKinds() const
    {
        std::vector<std::string> kinds;
        for (const auto& request : requests())
            kinds.push_back(request.at("kind"));
        return kinds;
    }
};

// keyClicks sends one key event per character, so the fields' change handlers run after each one.
void typeInto(QWidget& widget, const QString& text) { QTest::keyClicks(&widget, text); }
void pressReturn(QWidget& widget) { QTest::keyClick(&widget, Qt::Key_Return); }

TEST(PasswordScreen, ShowsItsRulesAsTheUserTypes)
{
    FakeHarness h;
    SetPasswordView view(*h.model, false);
    view.show();
    typeInto(view.passwordField(), QStringLiteral("abc"));
    // The rules apply while typing, with no submit needed.
    EXPECT_EQ(view.errorLine().text(), QStringLiteral("Use at least 8 characters."));
    EXPECT_FALSE(view.submitButton().isEnabled());
    EXPECT_TRUE(view.strengthRow().isVisibleTo(&view));
    EXPECT_EQ(view.strengthText(), QStringLiteral("Weak"));

    typeInto(view.passwordField(), QStringLiteral("defgh"));
    typeInto(view.againField(), QStringLiteral("a"));
    EXPECT_EQ(view.errorLine().text(), QStringLiteral("The passwords don't match."));
    typeInto(view.againField(), QStringLiteral("bcdefgh"));
    EXPECT_EQ(view.errorLine().text(), std::nullopt);
    EXPECT_TRUE(view.submitButton().isEnabled());

    // A problem of the fields takes the place of the model's error while it lasts.
    h.model->setErrorMessage(QStringLiteral("That password is too short."));
    // The fields have no problem now, so the model's error shows. After the first field is emptied
    // it still shows, because empty fields give no sentence.
    EXPECT_EQ(view.errorLine().text(), QStringLiteral("That password is too short."));
    view.passwordField().setText(QString());
    EXPECT_FALSE(view.strengthRow().isVisibleTo(&view));
    EXPECT_EQ(view.errorLine().text(), QStringLiteral("That password is too short."));

    view.passwordField().setText(QStringLiteral("abcdefgh"));
    // Hiding the screen empties both fields, and nothing has been sent to the Signer at any point
    // in this test.
    view.hide();
    EXPECT_TRUE(view.passwordField().text().isEmpty());
    EXPECT_TRUE(view.againField().text().isEmpty());
    EXPECT_TRUE(h.sentKinds().empty());
}

TEST(PasswordScreen, ReturnSubmitsOnceAndEmptiesBothFields)
{
    struct Case {
        const char* name;
        bool importing;
        std::string reply;
        std::string sent;
    };
    const Case cases[] = {
        {"a new wallet", false, okWords(unlockedWallet), "createNew"},
        {"an imported phrase", true, okStatus(unlockedWallet), "createFromPhrase"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHarness h;
        h.reply(c.reply);
        // An import needs the model to hold a checked phrase before the password screen submits.
        if (c.importing)
            h.model->checkPhrase(QString::fromUtf8(knownPhrase));
        SetPasswordView view(*h.model, c.importing);
        view.show();
        EXPECT_EQ(view.submitButton().text(), c.importing ? "Import wallet" : "Create recovery phrase");

        typeInto(view.passwordField(), QStringLiteral("correct horse"));
        // Return in the first field only moves focus to the repeat.
        pressReturn(view.passwordField());
        EXPECT_EQ(view.focusWidget(), &view.againField());
        EXPECT_TRUE(h.sentKinds().empty());
        typeInto(view.againField(), QStringLiteral("correct horse"));
        // Both fields empty at once, before the reply is drained. The second Return then finds
        // nothing to submit, which is why exactly one request is expected below.
        pressReturn(view.againField());
        EXPECT_TRUE(view.passwordField().text().isEmpty());
        EXPECT_TRUE(view.againField().text().isEmpty());
        pressReturn(view.againField());
        h.drain();

        ASSERT_EQ(h.sentKinds(), std::vector<std::string>{c.sent});
        EXPECT_EQ(h.requests().at(0).at("password"), "correct horse");
        EXPECT_EQ(h.model->status(), unlockedWallet);
        // Only createNew's reply carries words, so only a new wallet leaves backup words.
        EXPECT_EQ(h.model->backupWords().has_value(), !c.importing);
    }
}

TEST(RestoreScreen, CountsWordsNamesUnknownOnesAndPastes)
{
    FakeHarness h;
    RestoreView view(*h.model);
    view.show();
    EXPECT_EQ(view.countText(), QStringLiteral("0 words"));
    EXPECT_FALSE(view.continueButton().isEnabled());

    typeInto(view.editor(), QStringLiteral("Abandon,ABILITY  tarvel"));
    // Return adds a line break, which counts as a separator, so the count stays at three words.
    pressReturn(view.editor());
    EXPECT_EQ(view.countText(), QStringLiteral("3 words"));
    EXPECT_EQ(view.unknownText(), QStringLiteral("· not a recovery word: tarvel"));

    // With an empty clipboard, Paste leaves the typed text as it was, line break included.
    QApplication::clipboard()->clear();
    view.pasteButton().click();
    EXPECT_EQ(view.editor().toPlainText(), QStringLiteral("Abandon,ABILITY  tarvel\n"));
    QApplication::clipboard()->setText(QString::fromUtf8(knownPhrase));
    view.pasteButton().click();
    // A paste replaces the box's text rather than adding to it.
    EXPECT_EQ(view.editor().toPlainText(), QString::fromUtf8(knownPhrase));
    EXPECT_EQ(view.countText(), QStringLiteral("12 words"));
    EXPECT_TRUE(view.continueButton().isEnabled());
    // Cleared so that no phrase stays on the system clipboard after the test.
    QApplication::clipboard()->clear();

    view.hide();
    EXPECT_TRUE(view.editor().toPlainText().isEmpty());
}

// A phrase the check refuses stays in the box, to be corrected rather than typed again, and its
// sentence goes as soon as the box changes; an accepted phrase, or leaving the step, empties it.
TEST(RestoreScreen, ARefusedPhraseStaysToBeCorrectedAndEverythingElseEmptiesTheBox)
{
    const QString abandon = QStringLiteral("abandon ");
    struct Case {
        const char* name;
        QString phrase;
        Onboard step;
        std::optional<QString> error;
    };
    // An upper-cased phrase is accepted, so the check ignores case. 15 words pass the screen's own
    // rule but are refused by the model. Twelve "abandon" are known words with a failing checksum.
    // None of these sends a request.
    const Case cases[] = {
        {"a valid phrase moves on to the password", QString::fromUtf8(knownPhrase).toUpper(), Onboard::importPassword,
         std::nullopt},
        {"15 known words are the model's to refuse", abandon.repeated(15), Onboard::restore,
         QStringLiteral("Use a 12- or 24-word recovery phrase.")},
        {"a wrong checksum is refused", abandon.repeated(12), Onboard::restore,
         QStringLiteral("That recovery phrase isn't valid. Check the words and their order.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHarness h;
        h.model->setOnboard(Onboard::restore);
        OnboardView onboard(*h.model);
        onboard.show();
        auto* view = qobject_cast<RestoreView*>(&onboard.current());
        ASSERT_NE(view, nullptr);
        view->editor().setPlainText(c.phrase);
        ASSERT_TRUE(view->continueButton().isEnabled());
        view->continueButton().click();
        EXPECT_EQ(h.model->onboard(), c.step);
        EXPECT_EQ(h.model->errorMessage(), c.error);
        EXPECT_TRUE(h.sentKinds().empty());
        if (!c.error) {
            EXPECT_NE(qobject_cast<SetPasswordView*>(&onboard.current()), nullptr);
            EXPECT_TRUE(view->editor().toPlainText().isEmpty()) << "the screen goes without the words";
            continue;
        }
        EXPECT_EQ(&onboard.current(), view);
        EXPECT_EQ(view->editor().toPlainText(), c.phrase) << "kept to be corrected";

        // Ctrl+End then Backspace removes the phrase's last character. Any edit drops the refusal.
        QTest::keyClick(&view->editor(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(&view->editor(), Qt::Key_Backspace);
        EXPECT_EQ(h.model->errorMessage(), std::nullopt) << "the refusal was about the words before";

        // Leaving the restore step empties the box even while a refusal is showing.
        h.model->setOnboard(Onboard::welcome);
        EXPECT_TRUE(view->editor().toPlainText().isEmpty()) << "leaving the step takes the words";
    }
}

TEST(WelcomeScreen, PhraseRoadsClearTheErrorAndStayOpenWhileBusy)
{
    FakeHarness h;
    // Replies are held, so the lock request stays in flight and the model stays busy.
    h.hold();
    OnboardView onboard(*h.model);
    onboard.show();
    auto* welcome = qobject_cast<WelcomeView*>(&onboard.current());
    ASSERT_NE(welcome, nullptr);
    // No passkey ceremonies on this machine: both passkey buttons are inactive.
    EXPECT_FALSE(welcome->createPasskeyButton().isEnabled());
    EXPECT_FALSE(welcome->signInButton().isEnabled());

    h.model->lock(); // anything that keeps the model busy
    ASSERT_TRUE(h.model->busy());
    h.model->setErrorMessage(QStringLiteral("The security key didn't finish. Try again."));
    // Moving between onboarding steps is allowed while busy, and it drops the error.
    EXPECT_TRUE(welcome->importPhraseButton().isEnabled());
    welcome->importPhraseButton().click();
    EXPECT_EQ(h.model->onboard(), Onboard::restore);
    EXPECT_EQ(h.model->errorMessage(), std::nullopt);
    EXPECT_NE(qobject_cast<RestoreView*>(&onboard.current()), nullptr);
    // The held request is answered only once it has reached the signer, and drain then lets the
    // call end before the harness is destroyed.
    ASSERT_TRUE(testing::processEventsUntil([&] { return !h.requests().empty(); }));
    ASSERT_TRUE(h.waitForHeld(1));
    h.answerHeld(0, okStatus(noWallet));
    h.drain();
}

TEST(BackupScreen, ContinueWaitsForTheCheckBox)
{
    FakeHarness h;
    std::vector<SecureString> words;
    for (const char* word : {"legal", "winner", "thank", "year", "wave", "sausage", "worth", "useful", "legal", "winner",
                             "thank", "yellow"})
        words.emplace_back(word);
    // Twelve words, read back from the grid at both ends to check their order.
    h.model->setBackupWords(words);
    BackupView view(*h.model);
    view.show();
    ASSERT_NE(view.grid(), nullptr);
    EXPECT_EQ(view.grid()->wordAt(0), QStringLiteral("legal"));
    EXPECT_EQ(view.grid()->wordAt(11), QStringLiteral("yellow"));
    EXPECT_FALSE(view.savedBox().isChecked());
    EXPECT_FALSE(view.continueButton().isEnabled());

    view.copyButton().click();
    // Copy joins the words with single spaces, and the toast announces when the clipboard clears.
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("legal winner thank year wave sausage worth useful legal winner thank yellow"));
    EXPECT_EQ(h.model->toast(), QStringLiteral("Copied · clears in 60 s"));
    QApplication::clipboard()->clear();

    view.savedBox().setChecked(true);
    EXPECT_TRUE(view.continueButton().isEnabled());
    // Hiding and showing again unticks the box, so Continue must be earned again each time the
    // screen appears.
    view.hide();
    view.show();
    EXPECT_FALSE(view.savedBox().isChecked());
    EXPECT_FALSE(view.continueButton().isEnabled());
    view.savedBox().click();
    view.continueButton().click();
    // Continue drops the words from the model.
    EXPECT_EQ(h.model->backupWords(), std::nullopt);
}

TEST(LockScreen, OffersTheWayToUnlockOfEachWalletKind)
{
    struct Case {
        std::optional<std::string> kind;
        const char* symbol;
        const char* button;
        bool field;
        // What Return on the screen with nothing typed leads to.
        std::vector<std::string> sent;
        std::optional<QString> error;
    };
    // This model has no passkey ceremonies: a passkey unlock ends before the Signer with the
    // model's sentence, which shows that the unlock ran.
    const Case cases[] = {
        {"password", "lock.fill", "Unlock", true, {}, std::nullopt},
        {"passkey", "person.badge.key.fill", "Unlock with passkey", false, {},
         QStringLiteral("No security key was found. Plug one in, then try again.")},
        {std::nullopt, "lock.fill", "Unlock", false, {"unlock"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind.value_or("other"));
        FakeHarness h;
        h.reply(okStatus(SignerStatus(true, c.kind, knownEVM)));
        h.model->setStatus(SignerStatus(true, c.kind, knownEVM));
        LockedView view(*h.model);
        view.show();
        EXPECT_EQ(view.findChild<SymbolView*>()->symbol(), c.symbol);
        EXPECT_EQ(view.unlockButton().text(), c.button);
        EXPECT_EQ(view.passwordField().isVisibleTo(&view), c.field);
        // With a field, Unlock waits for typing. Without one, it is ready at once.
        EXPECT_EQ(view.unlockButton().isEnabled(), !c.field);
        // The Return goes to the field when there is one, otherwise to the screen itself.
        pressReturn(c.field ? static_cast<QWidget&>(view.passwordField()) : view);
        h.drain();
        EXPECT_EQ(h.sentKinds(), c.sent);
        EXPECT_EQ(h.model->errorMessage(), c.error);
        if (!c.sent.empty()) {
            EXPECT_FALSE(h.requests().at(0).contains("password"));
        }
    }
}

TEST(LockScreen, TypedPasswordLeavesTheFieldAtOnce)
{
    FakeHarness h;
    h.reply(refused("That password isn't right."));
    h.model->setStatus(lockedWallet);
    LockedView view(*h.model);
    view.show();
    EXPECT_EQ(view.findChild<LineText*>(), nullptr);
    typeInto(view.passwordField(), QStringLiteral("hunter22"));
    EXPECT_TRUE(view.unlockButton().isEnabled());
    pressReturn(view.passwordField());
    // The field is emptied on Return, before the Signer's answer arrives, and the password goes
    // out in the unlock request.
    EXPECT_TRUE(view.passwordField().text().isEmpty());
    h.drain();
    ASSERT_EQ(h.sentKinds(), std::vector<std::string>{"unlock"});
    EXPECT_EQ(h.requests().at(0).at("password"), "hunter22");
    EXPECT_EQ(view.findChild<ErrorLine*>()->text(), QStringLiteral("That password isn't right."));

    // Half-typed text is also dropped when the screen hides.
    typeInto(view.passwordField(), QStringLiteral("half"));
    view.hide();
    EXPECT_TRUE(view.passwordField().text().isEmpty());
}

TEST(PasswordCard, EveryAnswerEndsTheQuestion)
{
    struct Case {
        const char* name;
        QString typed;
        std::function<void(PasswordPrompt&)> answer;
        bool approved;
    };
    const QString typed = QStringLiteral("hunter22");
    // Only Approve, or Return with text, sends the password. Return in an empty field, Escape,
    // Cancel and a click outside the card all end the question without a request.
    const Case cases[] = {
        {"Approve", typed, [](PasswordPrompt& p) { p.approveButton().click(); }, true},
        {"Return with a password", typed, [](PasswordPrompt& p) { pressReturn(p.passwordField()); }, true},
        {"Return in the empty field", {}, [](PasswordPrompt& p) { pressReturn(p.passwordField()); }, false},
        {"Escape", typed, [](PasswordPrompt& p) { QTest::keyClick(&p.passwordField(), Qt::Key_Escape); }, false},
        {"Cancel", typed, [](PasswordPrompt& p) { p.cancelButton().click(); }, false},
        {"a click beside the card", typed, [](PasswordPrompt& p) { QTest::mouseClick(&p, Qt::LeftButton, {}, QPoint(4, 4)); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHarness h;
        h.reply(okWords(unlockedWallet));
        h.model->setStatus(unlockedWallet);
        QWidget panel;
        panel.resize(420, 580);
        PasswordPrompt prompt(*h.model, &panel);
        panel.show();
        // The card stays hidden until the model asks for a password.
        EXPECT_FALSE(prompt.isVisible());

        h.model->revealPhrase();
        ASSERT_TRUE(testing::processEventsUntil([&] { return prompt.isVisible(); }));
        // The card's widget covers the whole panel, so (4, 4) lies outside the inner card and
        // counts as a click beside it.
        EXPECT_EQ(prompt.geometry(), panel.rect());
        const auto labels = prompt.findChildren<QLabel*>();
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                                [](const QLabel* label) { return label->text() == "To show your recovery phrase."; }));
        EXPECT_FALSE(prompt.approveButton().isEnabled());
        // A click on the card itself answers nothing.
        QTest::mouseClick(&prompt, Qt::LeftButton, {}, prompt.card().geometry().center());
        EXPECT_TRUE(prompt.isVisible());
        typeInto(prompt.passwordField(), c.typed);
        EXPECT_EQ(prompt.approveButton().isEnabled(), !c.typed.isEmpty());

        c.answer(prompt);
        // Whatever the answer, the card hides, the model's question ends and the field is emptied
        // before any reply is drained.
        EXPECT_FALSE(prompt.isVisible());
        EXPECT_EQ(h.model->passwordAsk(), std::nullopt);
        EXPECT_TRUE(prompt.passwordField().text().isEmpty());
        h.drain();
        EXPECT_EQ(h.model->errorMessage(), std::nullopt);
        if (c.approved) {
            ASSERT_EQ(h.sentKinds(), std::vector<std::string>{"revealPhrase"});
            EXPECT_EQ(h.requests().at(0).at("password"), "hunter22");
            // The okWords reply gives the model a revealed phrase.
            EXPECT_TRUE(h.model->revealed().has_value());
        } else {
            EXPECT_TRUE(h.sentKinds().empty());
            EXPECT_EQ(h.model->revealed(), std::nullopt);
        }
    }
}

// ==== What the user sees ====

// Every sentence the onboarding steps and the lock screen can show is on screen after the step
// came in with its transition, in the real panel with motion on.
TEST(ScreenSentences, EverySentenceIsOnScreenAfterItsStepCameIn)
{
    using Step = std::function<void(FakeHarness&, PanelView&)>;
    // A status with no lock and no kind means no wallet, and setLoaded lets the panel leave its
    // spinner for the onboarding step.
    const auto onboardAt = [](Onboard step) {
        return [step](FakeHarness& h, PanelView&) {
            h.model->setStatus(SignerStatus(false)); // the Signer answered: no wallet yet
            h.model->setLoaded(true);
            h.model->setOnboard(step);
        };
    };
    const auto lockedAs = [](std::optional<std::string> kind) {
        return [kind](FakeHarness& h, PanelView&) {
            h.model->setStatus(SignerStatus(true, kind, knownEVM));
            h.model->setLoaded(true);
        };
    };
    // dynamic_cast on a reference throws std::bad_cast if the shown page is another screen.
    const auto passwordScreen = [](PanelView& view) {
        return qobject_cast<SetPasswordView*>(&dynamic_cast<OnboardView&>(*view.shownPage()).current());
    };
    const auto restoreScreen = [](PanelView& view) {
        return qobject_cast<RestoreView*>(&dynamic_cast<OnboardView&>(*view.shownPage()).current());
    };
    const auto typePhrase = [restoreScreen](QString phrase) {
        return [restoreScreen, phrase](FakeHarness&, PanelView& view) {
            typeInto(restoreScreen(view)->editor(), phrase);
            restoreScreen(view)->continueButton().click();
        };
    };
    // Without submit, only the live rules of the fields produce the sentence.
    const auto typePasswords = [passwordScreen](QString pw, QString again, bool submit = false) {
        return [passwordScreen, pw, again, submit](FakeHarness&, PanelView& view) {
            typeInto(passwordScreen(view)->passwordField(), pw);
            typeInto(passwordScreen(view)->againField(), again);
            if (submit)
                passwordScreen(view)->submitButton().click();
        };
    };
    const auto unlockWith = [](QString password) {
        return [password](FakeHarness&, PanelView& view) {
            auto& locked = dynamic_cast<LockedView&>(*view.shownPage());
            typeInto(locked.passwordField(), password);
            pressReturn(locked.passwordField());
        };
    };
    struct Case {
        const char* name;
        Step reach;
        Step act;
        const char* refusal; // the stand-in Signer's answer to every request
        const char* sentence;
    };
    // Cases with no refusal get their sentence from the fields or the model. The others get it
    // from the signer's refusal, passed through unchanged.
    const Case cases[] = {
        {"welcome, a passkey for something else", onboardAt(Onboard::welcome),
         [](FakeHarness& h, PanelView&) {
             h.model->setErrorMessage(QStringLiteral(
                 "That passkey only locks a recovery phrase in a browser. Pick your Tarvel wallet passkey."));
         },
         nullptr, "That passkey only locks a recovery phrase in a browser. Pick your Tarvel wallet passkey."},
        {"restore, 15 words", onboardAt(Onboard::restore), typePhrase(QStringLiteral("abandon ").repeated(15)), nullptr,
         "Use a 12- or 24-word recovery phrase."},
        {"restore, a bad checksum", onboardAt(Onboard::restore), typePhrase(QStringLiteral("abandon ").repeated(12)),
         nullptr, "That recovery phrase isn't valid. Check the words and their order."},
        {"password, too short", onboardAt(Onboard::newPassword), typePasswords(QStringLiteral("abc"), {}), nullptr,
         "Use at least 8 characters."},
        {"password, repeated wrong", onboardAt(Onboard::newPassword),
         typePasswords(QStringLiteral("correct horse"), QStringLiteral("c")), nullptr, "The passwords don't match."},
        {"password, refused by the Signer", onboardAt(Onboard::newPassword),
         typePasswords(QStringLiteral("correct horse"), QStringLiteral("correct horse"), true),
         "The Signer couldn't seal the phrase.", "The Signer couldn't seal the phrase."},
        {"lock screen, a wrong password", lockedAs("password"), unlockWith(QStringLiteral("hunter22")), "Wrong password.",
         "Wrong password."},
        {"lock screen, no security key", lockedAs("passkey"),
         [](FakeHarness&, PanelView& view) { dynamic_cast<LockedView&>(*view.shownPage()).unlockButton().click(); },
         nullptr, "No security key was found. Plug one in, then try again."},
        {"lock screen, refused by the Signer", lockedAs(std::nullopt),
         [](FakeHarness&, PanelView& view) { dynamic_cast<LockedView&>(*view.shownPage()).unlockButton().click(); },
         "Unlocking was cancelled on this computer.", "Unlocking was cancelled on this computer."},
    };
    // Each case builds a new harness and panel. The act runs only after the step's transition has
    // settled, so the sentence is checked on a screen at rest.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHarness h;
        if (c.refusal != nullptr)
            h.reply(refused(c.refusal));
        // The panel opens on its spinner; the step comes in as the first status read lands.
        testing::ShownPanel panel(*h.model);
        c.reach(h, panel.view);
        ASSERT_TRUE(testing::settle(panel.view));
        c.act(h, panel.view);
        h.drain();
        EXPECT_TRUE(testing::errorPainted(panel.view, QString::fromUtf8(c.sentence)));
    }
}

TEST(PasswordCard, ShowsWhatThePasswordIsFor)
{
    // The reason gets "To " in front and a full stop after.
    EXPECT_EQ(promptReasonText(QStringLiteral("show your recovery phrase")), QStringLiteral("To show your recovery phrase."));
}

// The real panel, shown with motion on, as a first run meets it: onboarding without a wallet, the
// backup of a new phrase, the lock screen while locked, and the wallet's pages once it is open.
class FirstRunPanel : public testing::ShownPanel {
public:
    using ShownPanel::ShownPanel;

    template <class Screen>
    Screen* screen() const
    {
        // Null when the shown page is another screen.
        return dynamic_cast<Screen*>(view.shownPage());
    }
    // rfind with position 0 only matches at the start, so this is a prefix test for the wallet's
    // pages.
    bool open() const { return view.pageID().rfind("page-", 0) == 0; }
};

// Mistypes the repeat first: the mismatch is on screen until the repeat is right.
void choosePassword(Harness& h, FirstRunPanel& panel, const QString& password)
{
    // The first three characters in the repeat give the mismatch, which must reach the screen
    // before the repeat is retyped in full.
    auto* view = qobject_cast<SetPasswordView*>(&panel.screen<OnboardView>()->current());
    ASSERT_NE(view, nullptr);
    typeInto(view->passwordField(), password);
    typeInto(view->againField(), password.left(3));
    EXPECT_TRUE(testing::errorPainted(panel.view, QStringLiteral("The passwords don't match.")));
    view->againField().clear();
    typeInto(view->againField(), password);
    view->submitButton().click();
    h.drain();
}

void unlockWith(Harness& h, FirstRunPanel& panel, const QString& password)
{
    auto* locked = panel.screen<LockedView>();
    ASSERT_NE(locked, nullptr);
    typeInto(locked->passwordField(), password);
    pressReturn(locked->passwordField());
    h.drain();
}

void lockAndUnlock(Harness& h, FirstRunPanel& panel, const QString& password)
{
    h.model->lock();
    h.drain();
    ASSERT_NE(panel.screen<LockedView>(), nullptr);
    // A wrong password keeps the lock screen and paints the signer's sentence; only then does the
    // right one open the wallet.
    unlockWith(h, panel, QStringLiteral("not the password"));
    ASSERT_NE(panel.screen<LockedView>(), nullptr);
    EXPECT_TRUE(testing::errorPainted(panel.view, QStringLiteral("Wrong password.")));
    unlockWith(h, panel, password);
    EXPECT_TRUE(panel.open());
    EXPECT_FALSE(h.model->status().locked);
}

TEST(FirstRun, CreateBackUpLockAndUnlockThroughTheScreens)
{
    testing::SignerProcess signer;
    Harness h(signer.endpoint());
    // The first status is read and applied before the panel is built, so the panel opens on
    // onboarding.
    h.model->pollStatus();
    h.drain();
    FirstRunPanel panel(*h.model);
    auto* onboard = panel.screen<OnboardView>();
    ASSERT_NE(onboard, nullptr);
    qobject_cast<WelcomeView*>(&onboard->current())->createPhraseButton().click();
    choosePassword(h, panel, QStringLiteral("correct horse battery"));

    auto* backup = panel.screen<BackupView>();
    ASSERT_NE(backup, nullptr);
    // A SecureString is read through its view and size, not as a null-terminated string.
    EXPECT_EQ(backup->grid()->wordAt(0), QString::fromUtf8(h.model->backupWords()->at(0).view().data(),
                                                             static_cast<qsizetype>(h.model->backupWords()->at(0).size())));
    backup->savedBox().click();
    backup->continueButton().click();
    EXPECT_TRUE(panel.open());
    // Creating a phrase gives a password wallet.
    EXPECT_EQ(h.model->status().kind, "password");

    lockAndUnlock(h, panel, QStringLiteral("correct horse battery"));
}

TEST(FirstRun, RestoreAPhraseThenLockAndUnlockThroughTheScreens)
{
    testing::SignerProcess signer;
    Harness h(signer.endpoint());
    h.model->pollStatus();
    h.drain();
    FirstRunPanel panel(*h.model);
    qobject_cast<WelcomeView*>(&panel.screen<OnboardView>()->current())->importPhraseButton().click();
    auto* restore = qobject_cast<RestoreView*>(&panel.screen<OnboardView>()->current());
    ASSERT_NE(restore, nullptr);
    // Twelve known words whose checksum fails first: they stay on screen under the refusal.
    const QString mistyped = QStringLiteral("abandon ").repeated(12);
    typeInto(restore->editor(), mistyped);
    restore->continueButton().click();
    EXPECT_TRUE(testing::errorPainted(
        panel.view, QStringLiteral("That recovery phrase isn't valid. Check the words and their order.")));
    EXPECT_EQ(restore->editor().toPlainText(), mistyped);
    // The refused words are still painted in the editor's text colour, not merely held in the box.
    EXPECT_TRUE(testing::isPainted(*restore->editor().viewport(), restore->editor().palette().color(QPalette::Text)));
    // The last word corrected: the refusal goes with the first key, the phrase then goes through.
    QTest::keyClick(&restore->editor(), Qt::Key_End, Qt::ControlModifier);
    // Each "abandon " has eight characters with its blank, so eight Backspaces remove the last
    // word and its blank. Typing "about" then makes knownPhrase.
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(&restore->editor(), Qt::Key_Backspace);
    ASSERT_TRUE(testing::settle(panel.view));
    for (const auto* line : panel.view.findChildren<ErrorLine*>())
        EXPECT_FALSE(line->isVisible()) << "a refusal of words no longer there still shows";
    typeInto(restore->editor(), QStringLiteral("about"));
    restore->continueButton().click();
    choosePassword(h, panel, QStringLiteral("correct horse battery"));

    EXPECT_TRUE(panel.open());
    // The Signer derived the same address from the restored phrase as the test expects for
    // knownPhrase.
    EXPECT_EQ(h.model->status().evm, knownEVM);
    lockAndUnlock(h, panel, QStringLiteral("correct horse battery"));
}

// ==== The security key's card ====

const SignerStatus lockedPasskeyWallet{true, "passkey", knownEVM};
// The unlock's reply, once the ceremony ends.
const SignerStatus unlockedPasskeyWallet{false, "passkey", knownEVM};

// A passkey wallet's unlock on a key that verifies by PIN, its card over a page of its own.
struct KeyCardRun {
    // The key verifies by PIN and is held at the touch, so the card can be seen waiting. The reply
    // and locked status are set before unlock starts the ceremony that brings up the card.
    KeyCardRun()
    {
        key->verifyByPIN("2468");
        key->hold();
        h.reply(okStatus(unlockedPasskeyWallet));
        h.model->setStatus(lockedPasskeyWallet);
        panel.resize(420, 580);
        panel.show();
        h.model->unlock();
    }

    std::shared_ptr<testing::FakeAuthenticator> key = std::make_shared<testing::FakeAuthenticator>();
    // Declared after key, which it needs; the card comes last, after the panel it is laid over and
    // the model it reads.
    FakeHarness h{key};
    QWidget panel;
    KeyPrompt card{*h.model, &panel};
};

TEST(KeyCard, EveryAnswerToThePINQuestionGoesToTheCeremony)
{
    struct Case {
        const char* name;
        QString typed;
        std::function<void(KeyPrompt&)> answer;
        bool continues; // the PIN goes to the key
    };
    const QString pin = QStringLiteral("2468");
    const Case cases[] = {
        {"Continue", pin, [](KeyPrompt& p) { p.continueButton().click(); }, true},
        {"Return with a PIN", pin, [](KeyPrompt& p) { pressReturn(p.pinField()); }, true},
        {"Return in the empty field", {}, [](KeyPrompt& p) { pressReturn(p.pinField()); }, false},
        {"Escape", pin, [](KeyPrompt& p) { QTest::keyClick(&p.pinField(), Qt::Key_Escape); }, false},
        {"Cancel", pin, [](KeyPrompt& p) { p.cancelButton().click(); }, false},
        {"a click beside the card", pin, [](KeyPrompt& p) { QTest::mouseClick(&p, Qt::LeftButton, {}, QPoint(4, 4)); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyCardRun run;
        auto& card = run.card;
        ASSERT_TRUE(testing::processEventsUntil([&] { return card.isVisible(); }));
        EXPECT_EQ(card.geometry(), run.panel.rect());
        EXPECT_EQ(card.title().text(), QStringLiteral("Security key PIN"));
        EXPECT_NE(testing::labelHolding(card, QStringLiteral("To unlock Tarvel.")), nullptr);
        EXPECT_FALSE(card.continueButton().isEnabled());
        // A click on the card itself answers nothing.
        QTest::mouseClick(&card, Qt::LeftButton, {}, card.card().geometry().center());
        EXPECT_TRUE(card.isVisible());
        typeInto(card.pinField(), c.typed);
        EXPECT_EQ(card.continueButton().isEnabled(), !c.typed.isEmpty());

        c.answer(card);
        EXPECT_TRUE(card.pinField().text().isEmpty());
        if (c.continues) {
            // waiting() == 1 shows the PIN reached the key and it now waits for a touch. The card
            // switches to the touch note, with no field and no Continue.
            ASSERT_TRUE(testing::processEventsUntil([&] { return run.key->waiting() == 1; }));
            EXPECT_TRUE(card.isVisible());
            EXPECT_EQ(card.title().text(), QStringLiteral("Touch your security key."));
            EXPECT_FALSE(card.pinField().isVisible());
            EXPECT_FALSE(card.continueButton().isVisible());
            EXPECT_EQ(run.key->assertions.back().pin, SecureString("2468"));
            run.key->release();
            // Releasing the key lets the ceremony end, and the unlock is sent with its reply.
            ASSERT_TRUE(testing::processEventsUntil([&] { return !run.h.model->status().locked; }));
            EXPECT_FALSE(card.isVisible());
            EXPECT_EQ(run.h.sentKinds(), std::vector<std::string>{"unlock"});
            continue;
        }
        EXPECT_FALSE(card.isVisible());
        EXPECT_EQ(run.h.model->keyAsk(), std::nullopt);
        run.h.drain();
        EXPECT_FALSE(run.h.model->busy());
        EXPECT_EQ(run.h.model->errorMessage(), std::nullopt);
        EXPECT_TRUE(run.h.sentKinds().empty());
        // The one request is the ceremony's first ask, which brought up the card, so no PIN went
        // on to the key.
        EXPECT_EQ(run.key->asked(), 1u) << "no PIN reached the key";
    }
}

// While the key waits for the touch the card offers only Cancel, and every way out of it stops
// the key.
TEST(KeyCard, LeavingTheTouchNoteStopsTheKey)
{
    struct Case {
        const char* name;
        std::function<void(KeyPrompt&)> leave;
    };
    const Case cases[] = {
        {"Cancel", [](KeyPrompt& p) { p.cancelButton().click(); }},
        {"Escape", [](KeyPrompt& p) { QTest::keyClick(&p, Qt::Key_Escape); }},
        {"a click beside the card", [](KeyPrompt& p) { QTest::mouseClick(&p, Qt::LeftButton, {}, QPoint(4, 4)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyCardRun run;
        ASSERT_TRUE(testing::processEventsUntil([&] { return run.card.isVisible(); }));
        typeInto(run.card.pinField(), QStringLiteral("2468"));
        run.card.continueButton().click();
        ASSERT_TRUE(testing::processEventsUntil([&] { return run.key->waiting() == 1; }));
        // The card keeps keyboard focus once the field hides, so Escape still reaches it.
        EXPECT_EQ(QApplication::focusWidget(), &run.card) << "the card holds the keyboard, for Escape";

        c.leave(run.card);
        EXPECT_FALSE(run.card.isVisible());
        // waiting() returning to 0 shows the key was stopped. Nothing is sent and the wallet stays
        // locked.
        ASSERT_TRUE(testing::processEventsUntil([&] { return run.key->waiting() == 0; }));
        run.h.drain();
        EXPECT_FALSE(run.h.model->busy());
        EXPECT_EQ(run.h.model->errorMessage(), std::nullopt);
        EXPECT_TRUE(run.h.sentKinds().empty());
        EXPECT_TRUE(run.h.model->status().locked);
    }
}

// Answers the security key's card as a user would, judging what reaches the screen: the question
// and what it is for; a wrong PIN first, whose sentence comes on the card that comes back with an
// empty field; then the right PIN, and the note to touch the key while it waits.
void passKeyCard(FirstRunPanel& panel, testing::FakeAuthenticator& key, const QString& reasonLine)
{
    auto* card = dynamic_cast<KeyPrompt*>(panel.view.keyOverlay());
    ASSERT_NE(card, nullptr);
    // The card of the ceremony before may still be on its way out.
    ASSERT_TRUE(testing::processEventsUntil([&] { return card->pinField().isVisible(); }));
    EXPECT_EQ(card->title().text(), QStringLiteral("Security key PIN"));
    // The title is painted in the primary colour, and the reason in the secondary one over its
    // background.
    EXPECT_TRUE(testing::isPainted(card->title(), Look::primary(card->title())));
    const QLabel* reason = testing::labelHolding(*card, reasonLine);
    ASSERT_NE(reason, nullptr) << reasonLine.toStdString();
    EXPECT_TRUE(testing::isPainted(*reason, testing::onBackground(*reason, Look::secondary(*reason))));
    EXPECT_EQ(QApplication::focusWidget(), &card->pinField());

    typeInto(card->pinField(), QStringLiteral("1357"));
    pressReturn(card->pinField());
    const QString wrong = QStringLiteral("Wrong PIN. 7 tries left.");
    // "1357" is refused by the key, and the card comes back with the sentence and an empty field.
    ASSERT_TRUE(testing::processEventsUntil([&] { return card->problemLine().text() == wrong; }));
    EXPECT_TRUE(testing::errorPainted(panel.view, wrong));
    EXPECT_TRUE(card->pinField().text().isEmpty());

    // Held again, so the touch note can be checked before the key finishes.
    key.hold();
    typeInto(card->pinField(), QStringLiteral("2468"));
    card->continueButton().click();
    ASSERT_TRUE(testing::processEventsUntil([&] { return key.waiting() == 1; }));
    EXPECT_EQ(card->title().text(), QStringLiteral("Touch your security key."));
    EXPECT_TRUE(testing::isPainted(card->title(), Look::primary(card->title())));
    EXPECT_FALSE(card->problemLine().isVisible());
    key.release();
}

// A passkey wallet on a key that verifies by PIN, from its creation to its removal and back,
// through the panel and the real Signer: every ceremony asks on the key's card.
TEST(PasskeyOnAPINKey, CreateUnlockShowRemoveAndSignInAgainThroughThePanel)
{
    testing::SignerProcess signer;
    auto key = std::make_shared<testing::FakeAuthenticator>();
    key->verifyByPIN("2468");
    // The next sign-in returns the credential the creation makes.
    key->anyCredential = key->newCredential; // signing in finds the passkey made here
    Harness h(signer.endpoint(), key);
    h.model->pollStatus();
    h.drain();
    FirstRunPanel panel(*h.model);
    const auto welcome = [&] { return qobject_cast<WelcomeView*>(&panel.screen<OnboardView>()->current()); };

    welcome()->createPasskeyButton().click();
    passKeyCard(panel, *key, QStringLiteral("To create a wallet with your passkey."));
    ASSERT_TRUE(testing::processEventsUntil([&] { return panel.open(); })) << h.model->errorMessage()->toStdString();
    EXPECT_EQ(h.model->status().kind, "passkey");
    // Kept to check that signing in again opens the same wallet.
    const auto wallet = h.model->status().evm;

    h.model->lock();
    ASSERT_TRUE(testing::processEventsUntil([&] { return panel.screen<LockedView>() != nullptr; }));
    panel.screen<LockedView>()->unlockButton().click();
    passKeyCard(panel, *key, QStringLiteral("To unlock Tarvel."));
    ASSERT_TRUE(testing::processEventsUntil([&] { return panel.open(); }));

    h.model->revealPhrase();
    passKeyCard(panel, *key, QStringLiteral("To show your recovery phrase."));
    ASSERT_TRUE(testing::processEventsUntil([&] { return panel.screen<PhraseView>() != nullptr; }));
    EXPECT_EQ(h.model->revealed()->size(), 12u);
    h.model->back();

    h.model->go(WalletModel::Page::Kind::settings);
    auto* settings = panel.screen<SettingsView>();
    ASSERT_NE(settings, nullptr);
    settings->removeOpener().click();
    // The removal asks for the word to be typed before its button goes through to the key's card.
    typeInto(settings->removeField(), QStringLiteral("REMOVE"));
    settings->removeButton().click();
    passKeyCard(panel, *key, QStringLiteral("To remove this wallet from this computer."));
    // Waits for both the address to go and the welcome step to show, because the status change and
    // the new screen come separately.
    ASSERT_TRUE(testing::processEventsUntil([&] { return !h.model->status().evm && welcome() != nullptr; }));

    welcome()->signInButton().click();
    passKeyCard(panel, *key, QStringLiteral("To sign in with your passkey."));
    ASSERT_TRUE(testing::processEventsUntil([&] { return panel.open(); }));
    EXPECT_EQ(h.model->status().evm, wallet) << "the same passkey opens the same wallet";
}

} // namespace
} // namespace tarvel
