/*
 * Tests ResumeOnce, a one-shot handoff where resume delivers a value and fail delivers an
 * exception, each returning whether it came first. Eight threads race resume and fail, and exactly
 * one may win. Later calls return false and leave the first outcome in place. wait returns the
 * stored value or rethrows the stored exception, and it also wakes a caller already blocked on
 * another thread.
 */
#include "Platform/ResumeOnce.hpp"

#include "support/HangLimit.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tarvel {
namespace {

// Replies, failures and connection loss race for the same waiter: exactly one of them wins,
// and the waiter sees exactly what the winner brought.
TEST(ResumeOnce, ExactlyOneOfManyRacingResumptionsReachesTheWaiter)
{
    for (int round = 0; round < 50; ++round) {
        ResumeOnce<std::string> once;
        std::atomic<int> winners = 0;
        // Stays -1 only if no thread won; the ASSERT on winners ends the round before it is read.
        std::atomic<int> winner = -1;
        std::vector<std::thread> racers;
        for (int i = 0; i < 8; ++i)
            racers.emplace_back([&, i] {
                // Even threads resume and odd ones fail, so the winner's parity decides which text
                // wait must yield; for example, winner 3 means "error 3".
                bool won = i % 2 == 0 ? once.resume("reply " + std::to_string(i))
                                      : once.fail(std::make_exception_ptr(std::runtime_error("error " + std::to_string(i))));
                if (won) {
                    ++winners;
                    winner = i;
                }
            });
        for (auto& racer : racers)
            racer.join();
        ASSERT_EQ(winners, 1);
        std::string seen;
        try {
            seen = once.wait();
        } catch (const std::runtime_error& error) {
            seen = error.what();
        }
        EXPECT_EQ(seen, (winner % 2 == 0 ? "reply " : "error ") + std::to_string(winner));
    }
}

TEST(ResumeOnce, LaterResumptionsDoNothing)
{
    ResumeOnce<int> failed;
    EXPECT_TRUE(failed.fail(std::make_exception_ptr(std::runtime_error("The Signer isn't running."))));
    // fail already won, so this resume is refused and wait still throws the first error.
    EXPECT_FALSE(failed.resume(7));
    EXPECT_THROW(failed.wait(), std::runtime_error);

    ResumeOnce<int> resumed;
    EXPECT_TRUE(resumed.resume(7));
    EXPECT_FALSE(resumed.fail(std::make_exception_ptr(std::runtime_error("late"))));
    EXPECT_FALSE(resumed.resume(8));
    EXPECT_EQ(resumed.wait(), 7);
}

// A caller already waiting, on its own thread, is woken by the first resumption from another,
// with what that one brought.
TEST(ResumeOnce, ACallerAlreadyWaitingIsWoken)
{
    for (const bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds ? "a reply" : "an error");
        auto once = std::make_shared<ResumeOnce<std::string>>();
        std::atomic<bool> waiting = false;
        auto caller = std::async(std::launch::async, [&waiting, once] {
            waiting = true;
            try {
                return once->wait();
            } catch (const std::runtime_error& error) {
                return std::string(error.what());
            }
        });
        // waiting is set just before wait, so the resumption may land before or after the caller
        // blocks; both orders must give the same result.
        while (!waiting)
            std::this_thread::yield();
        if (succeeds)
            once->resume("reply");
        else
            once->fail(std::make_exception_ptr(std::runtime_error("error")));
        // Bounded by hangLimit so a caller that is never woken fails the test instead of hanging
        // it.
        ASSERT_EQ(caller.wait_for(testing::hangLimit), std::future_status::ready);
        EXPECT_EQ(caller.get(), succeeds ? "reply" : "error");
    }
}

} // namespace
} // namespace tarvel
