#pragma once

#include <exception>
#include <future>
#include <mutex>
#include <optional>
#include <utility>

namespace tarvel {

// One waiting caller and the promise that wakes it. Replies, transport errors and connection
// loss may race to finish the same call; whichever comes first resumes the caller and every
// later attempt finds nothing left to resume. The promise is taken out under the lock and
// fulfilled outside it, so no lock is held while the caller wakes.
template <class T>
class ResumeOnce {
public:
    ResumeOnce() : future_(promise_->get_future()) {}
    ResumeOnce(const ResumeOnce&) = delete;
    ResumeOnce& operator=(const ResumeOnce&) = delete;

    // True when this call resumed the caller, false when someone already had.
    bool resume(T value)
    {
        auto cont = take();
        if (!cont)
            return false;
        cont->set_value(std::move(value));
        return true;
    }

    bool fail(std::exception_ptr error)
    {
        auto cont = take();
        if (!cont)
            return false;
        cont->set_exception(std::move(error));
        return true;
    }

    // Blocks the one caller until the first resumption, then returns its value or throws its
    // error. Call once.
    T wait() { return future_.get(); }

private:
    std::optional<std::promise<T>> take()
    {
        std::lock_guard guard(lock_);
        return std::exchange(promise_, std::nullopt);
    }

    std::mutex lock_;
    std::optional<std::promise<T>> promise_{std::in_place};
    std::future<T> future_;
};

} // namespace tarvel
