#include "TARVEL/Chain/Net/TaskGroup.hpp"

#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <set>
#include <stdexcept>
#include <string>

namespace tarvel {
namespace {

TEST(TaskGroup, HandsBackResultsInTheOrderChildrenFinish)
{
    // The first child waits until the parent has collected the second: finishing order, not
    // adding order, decides what next() gives.
    std::promise<void> secondCollected;
    auto mayFinish = secondCollected.get_future();
    TaskGroup<std::string> group;
    group.add([&mayFinish] {
        mayFinish.wait();
        return std::string("slow");
    });
    group.add([] { return std::string("fast"); });

    EXPECT_EQ(group.next(), "fast");
    secondCollected.set_value();
    EXPECT_EQ(group.next(), "slow");
    EXPECT_EQ(group.next(), std::nullopt);
}

TEST(TaskGroup, ChildrenRunSideBySide)
{
    // Every child waits for all the others to have started: run one after another, they would
    // never finish.
    constexpr int children = 16;
    std::latch started(children);
    TaskGroup<int> group;
    for (int i = 0; i < children; ++i)
        group.add([&started, i] {
            started.arrive_and_wait();
            return i;
        });
    std::set<int> seen;
    while (auto value = group.next())
        seen.insert(*value);
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(children));
}

TEST(TaskGroup, AChildsFailureReachesTheParentAndTheOthersStillArrive)
{
    TaskGroup<int> group;
    group.add([]() -> int { throw std::runtime_error("The node failed."); });
    std::promise<void> failureSeen;
    auto afterFailure = failureSeen.get_future();
    group.add([&afterFailure] {
        afterFailure.wait();
        return 7;
    });

    try {
        group.next();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "The node failed.");
    }
    failureSeen.set_value();
    EXPECT_EQ(group.next(), 7);
    EXPECT_EQ(group.next(), std::nullopt);
}

TEST(TaskGroup, EmptyGroupHasNothingToHandBack)
{
    TaskGroup<int> group;
    EXPECT_EQ(group.next(), std::nullopt);
}

} // namespace
} // namespace tarvel
