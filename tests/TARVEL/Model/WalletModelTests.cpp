/*
 * Tests WalletModel, the Qt property object that holds page navigation, the send form, a revealed
 * recovery phrase, an error message and a timed toast. The fixture builds it on first use over
 * temporary settings, manual timers and a link opener that records URLs instead of opening them.
 * ModelWithPhrase only makes setRevealed public, so tests can plant phrase words. Tests fill the
 * state, navigate with go and back, and check which parts each change clears and which change
 * signals fire.
 */
#include "TARVEL/Model/WalletModel.hpp"

#include "TarvelKit/Wallet/BIP39.hpp"
#include "support/ModelTestSupport.hpp"

#include <gtest/gtest.h>

#include <QMetaProperty>
#include <QSettings>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

namespace tarvel {
namespace {

using namespace std::chrono_literals;
using Page = WalletModel::Page;
using Kind = WalletModel::Page::Kind;

// The model with the writer of the revealed words open, to set up a revealed phrase.
class ModelWithPhrase : public WalletModel {
public:
    using WalletModel::WalletModel;
    using WalletModel::setRevealed;
};

class WalletModelTest : public ::testing::Test {
protected:
    WalletModelTest() { testing::qtApp(); }

    ModelWithPhrase& model()
    {
        // Built on first use, so a test can write settings such as the network key before the
        // model reads them.
        if (!model_) {
            // Records each URL instead of opening it, so tests can count what openExternal let
            // through.
            LinkOpener record = [this](const QUrl& url) { opened.push_back(url.toString()); };
            model_ = std::make_unique<ModelWithPhrase>(WalletServices{files.settings(), timers, record});
        }
        return *model_;
    }

    // A send form and a revealed phrase that a page change may or may not clear.
    void fillState()
    {
        model().setSendAsset("eth:usdt");
        model().setSendNet("eth");
        model().setSendCoin("USDT");
        model().setSendTo("0x00000000000000000000000000000000000000aa");
        model().setSendAmount("12.5");
        model().setSendMemo("rent");
        model().setRevealed(std::vector<SecureString>{SecureString("abandon"), SecureString("ability")});
        model().setErrorMessage(QStringLiteral("The server answered 500."));
    }

    bool sendFormCleared()
    {
        // A cleared form has empty to, amount and memo with network tarvel and coin USDC.
        // sendAsset is left out because navigation and resetSend keep it.
        return model().sendTo().isEmpty() && model().sendAmount().isEmpty() && model().sendMemo().isEmpty() &&
               model().sendNet() == "tarvel" && model().sendCoin() == "USDC";
    }

    testing::TempSettings files;
    std::shared_ptr<testing::ManualTimers> timers = std::make_shared<testing::ManualTimers>();
    std::vector<QString> opened;

private:
    std::unique_ptr<ModelWithPhrase> model_;
};

TEST_F(WalletModelTest, StartsWithTheDocumentedValuesAndDropsTheNetworkKey)
{
    // The model removes the network key when it is built, both in memory and in the file; other
    // keys such as home.showAll stay.
    files.settings()->setValue("network", "testnet");
    files.settings()->setValue("home.showAll", true);

    auto& m = model();

    EXPECT_FALSE(files.settings()->contains("network"));
    EXPECT_FALSE(files.reopen()->contains("network"));
    EXPECT_TRUE(files.settings()->value("home.showAll").toBool()); // only that key goes
    EXPECT_EQ(m.status(), SignerStatus(/*locked=*/true));
    EXPECT_FALSE(m.loaded());
    EXPECT_FALSE(m.busy());
    EXPECT_EQ(m.errorMessage(), std::nullopt);
    EXPECT_EQ(m.toast(), std::nullopt);
    EXPECT_TRUE(m.stack().empty());
    EXPECT_EQ(m.page(), Page{Kind::home});
    EXPECT_TRUE(m.forward());
    EXPECT_EQ(m.onboard(), WalletModel::Onboard::welcome);
    EXPECT_EQ(m.revealed(), std::nullopt);
    EXPECT_EQ(m.sendAsset(), "tarvel:usdt");
    EXPECT_TRUE(sendFormCleared());
    EXPECT_EQ(m.swapFrom(), std::nullopt);
    EXPECT_EQ(m.receiveTab(), 0);
}

TEST_F(WalletModelTest, GoAndBack)
{
    struct Case {
        const char* name;
        std::vector<Page> before;
        bool goes; // go(target) when true, back() otherwise
        Page target;
        std::vector<Page> after;
        bool formCleared;
        bool revealedCleared;
    };
    const Page send{Kind::send}, review{Kind::review}, sent{Kind::sent}, settings{Kind::settings},
        phrase{Kind::phrase}, activity{Kind::activity}, home{Kind::home};
    // Each case runs from a home state filled by fillState. Going back from sent empties the whole
    // stack and the send form, while sent lower in the stack changes nothing. Going back from
    // phrase forgets the words, and go(home) empties the stack. Every change clears the error,
    // forward records whether the last move was go, and sendAsset survives them all.
    const Case cases[] = {
        {"back on an empty stack", {}, false, {}, {}, false, false},
        {"back pops the top page", {send, review}, false, {}, {send}, false, false},
        {"back from a send's result goes home at once", {activity, send, review, sent}, false, {}, {}, true, false},
        {"back from the phrase forgets the words", {settings, phrase}, false, {}, {settings}, false, true},
        {"only the top page counts", {sent, activity}, false, {}, {sent}, false, false},
        {"go home empties the stack", {send, review, activity}, true, home, {}, false, false},
        {"go pushes the same page twice", {send}, true, send, {send, send}, false, false},
        {"go opens a coin page", {activity}, true, Page::token("sol:usdc"), {activity, Page::token("sol:usdc")}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& page : c.before)
            model().go(page);
        fillState();

        if (c.goes)
            model().go(c.target);
        else
            model().back();

        EXPECT_EQ(model().stack(), c.after);
        EXPECT_EQ(model().forward(), c.goes);
        EXPECT_EQ(model().errorMessage(), std::nullopt);
        EXPECT_EQ(sendFormCleared(), c.formCleared);
        EXPECT_EQ(model().revealed() == std::nullopt, c.revealedCleared);
        EXPECT_EQ(model().sendAsset(), "eth:usdt");
        // Going home empties the stack before the next case.
        model().go(home);
    }
}

TEST_F(WalletModelTest, CoinPagesAreTheSamePageOnlyForTheSameAsset)
{
    // Coin pages are equal and hash alike only for the same asset; the five entries collapse to 3
    // in the set.
    EXPECT_EQ(Page::token("sol:usdc"), Page::token("sol:usdc"));
    EXPECT_NE(Page::token("sol:usdc"), Page::token("sol:usdt"));
    EXPECT_NE(Page::token(""), Page{Kind::home});

    const std::unordered_set<Page> pages{Page{Kind::home}, Page::token("sol:usdc"), Page::token("eth:eth"),
                                         Page::token("sol:usdc"), Page{Kind::home}};
    EXPECT_EQ(pages.size(), 3u);
}

TEST_F(WalletModelTest, EachChangeAnnouncesItsOwnPropertyOnce)
{
    int stackChanges = 0, sendToChanges = 0, errorChanges = 0, toastChanges = 0;
    QObject::connect(&model(), &WalletModel::stackChanged, [&] { ++stackChanges; });
    QObject::connect(&model(), &WalletModel::sendToChanged, [&] { ++sendToChanges; });
    QObject::connect(&model(), &WalletModel::errorMessageChanged, [&] { ++errorChanges; });
    QObject::connect(&model(), &WalletModel::toastChanged, [&] { ++toastChanges; });

    // Setting the same value again sends no signal. A back on an empty stack changes nothing, so
    // the stack signals only twice, for the go and the first back.
    model().setSendTo("0xabc");
    model().setSendTo("0xabc"); // unchanged: no signal
    model().go(Page{Kind::send});
    model().back();
    model().back(); // the stack was already empty

    EXPECT_EQ(sendToChanges, 1);
    EXPECT_EQ(stackChanges, 2);
    EXPECT_EQ(errorChanges, 0); // never set, so clearing it changes nothing
    EXPECT_EQ(toastChanges, 0);
}

TEST_F(WalletModelTest, EveryPropertyIsReadableAndAnnouncesItsChanges)
{
    const QMetaObject& meta = WalletModel::staticMetaObject;
    // propertyOffset skips QObject's own properties, so only WalletModel's properties are checked.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        EXPECT_TRUE(property.hasNotifySignal()) << property.name();
        EXPECT_TRUE(property.read(&model()).isValid()) << property.name();
    }
    model().go(Page::token("sol:usdc"));
    EXPECT_EQ(model().property("page").value<Page>(), Page::token("sol:usdc"));
    EXPECT_TRUE(model().setProperty("sendTo", QStringLiteral("0xabc")));
    EXPECT_EQ(model().sendTo(), QStringLiteral("0xabc"));
    // busy has no writer, so setProperty fails.
    EXPECT_FALSE(model().setProperty("busy", true)); // only the model's operations set it
}

TEST_F(WalletModelTest, NewerToastReplacesOlderAndGetsItsOwnTime)
{
    struct Step {
        std::chrono::milliseconds at;
        std::optional<QString> show;
        std::optional<QString> expected;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const QString copied = QStringLiteral("Copied"), saved = QStringLiteral("Contact saved");
    // A toast lasts 1800 ms from its latest show. Traces: a new text at 1000 ms clears at 2800 ms,
    // and the same text again at 1500 ms clears at 3300 ms.
    const Case cases[] = {
        {"one toast lasts 1.8 s",
         {{0ms, copied, copied}, {1799ms, {}, copied}, {1800ms, {}, std::nullopt}}},
        {"a toast 1 s later is shown at once and cleared 1.8 s after it",
         {{0ms, copied, copied}, {1000ms, saved, saved}, {1800ms, {}, saved}, {2799ms, {}, saved},
          {2800ms, {}, std::nullopt}}},
        {"the same text again starts its time again",
         {{0ms, copied, copied}, {1500ms, copied, copied}, {3299ms, {}, copied}, {3300ms, {}, std::nullopt}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::chrono::milliseconds now{0};
        for (const auto& step : c.steps) {
            // The timers advance by the gap since the previous step, because each step gives an
            // absolute time.
            timers->advance(step.at - now);
            now = step.at;
            if (step.show)
                model().showToast(*step.show);
            EXPECT_EQ(model().toast(), step.expected) << "at " << step.at.count() << " ms";
        }
        // Replacing a toast replaces its timer rather than adding one.
        EXPECT_LE(timers->waiting(), 1u); // at most one toast timer is ever live
        // Lets the last toast run out, so the next case starts with none.
        timers->advance(10s);
    }
}

TEST_F(WalletModelTest, ResetSendClearsTheFormButKeepsTheAsset)
{
    fillState();
    model().setSwapFrom("eth:eth");

    // resetSend clears only the form fields; sendAsset, swapFrom and the error stay.
    model().resetSend();

    EXPECT_TRUE(sendFormCleared());
    EXPECT_EQ(model().sendAsset(), "eth:usdt");
    EXPECT_EQ(model().swapFrom(), "eth:eth");
    EXPECT_EQ(model().errorMessage(), QStringLiteral("The server answered 500.")); // not part of the form
}

TEST_F(WalletModelTest, OpensHTTPSLinksOnly)
{
    struct Case {
        std::optional<std::string> link;
        bool opens;
    };
    const Case cases[] = {
        {"https://etherscan.io/tx/0xabc", true},
        {"https://tronscan.org/#/transaction/abc", true},
        {"http://etherscan.io/tx/0xabc", false},
        {"HTTPS://etherscan.io/tx/0xabc", false},
        {"Https://etherscan.io/tx/0xabc", false},
        {std::nullopt, false},
        {"", false},
        {"etherscan.io/tx/0xabc", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {" https://etherscan.io", false},
    };
    for (const auto& c : cases) {
        opened.clear();
        model().openExternal(c.link);
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.link.value_or("<none>");
        if (c.opens && !opened.empty()) {
            EXPECT_EQ(opened.front().toStdString(), *c.link);
        }
    }
}

TEST(UserMessage, SentencesOfOurProblemsAndAFallbackForTheRest)
{
    struct Case {
        const char* name;
        std::exception_ptr error;
        QString expected;
        bool cancellation;
    };
    const QString fallback = QStringLiteral("Something went wrong.");
    // A plain runtime_error's text and a BIP39 problem's sentence are shown. out_of_range,
    // system_error, empty text, a non-exception and null get the fallback. isCancellation holds
    // for Cancelled and for any error whose text is "Cancelled.".
    const Case cases[] = {
        {"cancelled", std::make_exception_ptr(Cancelled()), "Cancelled.", true},
        {"a refusal with the cancel text", std::make_exception_ptr(std::runtime_error("Cancelled.")), "Cancelled.", true},
        {"our problem", std::make_exception_ptr(std::runtime_error("The quote ran out. Review it again.")),
         "The quote ran out. Review it again.", false},
        {"phrase problem", std::make_exception_ptr(BIP39::Problem::checksum()),
         "That recovery phrase isn't valid. Check the words and their order.", false},
        {"programming error", std::make_exception_ptr(std::out_of_range("vector::_M_range_check")), fallback, false},
        {"system error", std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::io_error))), fallback,
         false},
        {"no sentence", std::make_exception_ptr(std::runtime_error("")), fallback, false},
        {"not an exception", std::make_exception_ptr(42), fallback, false},
        {"no error", nullptr, fallback, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(userMessage(c.error), c.expected) << c.name;
        EXPECT_EQ(isCancellation(c.error), c.cancellation) << c.name;
    }
}

} // namespace
} // namespace tarvel
