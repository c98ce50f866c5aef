#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace tarvel {

// Blocking child tasks run side by side, each on a thread of its own, with their results handed
// back to the parent one at a time as they finish. Chain access is made of blocking network
// calls, so a read that must not wait for its neighbours becomes a child here; the parent then
// merges the results alone, without a lock.
//
//     TaskGroup<Balances> group;
//     for (const auto& read : reads)
//         group.add([read] { return read(); });
//     while (auto balances = group.next())
//         merge(*balances);
//
// The destructor waits for every child still running, so nothing a child captured by reference
// goes away under it. A child's exception reaches the parent from the next() that collects it.
template <class Result>
class TaskGroup {
public:
    TaskGroup() = default;
    ~TaskGroup()
    {
        for (auto& thread : threads_)
            thread.join();
    }
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    // Starts `child` at once. When the system has no thread to spare, the child runs right here
    // on the caller's thread instead: its result comes later, but it is never lost.
    void add(std::function<Result()> child)
    {
        {
            std::lock_guard lock(mutex_);
            ++running_;
        }
        try {
            threads_.emplace_back([this, child] { finish(run(child)); });
        } catch (...) {
            // No thread was started (none to spare, or no memory to track one).
            finish(run(child));
        }
    }

    // The result of the next child to finish, in finishing order; none once every child added so
    // far has been collected. Blocks while children are still running.
    std::optional<Result> next()
    {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [this] { return !done_.empty() || running_ == 0; });
        if (done_.empty())
            return std::nullopt;
        Outcome outcome = std::move(done_.front());
        done_.pop_front();
        lock.unlock();
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        return std::move(outcome.value);
    }

private:
    struct Outcome {
        std::optional<Result> value;
        std::exception_ptr error;
    };

    static Outcome run(const std::function<Result()>& child)
    {
        try {
            return {child(), nullptr};
        } catch (...) {
            return {std::nullopt, std::current_exception()};
        }
    }

    void finish(Outcome outcome)
    {
        std::lock_guard lock(mutex_);
        done_.push_back(std::move(outcome));
        --running_;
        finished_.notify_one();
    }

    std::mutex mutex_;
    std::condition_variable finished_;
    std::deque<Outcome> done_;
    std::size_t running_ = 0;
    std::vector<std::thread> threads_;
};

} // namespace tarvel
