/*
 * Tests SwapQuotes, which waits for a pause in typing and then asks a quote function for swap
 * routes. Manual timers stand in for real time, and a fake aggregator records each amount asked,
 * answers with one route named "for <amount>", fails on "fail", and can hold an answer until
 * released. Each test calls restart with an ask or with nullopt, advances the timers, and lets
 * queued work settle before it reads routes, quoting and error. The wait is 450 ms: 449 ms never
 * fires it, and one more millisecond does.
 */
#include "TARVEL/Model/SwapQuotes.hpp"

#include "TARVEL/Chain/Send/ChainSend.hpp"
#include "TARVEL/Kit/support/KitTestSupport.hpp"
#include "TARVEL/Model/support/ModelTestSupport.hpp"
#include "TARVEL/Screens/Swap/SwapTestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvel {
namespace {

using namespace std::chrono_literals;
using testing::ManualTimers;

using testing::FakeAggregator;
using testing::catalogueCoin;
using testing::settleWork;
const WalletAddressBook& wallet = testing::swapWallet;

// Builds a base:usdc to eth:eth request from the shared test wallet; the amount text is what the
// fake aggregator records and puts in its route's tool name.
SwapQuotes::Ask ask(const char* amount)
{
    return {catalogueCoin("base:usdc"), catalogueCoin("eth:eth"), amount, wallet};
}

// Reduces the published routes to their tool names, so a whole answer compares against a vector of
// strings.
std::vector<std::string> tools(const SwapQuotes& quotes)
{
    std::vector<std::string> out;
    for (const auto& route : quotes.routes())
        out.push_back(route.tool);
    return out;
}

class SwapQuotesTest : public ::testing::Test {
protected:
    SwapQuotesTest() { testing::widgetApp(); }

    std::shared_ptr<ManualTimers> timers = std::make_shared<ManualTimers>();
    FakeAggregator aggregator;
    // Declared after timers and aggregator because members are built in declaration order, and the
    // constructor takes both.
    SwapQuotes quotes{timers, aggregator.function()};
};

TEST_F(SwapQuotesTest, QuickTypingAsksOnceForTheLastAmount)
{
    // Each restart begins the 450 ms wait again, so 4 × 449 ms of typing sends nothing; only the
    // later 1 ms, counted from the last restart, reaches the mark.
    for (const char* typed : {"1", "12", "12.", "12.5"}) {
        quotes.restart(ask(typed));
        timers->advance(449ms);
    }
    settleWork();
    EXPECT_TRUE(aggregator.asked().empty());
    EXPECT_FALSE(quotes.quoting());

    // quoting turns true as soon as the wait ends, before settleWork delivers the answer.
    timers->advance(1ms);
    EXPECT_TRUE(quotes.quoting());
    settleWork();
    EXPECT_EQ(aggregator.asked(), std::vector<std::string>{"12.5"});
    EXPECT_EQ(aggregator.addressesSeen(), wallet);
    EXPECT_EQ(tools(quotes), std::vector<std::string>{"for 12.5"});
    EXPECT_FALSE(quotes.quoting());
    EXPECT_FALSE(quotes.error());
}

TEST_F(SwapQuotesTest, AnAnswerForAnEarlierAmountIsNeverShown)
{
    std::vector<std::vector<std::string>> shown;
    // Keeps every list published through changed, so the test can show that "for 1" never reached
    // a listener.
    QObject::connect(&quotes, &SwapQuotes::changed, [&] { shown.push_back(tools(quotes)); });

    // The answer for "1" stays pending until release, so the next ask overtakes it.
    aggregator.hold("1");
    quotes.restart(ask("1"));
    timers->advance(450ms);
    ASSERT_TRUE(quotes.quoting());

    // The user types on while "1" is being quoted; "2" is quoted and answered first.
    quotes.restart(ask("2"));
    // A restart drops quoting at once, even though the held request for "1" is still out.
    EXPECT_FALSE(quotes.quoting());
    timers->advance(450ms);
    ASSERT_TRUE(testing::processEventsUntil([&] { return !quotes.quoting(); }));
    EXPECT_EQ(tools(quotes), std::vector<std::string>{"for 2"});

    // The late answer for "1" arrives after "2" was shown and must leave the routes as they are.
    aggregator.release();
    settleWork();
    EXPECT_EQ(tools(quotes), std::vector<std::string>{"for 2"});
    for (const auto& routes : shown)
        EXPECT_NE(routes, std::vector<std::string>{"for 1"});
}

TEST_F(SwapQuotesTest, FailureShowsItsSentenceUnlessItCameTooLate)
{
    quotes.restart(ask("fail"));
    timers->advance(450ms);
    settleWork();
    EXPECT_EQ(quotes.error(), QStringLiteral("No route can fill this swap right now. Try a larger amount or another pair."));
    EXPECT_TRUE(quotes.routes().empty());
    EXPECT_FALSE(quotes.quoting());

    // The next run forgets the error at once.
    quotes.restart(ask("3"));
    EXPECT_FALSE(quotes.error());

    // This failure is answered only after restart(nullopt) has ended its run, so its sentence must
    // not appear.
    aggregator.hold("fail");
    quotes.restart(ask("fail"));
    timers->advance(450ms);
    quotes.restart(std::nullopt);
    aggregator.release();
    settleWork();
    EXPECT_FALSE(quotes.error());
    EXPECT_FALSE(quotes.quoting());
}

TEST_F(SwapQuotesTest, NothingToAskClearsAndAsksNothing)
{
    quotes.restart(ask("5"));
    timers->advance(450ms);
    settleWork();
    ASSERT_FALSE(quotes.routes().empty());

    // nullopt clears the routes at once and arms no wait: ten seconds later only "5" was asked,
    // and no timer is pending.
    quotes.restart(std::nullopt);
    EXPECT_TRUE(quotes.routes().empty());
    timers->advance(10s);
    settleWork();
    EXPECT_EQ(aggregator.asked(), std::vector<std::string>{"5"});
    EXPECT_EQ(timers->waiting(), 0u);
}

TEST_F(SwapQuotesTest, ClearingRoutesLeavesTheWaitRunning)
{
    quotes.restart(ask("5"));
    timers->advance(450ms);
    settleWork();
    // clearRoutes empties the list but does not cancel a pending wait, so the ask for "6" below
    // still goes out.
    quotes.clearRoutes();
    EXPECT_TRUE(quotes.routes().empty());

    quotes.restart(ask("6"));
    quotes.clearRoutes();
    timers->advance(450ms);
    settleWork();
    EXPECT_EQ(tools(quotes), std::vector<std::string>{"for 6"});
}

TEST(SwapQuotesLifetime, AnAnswerAfterThePageWentIsDropped)
{
    testing::widgetApp();
    auto timers = std::make_shared<ManualTimers>();
    FakeAggregator aggregator;
    aggregator.hold("7");
    auto quotes = std::make_unique<SwapQuotes>(timers, aggregator.function());
    quotes->restart(ask("7"));
    timers->advance(450ms);
    // The SwapQuotes is destroyed while "7" is held; the answer released afterwards must be
    // dropped without touching it.
    quotes.reset();
    aggregator.release();
    settleWork();
    EXPECT_EQ(aggregator.asked(), std::vector<std::string>{"7"});
}

} // namespace
} // namespace tarvel
