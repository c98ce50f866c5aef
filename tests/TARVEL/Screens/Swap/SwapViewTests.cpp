/*
 * Drives the swap page through its accessors and through simulated input. It checks which pair the
 * page starts on, when and how it quotes, what its action button and error line say, how picking
 * and flipping change the pair, and how a move runs and ends. Each test builds its page with
 * openPage on a SwapModel whose timers move only when the test advances them, so the quote
 * debounce is crossed by hand and the resulting work is drained with settleWork. Quotes go to a
 * FakeAggregator that records the amounts and addresses it is asked, and can hold, release or fail
 * an answer. Chain calls for a move are replaced through setSwapChainCalls with the recording
 * standIns.
 */
#include "TARVEL/Screens/Swap/SwapView.hpp"

#include "TARVEL/Kit/Buttons.hpp"
#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/Rows.hpp"
#include "TARVEL/Kit/Texts.hpp"
#include "TARVEL/Kit/support/KitTestSupport.hpp"
#include "TARVEL/Model/ErrorText.hpp"
#include "TARVEL/Model/SwapQuotes.hpp"
#include "TARVEL/Panel/support/PaintedText.hpp"
#include "TARVEL/Screens/Picker/AssetPicker.hpp"
#include "TARVEL/Screens/Swap/SwapParts.hpp"
#include "TARVEL/Screens/Swap/SwapResults.hpp"
#include "TARVEL/Screens/Swap/SwapTestSupport.hpp"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <chrono>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

namespace tarvel {
namespace {

using namespace std::chrono_literals;
using testing::settleWork;
using Side = SwapRules::Side;
using Kind = SwapRules::Plan::Kind;

// The labelled lines of the route or bridge box, as shown.
std::vector<SwapRules::Line> shownLines(const QWidget& box)
{
    // Pairs the n-th child named label with the n-th child named value, by index alone, so the
    // result only reads right if both lists come back in the same order; a surplus on either side
    // is dropped.
    std::vector<SwapRules::Line> lines;
    const auto labels = box.findChildren<LineText*>(QStringLiteral("label"));
    const auto values = box.findChildren<LineText*>(QStringLiteral("value"));
    for (qsizetype index = 0; index < labels.size() && index < values.size(); ++index)
        lines.push_back({labels[index]->text().toStdString(), values[index]->text().toStdString()});
    return lines;
}

// One test's settings files, hand-moved timers, model and fake aggregator; model is built from
// files and timers, which works because they are declared above it.
class SwapViewTest : public ::testing::Test {
protected:
    // The members are already constructed when this runs; it makes sure the widget application
    // exists before a test body creates a page.
    SwapViewTest() { testing::widgetApp(); }

    // A page on the filled wallet, quoting through the fake aggregator on the hand-moved clock.
    std::unique_ptr<SwapView> openPage(bool filled = true)
    {
        // Tests that set the wallet's state by hand, or need it without addresses, pass false.
        if (filled)
            model.fill();
        // The page's quote source shares the fixture's timers and calls the aggregator's function,
        // so every quote the page requests lands in aggregator.
        auto page = std::make_unique<SwapView>(model, new SwapQuotes(timers, aggregator.function()));
        page->resize(420, 580);
        // Shown, so that visibility and painting checks on the page's children mean something.
        page->show();
        return page;
    }

    void type(SwapView& page, const QString& text)
    {
        page.amountEdit().setFocus();
        // Focus first, so the text arrives as real keystrokes in the amount edit.
        QTest::keyClicks(&page.amountEdit(), text);
    }

    // Lets the debounce pass and the quote land.
    void quote()
    {
        // Advancing by exactly the debounce fires the pending request; settleWork then runs the
        // queued work so the answer reaches the page.
        timers->advance(SwapQuotes::debounce);
        settleWork();
    }

    testing::TempSettings files;
    std::shared_ptr<testing::ManualTimers> timers = std::make_shared<testing::ManualTimers>();
    testing::SwapModel model{files, timers};
    testing::FakeAggregator aggregator;
};

TEST_F(SwapViewTest, FreshPageOffersTheWithdrawalToSolana)
{
    auto page = openPage();
    // With no coin handed over by a coin page, the page opens on the Tarvel USD₮ to Solana USDC
    // withdrawal.
    EXPECT_EQ(page->fromID(), "tarvel:usdt");
    EXPECT_EQ(page->toID(), "sol:usdc");
    EXPECT_EQ(page->plan().kind, Kind::withdraw);
    EXPECT_EQ(page->actionButton().text(), QStringLiteral("Enter an amount"));
    EXPECT_FALSE(page->actionButton().actionEnabled());
    EXPECT_EQ(page->estimateText().text(), QStringLiteral("0.00"));
    const auto* bridge = page->findChild<QWidget*>(QStringLiteral("bridgeBox"));
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(shownLines(*bridge), (std::vector<SwapRules::Line>{{"Through", "Tarvel Bridge · one to one"},
                                                                 {"Arrives", "In seconds, at your Solana address"}}));
    EXPECT_EQ(page->note().text(),
              QStringLiteral("USD₮ on Tarvel is backed one to one by USDC and USD₮ held in the bridge's public vaults."));
    EXPECT_EQ(page->findChild<LineText*>(QStringLiteral("fromBalance"))->text(), QStringLiteral("Balance 1,520.50"));
    EXPECT_EQ(page->findChild<CoinButton*>(QStringLiteral("fromCoin"))->symbolText(), QStringLiteral("USD₮"));
    EXPECT_EQ(page->findChild<CoinButton*>(QStringLiteral("toCoin"))->networkText(), QStringLiteral("Solana"));

    // A withdrawal asks no route; typing only changes the estimate and the button.
    type(*page, QStringLiteral("10"));
    // One second is well past the debounce, so an empty aggregator log shows that the withdrawal
    // never asks for a route, rather than still waiting.
    timers->advance(1s);
    settleWork();
    EXPECT_TRUE(aggregator.asked().empty());
    // 10 typed shows 9.49, and no route was asked, so the page computes this estimate itself for a
    // withdrawal.
    EXPECT_EQ(page->estimateText().text(), QStringLiteral("9.49"));
    EXPECT_EQ(page->actionButton().text(), QStringLiteral("Move to Solana"));
    EXPECT_TRUE(page->actionButton().actionEnabled());
}

TEST_F(SwapViewTest, TakesTheCoinOfTheCoinPageItCameFrom)
{
    // The coin handed over becomes the source, the Tarvel coin the target, and the model's
    // hand-over is cleared once taken.
    model.setSwapFrom("sol:usdc");
    auto page = openPage();
    EXPECT_EQ(page->fromID(), "sol:usdc");
    EXPECT_EQ(page->toID(), "tarvel:usdt");
    EXPECT_EQ(model.swapFrom(), std::nullopt);
    EXPECT_EQ(page->plan().kind, Kind::deposit);
    EXPECT_EQ(page->findChild<LineText*>(QStringLiteral("fromBalance"))->text(), QStringLiteral("Balance 40.00"));
}

TEST_F(SwapViewTest, TypingQuotesOnceAndShowsTheBestRoute)
{
    model.setSwapFrom("base:usdc");
    // Three routes are offered and the answer is held, so the page can be checked while the quote
    // is still in flight.
    aggregator.routeCount = 3;
    aggregator.hold("12.5");
    auto page = openPage();
    ASSERT_EQ(page->plan().kind, Kind::swap);
    EXPECT_EQ(page->note().text(), QStringLiteral("Routes from LI.FI, which compares many bridges and exchanges. "
                                                  "Approvals are exact, never unlimited."));

    // Typed with a comma; the amount asked below is 12.5, so the comma is read as the decimal
    // separator.
    type(*page, QStringLiteral("12,5"));
    // 449 ms asks nothing and one more millisecond asks, which pins the debounce at 450 ms.
    timers->advance(449ms);
    EXPECT_TRUE(aggregator.asked().empty());
    timers->advance(1ms);
    // The request runs off the event loop, so events are pumped until the aggregator records it.
    ASSERT_TRUE(testing::processEventsUntil([&] { return !aggregator.asked().empty(); }));
    EXPECT_EQ(aggregator.asked(), std::vector<std::string>{"12.5"});
    // The quote carries the wallet's addresses.
    EXPECT_EQ(aggregator.addressesSeen(), testing::swapWallet);
    EXPECT_NE(page->findChild<QWidget*>(QStringLiteral("finding")), nullptr);
    EXPECT_TRUE(page->actionButton().busy());
    // While a route is being found, the estimate reads 0 and the button is busy.
    EXPECT_EQ(page->estimateText().text(), QStringLiteral("0"));

    aggregator.release();
    settleWork();
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("finding")), nullptr);
    const auto* box = page->findChild<QWidget*>(QStringLiteral("routeBox"));
    ASSERT_NE(box, nullptr);
    // Built from the held answer: the amount quoted with the count of routes, the minimum
    // received, the fees and the time.
    EXPECT_EQ(shownLines(*box), (std::vector<SwapRules::Line>{{"Route", "for 12.5 · best of 3"},
                                                              {"At least", "12.28 USDC"},
                                                              {"Network fees", "$0.96"},
                                                              {"Time", "about 45 s"}}));
    EXPECT_EQ(page->estimateText().text(), QStringLiteral("12.40"));
    EXPECT_EQ(page->actionButton().text(), QStringLiteral("Swap with password"));
    EXPECT_TRUE(page->actionButton().actionEnabled());
    EXPECT_FALSE(page->actionButton().busy());

    // More than the balance is still quoted; the button says so.
    page->setAmount(QStringLiteral("300"));
    quote();
    EXPECT_EQ(aggregator.asked().back(), "300");
    EXPECT_EQ(page->actionButton().text(), QStringLiteral("Not enough USDC"));
    EXPECT_FALSE(page->actionButton().actionEnabled());
}

TEST_F(SwapViewTest, QuoteErrorStandsBeforeTheModelsError)
{
    model.setSwapFrom("base:usdc");
    auto page = openPage();
    model.setErrorMessage(QStringLiteral("Nothing was signed."));
    // A model error shows in the page's error line until a quote error takes its place.
    EXPECT_EQ(page->errorLine().text(), QStringLiteral("Nothing was signed."));

    page->setAmount(QStringLiteral("abc"));
    // Not a number: nothing is quoted, and the model's error stays.
    quote();
    EXPECT_TRUE(aggregator.asked().empty());
    EXPECT_EQ(page->errorLine().text(), QStringLiteral("Nothing was signed."));

    // The aggregator fails only for the amount 13, so 14 below would quote normally.
    aggregator.failing = "13";
    page->setAmount(QStringLiteral("13"));
    quote();
    EXPECT_EQ(page->errorLine().text(),
              QStringLiteral("No route can fill this swap right now. Try a larger amount or another pair."));
    EXPECT_FALSE(page->actionButton().actionEnabled());

    // The next change forgets the quote's error; the model's shows again.
    page->setAmount(QStringLiteral("14"));
    // The model's message is back at once after setAmount, before any new quote is taken.
    EXPECT_EQ(page->errorLine().text(), QStringLiteral("Nothing was signed."));
}

TEST_F(SwapViewTest, FlipAndPickChangeThePairAndDropTheRoute)
{
    model.setSwapFrom("base:usdc");
    auto page = openPage();
    page->setAmount(QStringLiteral("5"));
    quote();
    ASSERT_FALSE(page->quotes().routes().empty());

    // Flipping with the target picker open swaps the two coins but keeps the amount and the open
    // side, and drops the routes quoted for the old pair.
    page->togglePicker(Side::to);
    page->flip();
    EXPECT_EQ(page->fromID(), "sol:usdc");
    EXPECT_EQ(page->toID(), "base:usdc");
    EXPECT_EQ(page->amount(), QStringLiteral("5"));
    EXPECT_EQ(page->picking(), Side::to);
    EXPECT_TRUE(page->quotes().routes().empty());
    ASSERT_NE(page->picker(), nullptr);
    // The target picker hides the current source and lists every coin, held or not.
    EXPECT_EQ(page->picker()->exclude(), "sol:usdc");
    EXPECT_FALSE(page->picker()->onlyHeld());

    // The source side lists held coins only, without the target.
    page->togglePicker(Side::from);
    ASSERT_NE(page->picker(), nullptr);
    EXPECT_TRUE(page->picker()->onlyHeld());
    // In this order; base:usdc, the current target, is left out.
    EXPECT_EQ(page->picker()->listedIDs(),
              (std::vector<std::string>{"tarvel:usdt", "sol:sol", "sol:usdc", "eth:eth", "tron:usdt"}));

    const auto rows = page->picker()->rows();
    const auto eth = std::find_if(rows.begin(), rows.end(),
                                  [](Row* row) { return row->objectName() == QStringLiteral("eth:eth"); });
    ASSERT_NE(eth, rows.end());
    // Clicking a row picks that coin for the open side and closes the picker.
    QTest::mouseClick(*eth, Qt::LeftButton);
    EXPECT_EQ(page->fromID(), "eth:eth");
    EXPECT_EQ(page->toID(), "base:usdc");
    EXPECT_EQ(page->picking(), std::nullopt);
    // The closed picker is only gone once deferred deletes have run, so they are flushed before
    // the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(page->picker(), nullptr);

    // The same coin button twice closes its picker.
    page->togglePicker(Side::to);
    page->togglePicker(Side::to);
    EXPECT_EQ(page->picking(), std::nullopt);
}

TEST_F(SwapViewTest, PairsWithoutAMoveExplainThemselves)
{
    model.setSwapFrom("eth:eth");
    auto page = openPage();
    page->pick("eth:eth"); // no side open: the source
    page->togglePicker(Side::to);
    // Ethereum ETH to Tarvel USD₮ has no plan, so a plan message stands where a route would be.
    page->pick("tarvel:usdt");
    page->setAmount(QStringLiteral("0.01"));
    const auto* message = page->findChild<FinePrint*>(QStringLiteral("planMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QStringLiteral("Only USDC and USD₮ move to Tarvel. Swap to one of them first."));
    EXPECT_EQ(page->actionButton().text(), QStringLiteral("Can't swap this pair"));
    EXPECT_FALSE(page->actionButton().actionEnabled());
    // An em dash, not 0.00, marks an estimate that cannot exist for this pair.
    EXPECT_EQ(page->estimateText().text(), QStringLiteral("—"));
    // The pair's note is hidden while the plan message explains the pair.
    EXPECT_FALSE(page->note().isVisible());
}

TEST_F(SwapViewTest, SwapsFromSolanaAreQuotedButDoNotStart)
{
    model.setSwapFrom("sol:sol");
    auto page = openPage();
    page->setAmount(QStringLiteral("1"));
    // A Solana source is quoted like any other swap, yet the button stays off under its own label.
    quote();
    EXPECT_FALSE(page->quotes().routes().empty());
    EXPECT_EQ(page->actionButton().text(), QStringLiteral("Swaps from Solana are coming soon"));
    EXPECT_FALSE(page->actionButton().actionEnabled());
}

TEST_F(SwapViewTest, NoAddressesNoQuote)
{
    model.setSwapFrom("base:usdc");
    // Without fill the wallet has no addresses: no quote is asked, no error is shown, and the
    // button stays off.
    auto page = openPage(false);
    page->setAmount(QStringLiteral("5"));
    quote();
    EXPECT_TRUE(aggregator.asked().empty());
    EXPECT_FALSE(page->errorLine().text());
    EXPECT_FALSE(page->actionButton().actionEnabled());
}

TEST_F(SwapViewTest, MaxFillsEveryDigitOfTheBalance)
{
    // The balance has nine decimals, and Max must copy it digit for digit into both the amount and
    // the edit.
    model.fill();
    NetAccount account;
    account.balance = testing::decimal("1520.123456789");
    model.setAccount(account);
    // fill already ran above and the account was set by hand, so the page is opened without
    // filling again.
    auto page = openPage(false);
    auto* max = page->findChild<QAbstractButton*>(QStringLiteral("max"));
    ASSERT_TRUE(max->isVisible());
    QTest::mouseClick(max, Qt::LeftButton);
    EXPECT_EQ(page->amount(), QStringLiteral("1520.123456789"));
    EXPECT_EQ(page->amountEdit().text(), QStringLiteral("1520.123456789"));

    // Nothing held: no Max.
    page->pick("eth:usdt");
    // The same button stays on the page and is only hidden.
    EXPECT_FALSE(max->isVisible());
}

TEST_F(SwapViewTest, ASuccessfulMoveKeepsItsResultUntilTheUserChangesSomething)
{
    auto page = openPage();
    page->setAmount(QStringLiteral("5"));
    NetTx moved;
    moved.hash = "0xabc";
    // A result carrying a Tarvel transaction clears the amount and is kept as movedOut.
    page->moveEnded(SwapMoveResult{std::nullopt, moved});
    EXPECT_EQ(page->amount(), QString());
    EXPECT_EQ(page->amountEdit().text(), QString());
    EXPECT_FALSE(page->running());
    ASSERT_TRUE(page->movedOut());
    EXPECT_EQ(page->movedOut()->hash, "0xabc");

    // Any change to the amount clears the shown result.
    page->setAmount(QStringLiteral("2"));
    EXPECT_FALSE(page->movedOut());

    // A failed or stopped move keeps the amount for another try.
    page->moveEnded(std::nullopt);
    EXPECT_EQ(page->amount(), QStringLiteral("2"));
    EXPECT_FALSE(page->running());

    // A pick dismisses a result too.
    page->moveEnded(SwapMoveResult{SentTx{"sig", std::nullopt, ChainID::sol}, std::nullopt});
    ASSERT_TRUE(page->done());
    page->togglePicker(Side::to);
    page->pick("sol:usdt");
    EXPECT_FALSE(page->done());
}

TEST_F(SwapViewTest, AMoveThatCannotStartLeavesThePageIdle)
{
    // A wallet without its addresses: the model starts nothing.
    auto page = openPage(false);
    // A status with only a password, plus a balance of 100, enables the button. Without addresses
    // the click starts nothing, and the amount stays for another try.
    model.setStatus(SignerStatus(false, std::string("password")));
    NetAccount account;
    account.balance = testing::decimal("100");
    model.setAccount(account);
    page->setAmount(QStringLiteral("5"));
    ASSERT_TRUE(page->actionButton().actionEnabled());
    QTest::mouseClick(&page->actionButton(), Qt::LeftButton);
    EXPECT_FALSE(page->running());
    EXPECT_EQ(page->amount(), QStringLiteral("5"));
}

// What the stand-in chain calls were asked, from the move's worker.
struct ChainRecord {
    // Guards calls, because add runs on the move's worker while the test reads on the main thread.
    std::mutex lock;
    std::vector<std::string> calls;

    void add(std::string call)
    {
        std::lock_guard guard(lock);
        calls.push_back(std::move(call));
    }
    std::vector<std::string> read()
    {
        std::lock_guard guard(lock);
        // Returns a copy taken under the lock.
        return calls;
    }
};

// Chain calls that record what they were handed and answer with `fail` thrown, if given.
SwapChainCalls standIns(ChainRecord& record, std::function<void()> fail = {})
{
    SwapChainCalls calls;
    calls.deposit = [&record, fail](const Asset& asset, std::string_view amount, const WalletAddressBook&,
                                    const TarvelNetwork&, SignerClient&) {
        record.add("deposit " + asset.id + " " + std::string(amount));
        // fail runs after the call is recorded, so a failing call is still listed.
        if (fail)
            fail();
        return SentTx{"0xdeposit", "https://solscan.io/tx/0xdeposit", asset.chain};
    };
    calls.bridgeInfo = [&record](const TarvelNetwork&) {
        record.add("bridge info");
        // Its address becomes the transfer's recipient in the withdrawal case below.
        return Bridge::Info{{}, "0x00000000000000000000000000000000000b7d6e"};
    };
    calls.transfer = [&record, fail](TarvelAPI&, const std::string& to, const std::string& amount,
                                     const std::string& memo) {
        record.add("transfer " + to + " " + amount + " " + memo);
        if (fail)
            fail();
        NetTx sent;
        sent.hash = "0xtransfer";
        return sent;
    };
    calls.swap = [&record, fail](const SwapRoute& route, const Asset& from, const Asset&, std::string_view amount,
                                 const WalletAddressBook&, SignerClient&, const BridgeSwap::Progress& progress,
                                 const BridgeSwap::Pause&) {
        // Progress is reported before anything can fail, so the page has a status to show first.
        progress("Preparing the swap");
        record.add("swap " + route.tool + " " + from.id + " " + std::string(amount));
        if (fail)
            fail();
        return SentTx{"0xswap", std::nullopt, from.chain};
    };
    return calls;
}

TEST_F(SwapViewTest, EachMoveRunsFromThePage)
{
    // Each case gives the pair, the typed amount, the chain calls the move must make in order, and
    // the object name of the card shown afterwards.
    const struct {
        const char* name;
        const char* from;
        const char* to;
        const char* typed;
        std::vector<std::string> calls;
        const char* card;
    } cases[] = {
        {"deposit", "sol:usdc", "tarvel:usdt", "12,5", {"deposit sol:usdc 12.5"}, "submitted"},
        {"withdrawal", "tarvel:usdt", "sol:usdc", "5",
         {"bridge info", "transfer 0x00000000000000000000000000000000000b7d6e 5 out:solana:" +
                             testing::swapWallet.solana + ":usdc"},
         "moved"},
        {"swap", "base:usdc", "eth:eth", "7", {"swap for 7 base:usdc 7"}, "submitted"},
    };
    // The withdrawal reads the bridge info, then transfers to its address with a memo naming the
    // Solana address and the coin. The swap's route tool reads "for 7" as the fake aggregator sets
    // it.
    for (const auto& c : cases) {
        ChainRecord record;
        model.setSwapChainCalls(standIns(record));
        model.setToast(std::nullopt);
        model.setSwapFrom(c.from);
        auto page = openPage();
        page->togglePicker(Side::to);
        page->pick(c.to);
        type(*page, QString::fromUtf8(c.typed));
        // Quoted in every case, so the swap case has its route before the click.
        quote();
        ASSERT_TRUE(page->actionButton().actionEnabled()) << c.name;

        QTest::mouseClick(&page->actionButton(), Qt::LeftButton);
        EXPECT_TRUE(page->running()) << c.name;
        // The move runs on a worker, so events are pumped until the page reports itself idle.
        ASSERT_TRUE(testing::processEventsUntil([&] { return !page->running(); })) << c.name;
        EXPECT_EQ(record.read(), c.calls) << c.name;
        EXPECT_EQ(page->amount(), QString()) << c.name;
        EXPECT_EQ(model.toast(), QStringLiteral("Submitted")) << c.name;
        EXPECT_NE(page->findChild<QWidget*>(QString::fromUtf8(c.card)), nullptr) << c.name;
        EXPECT_FALSE(page->errorLine().text()) << c.name;
        // The progress line is removed once the move has ended.
        EXPECT_EQ(page->progressLine(), nullptr) << c.name;
    }
}

TEST_F(SwapViewTest, AFailedMoveShowsItsSentenceAndKeepsTheAmount)
{
    // A refusal from the chain shows its message; a Cancelled, as from a dismissed prompt, leaves
    // the error line empty.
    const struct {
        const char* name;
        std::function<void()> fail;
        std::optional<QString> error;
    } cases[] = {
        {"refused", [] { throw ChainSend::Problem::msg("Nothing was signed."); }, QStringLiteral("Nothing was signed.")},
        {"prompt dismissed", [] { throw Cancelled(); }, std::nullopt},
    };
    for (const auto& c : cases) {
        ChainRecord record;
        model.setSwapChainCalls(standIns(record, c.fail));
        model.setToast(std::nullopt);
        model.setSwapFrom("sol:usdc");
        auto page = openPage();
        // sol:usdc to the default target is a deposit, which needs no route, so the click comes
        // straight after the amount.
        page->setAmount(QStringLiteral("3"));
        QTest::mouseClick(&page->actionButton(), Qt::LeftButton);
        // The progress line and the busy button appear on the click itself, before the worker's
        // result arrives.
        ASSERT_NE(page->progressLine(), nullptr) << c.name;
        EXPECT_EQ(page->progressLine()->status(), QStringLiteral("Moving to Tarvel")) << c.name;
        EXPECT_TRUE(page->actionButton().busy()) << c.name;
        ASSERT_TRUE(testing::processEventsUntil([&] { return !page->running(); })) << c.name;
        EXPECT_EQ(page->errorLine().text(), c.error) << c.name;
        EXPECT_EQ(page->amount(), QStringLiteral("3")) << c.name;
        // A failure shows no card and no toast, and the button returns to the pair's own label.
        EXPECT_EQ(page->submittedCard(), nullptr) << c.name;
        EXPECT_EQ(model.toast(), std::nullopt) << c.name;
        EXPECT_EQ(page->actionButton().text(), QStringLiteral("Move to Tarvel")) << c.name;
    }
}

// Each sentence the swap page can show is painted, with motion on: a route that cannot be found,
// a move that failed and an error the model holds.
TEST_F(SwapViewTest, EverySentenceOfThePageIsOnScreen)
{
    // Motion on, so the sentences are checked as painted with the animations running.
    testing::MotionOn motion;
    ChainRecord record;
    model.setSwapChainCalls(standIns(record, [] { throw ChainSend::Problem::msg("Nothing was signed."); }));
    model.setSwapFrom("base:usdc");
    auto page = openPage();
    // Failing for 13 gives the no-route sentence.
    aggregator.failing = "13";
    type(*page, QStringLiteral("13"));
    quote();
    EXPECT_TRUE(testing::errorPainted(
        *page, QStringLiteral("No route can fill this swap right now. Try a larger amount or another pair.")));

    model.setErrorMessage(QStringLiteral("The bridge is unavailable."));
    // The amount change drops the quote's error, which brings the model's message to the line.
    page->setAmount(QStringLiteral("14"));
    EXPECT_TRUE(testing::errorPainted(*page, QStringLiteral("The bridge is unavailable.")));
    model.setErrorMessage(std::nullopt);

    model.setSwapFrom("sol:usdc");
    page = openPage();
    page->setAmount(QStringLiteral("3"));
    QTest::mouseClick(&page->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(testing::processEventsUntil([&] { return !page->running(); }));
    EXPECT_TRUE(testing::errorPainted(*page, QStringLiteral("Nothing was signed.")));
}

// With motion on: an estimate that rolled in is whole, the picker that unrolled shows its first
// coin, and once it has rolled back up it is gone and the page's sentence is on screen.
TEST_F(SwapViewTest, TheEstimateAndThePickerAreOnScreenOnceTheyRest)
{
    testing::MotionOn motion;
    auto page = openPage();
    // The page is settled first, and the test fails if it never comes to rest.
    ASSERT_TRUE(testing::settle(*page));
    type(*page, QStringLiteral("10"));
    ASSERT_EQ(page->estimateText().text(), QStringLiteral("9.49"));
    // The estimate is painted in the primary colour, whole rather than part-way through its roll.
    EXPECT_TRUE(testing::isPainted(page->estimateText(), Look::primary(page->estimateText())));

    page->togglePicker(Side::to);
    ASSERT_NE(page->picker(), nullptr);
    const auto rows = page->picker()->rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(testing::isPainted(*rows.front(), Look::primary(*rows.front())));

    // A QPointer, because the picker that rolls up may be deleted; the last check accepts it gone
    // or hidden.
    const QPointer<AssetPicker> picker = page->picker();
    page->togglePicker(Side::to);
    model.setErrorMessage(QStringLiteral("The bridge is unavailable."));
    EXPECT_TRUE(testing::errorPainted(*page, QStringLiteral("The bridge is unavailable.")));
    EXPECT_TRUE(picker == nullptr || !picker->isVisible());
}

TEST_F(SwapViewTest, AMoveOutlivesItsPage)
{
    ChainRecord record;
    // The record is declared before the page, so it outlives the page.
    model.setSwapChainCalls(standIns(record));
    auto page = openPage();
    page->setAmount(QStringLiteral("5"));
    QTest::mouseClick(&page->actionButton(), Qt::LeftButton);
    // Destroying the page straight after the click leaves the move running, and its toast still
    // reaches the model.
    page.reset();
    ASSERT_TRUE(testing::processEventsUntil([&] { return model.toast().has_value(); }));
    EXPECT_EQ(model.toast(), QStringLiteral("Submitted"));
}

} // namespace
} // namespace tarvel
