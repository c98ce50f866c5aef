/*
 * Exercises Async. run does work on a worker pool and hands its Outcome once to a callback on the
 * GUI thread, where the context lives. A Completion accepts only the first succeed or fail report
 * from any thread, and reports Abandoned when its last copy goes without a report. Nothing is
 * delivered to a context that is already destroyed. Timers::qt is checked to fire once unless its
 * handle is reset. Delivery is queued, so the tests pump the event loop with processEventsUntil.
 */
#include "TARVEL/Model/Async.hpp"
#include "TARVEL/Model/ErrorText.hpp"
#include "TARVEL/Model/Timers.hpp"

#include "support/ModelTestSupport.hpp"

#include <gtest/gtest.h>

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tarvel {
namespace {

class AsyncTest : public ::testing::Test {
protected:
    // A Qt application must exist before any queued delivery can be processed.
    AsyncTest() { testing::qtApp(); }

    // The fixture is built on the test's thread, so this records the GUI thread.
    QThread* gui = QThread::currentThread();
};

TEST_F(AsyncTest, RunsWorkOffTheGUIThreadAndResumesOnItOnce)
{
    QObject context;
    // The value is atomic because a worker writes it while the test thread reads it.
    std::atomic<QThread*> workedOn{nullptr};
    std::vector<int> values;
    QThread* resumedOn = nullptr;

    Async::run(
        &context,
        [&] {
            workedOn = QThread::currentThread();
            return 42;
        },
        [&](Async::Outcome<int> outcome) {
            resumedOn = QThread::currentThread();
            values.push_back(outcome.get());
        });

    ASSERT_TRUE(testing::processEventsUntil([&] { return !values.empty(); }));
    // One more pass would reveal a second delivery if one were queued.
    QCoreApplication::processEvents(); // nothing else may arrive
    EXPECT_EQ(values, std::vector<int>{42});
    EXPECT_NE(workedOn.load(), gui);
    EXPECT_EQ(resumedOn, gui);
}

TEST_F(AsyncTest, WhatTheWorkThrowsArrivesAsTheOutcome)
{
    QObject context;
    std::vector<QString> messages;

    // A runtime_error's message reaches the user as it is; the logic_error below becomes the
    // generic "Something went wrong.", and get rethrows the original exception.
    Async::run(
        &context, [] { throw std::runtime_error("The server sent too much."); },
        [&](Async::Outcome<void> outcome) { messages.push_back(userMessage(outcome.error())); });
    Async::run(
        &context, []() -> std::string { throw std::logic_error("vector::_M_range_check"); },
        [&](Async::Outcome<std::string> outcome) {
            EXPECT_THROW(outcome.get(), std::logic_error);
            messages.push_back(userMessage(outcome.error()));
        });

    ASSERT_TRUE(testing::processEventsUntil([&] { return messages.size() == 2; }));
    // The two works finish in either order, so the messages are sorted before the comparison.
    std::sort(messages.begin(), messages.end());
    EXPECT_EQ(messages, (std::vector<QString>{"Something went wrong.", "The server sent too much."}));
}

TEST_F(AsyncTest, OnlyTheFirstOfRacingReportsIsDelivered)
{
    QObject context;
    std::vector<int> delivered; // the winning thread, or -1 for a failure
    std::atomic<int> accepted{0};
    {
        Async::Completion<int> completion(&context, [&](Async::Outcome<int> outcome) {
            delivered.push_back(outcome.ok() ? outcome.get() : -1);
        });
        std::vector<std::thread> reporters;
        // 8 threads each report 200 times, alternating between success and failure, so 1600
        // reports race; exactly one of them may return true.
        for (int thread = 0; thread < 8; ++thread)
            reporters.emplace_back([&, thread] {
                for (int i = 0; i < 200; ++i) {
                    const bool first = (thread + i) % 2 == 0 ? completion.succeed(thread)
                                                             : completion.fail(std::make_exception_ptr(Cancelled()));
                    if (first)
                        ++accepted;
                }
            });
        for (auto& reporter : reporters)
            reporter.join();
    }
    EXPECT_EQ(accepted.load(), 1);

    ASSERT_TRUE(testing::processEventsUntil([&] { return !delivered.empty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered.size(), 1u);
}

TEST_F(AsyncTest, AReportLostByItsSourceStillEndsTheWaitOnce)
{
    QObject context;
    std::vector<QString> messages;
    {
        Async::Completion<int> completion(&context, [&](Async::Outcome<int> outcome) {
            EXPECT_THROW(outcome.get(), Async::Abandoned);
            messages.push_back(userMessage(outcome.error()));
        });
        // The copy shares one state. When both copies are gone without a report, a single
        // Abandoned outcome is delivered, and its message is the generic sentence.
        auto copy = completion; // the last handle, not the first, ends it
    }
    ASSERT_TRUE(testing::processEventsUntil([&] { return !messages.empty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(messages, std::vector<QString>{"Something went wrong."});
}

TEST_F(AsyncTest, NothingIsDeliveredToAContextThatIsGone)
{
    int resumed = 0;
    std::vector<bool> accepted;
    {
        // Reported, then the context goes before the event loop runs.
        auto context = std::make_unique<QObject>();
        Async::Completion<int> completion(context.get(), [&](Async::Outcome<int>) { ++resumed; });
        // succeed returns true as soon as the report is accepted, but the queued delivery is
        // dropped once the context dies before the loop runs.
        accepted.push_back(completion.succeed(1));
        context.reset();
        QCoreApplication::processEvents();
    }
    {
        // The context goes first; the report still counts as the one report.
        auto context = std::make_unique<QObject>();
        Async::Completion<int> completion(context.get(), [&](Async::Outcome<int>) { ++resumed; });
        context.reset();
        // With the context already gone, the first report is still accepted, and the second is
        // refused like any later report.
        accepted.push_back(completion.succeed(1));
        accepted.push_back(completion.succeed(2));
    }
    {
        // Work still running when its context goes.
        auto context = std::make_unique<QObject>();
        std::atomic<bool> release{false};
        Async::run(
            context.get(),
            [&] {
                // The busy wait keeps the work running while the context is destroyed.
                while (!release)
                    std::this_thread::yield();
                return 7;
            },
            [&](Async::Outcome<int>) { ++resumed; });
        context.reset();
        release = true;
        // Waiting for the pool makes sure the result has been posted before the loop gets its
        // chance to deliver it.
        Async::workers().waitForDone();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(resumed, 0);
    EXPECT_EQ(accepted, (std::vector<bool>{true, true, false}));
}

TEST_F(AsyncTest, QtTimersRunOnceUnlessCancelled)
{
    auto timers = Timers::qt();
    int kept = 0, cancelled = 0;

    // after returns a handle; resetting it before the timer fires cancels the call.
    auto keep = timers->after(std::chrono::milliseconds(1), [&] { ++kept; });
    auto drop = timers->after(std::chrono::milliseconds(1), [&] { ++cancelled; });
    drop.reset();

    // A later call that has run shows that the earlier two had their chance.
    bool last = false;
    auto after = timers->after(std::chrono::milliseconds(20), [&] { last = true; });
    ASSERT_TRUE(testing::processEventsUntil([&] { return last; }));
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(cancelled, 0);
}

} // namespace
} // namespace tarvel
