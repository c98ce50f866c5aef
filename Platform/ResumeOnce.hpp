#pragma once

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace tarvel {

// One waiting caller and what wakes it. Replies, transport errors and connection loss may race
// to finish the same call; whichever comes first resumes the caller and every later attempt
// finds nothing left to resume. The outcome is stored under the lock and the caller woken
// outside it, so no lock is held while the caller wakes; a resumer still touches the object
// then, so both sides hold it (by a shared pointer). A call finished on the caller's own thread,
// before it waits, costs no system call.
template <class T>
class ResumeOnce {
public:
    ResumeOnce() = default;
    ResumeOnce(const ResumeOnce&) = delete;
    ResumeOnce& operator=(const ResumeOnce&) = delete;

    // True when this call resumed the caller, false when someone already had.
    bool resume(T value)
    {
        return finish([&] { value_.emplace(std::move(value)); });
    }

    bool fail(std::exception_ptr error)
    {
        return finish([&] { error_ = std::move(error); });
    }

    // Blocks the one caller until the first resumption, then returns its value or throws its
    // error. Call once.
    T wait()
    {
        std::unique_lock guard(lock_);
        finished_.wait(guard, [this] { return done_; });
        if (error_)
            std::rethrow_exception(error_);
        return std::move(*value_);
    }

private:
    template <class Store>
    bool finish(Store store)
    {
        {
            std::lock_guard guard(lock_);
            if (done_)
                return false;
            store();
            done_ = true;
        }
        finished_.notify_all();
        return true;
    }

    std::mutex lock_;
    std::condition_variable finished_;
    bool done_ = false;
    std::optional<T> value_;
    std::exception_ptr error_;
};

} // namespace tarvel
