#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

class QThreadPool;

// The one way the app runs blocking work (chain reads, Signer calls, sends) off the GUI thread
// and comes back to it. A model starts the work from the GUI thread and names itself as the
// context; the work runs on a worker, and its outcome reaches `resume` on the GUI thread exactly
// once, or never when the context is destroyed first. Screens never call this; they start model
// operations and watch the model's state.
//
//     Async::run(this, [signer] { return signer->status(); },
//                [this](Async::Outcome<SignerStatus> outcome) { ... outcome.get() ... });
//
// Callback interfaces that may report more than once (a reply racing a dropped connection) are
// bridged with a Completion: the first report wins, the rest are refused.
namespace tarvel::Async {

// What the work gave: its value, or what it threw.
template <class T>
class Outcome {
public:
    static Outcome success(T value) { return Outcome(std::move(value)); }
    static Outcome failure(std::exception_ptr error) { return Outcome(std::move(error)); }

    bool ok() const { return std::holds_alternative<T>(state_); }
    // The value; rethrows the failure.
    T& get()
    {
        if (!ok())
            std::rethrow_exception(std::get<std::exception_ptr>(state_));
        return std::get<T>(state_);
    }
    std::exception_ptr error() const { return ok() ? nullptr : std::get<std::exception_ptr>(state_); }

private:
    explicit Outcome(T value) : state_(std::move(value)) {}
    explicit Outcome(std::exception_ptr error) : state_(std::move(error)) {}
    std::variant<T, std::exception_ptr> state_;
};

template <>
class Outcome<void> {
public:
    static Outcome success() { return Outcome(nullptr); }
    static Outcome failure(std::exception_ptr error) { return Outcome(std::move(error)); }

    bool ok() const { return !error_; }
    void get() const
    {
        if (error_)
            std::rethrow_exception(error_);
    }
    std::exception_ptr error() const { return error_; }

private:
    explicit Outcome(std::exception_ptr error) : error_(std::move(error)) {}
    std::exception_ptr error_;
};

// What a Completion reports when every handle to it is gone without a report: the waiting
// operation still ends (as "Something went wrong.") instead of waiting for ever.
struct Abandoned : std::exception {
    const char* what() const noexcept override { return "abandoned"; }
};

namespace detail {

// Shared by a completion's handles and its delivery on the GUI thread.
template <class T>
struct Landing {
    std::mutex lock;
    QObject* context = nullptr; // null once the context is destroyed
    QMetaObject::Connection watch;
    bool settled = false;
    std::optional<Outcome<T>> outcome;
    std::function<void(Outcome<T>)> resume; // run and dropped on the GUI thread only
};

} // namespace detail

// A one-time report of an outcome, from any thread, to `resume` on the context's thread.
// Copies share the report. Create it on the context's thread.
template <class T>
class Completion {
public:
    Completion(QObject* context, std::function<void(Outcome<T>)> resume)
        : owner_(std::make_shared<Owner>(std::make_shared<detail::Landing<T>>()))
    {
        Q_ASSERT(context != nullptr && QThread::currentThread() == context->thread());
        auto landing = owner_->landing;
        landing->context = context;
        landing->resume = std::move(resume);
        landing->watch = QObject::connect(context, &QObject::destroyed, [landing] {
            std::function<void(Outcome<T>)> dropped;
            {
                std::lock_guard guard(landing->lock);
                landing->context = nullptr;
                dropped = std::move(landing->resume);
            }
        });
    }

    // Each returns true for the first report only; later ones change nothing.
    bool settle(Outcome<T> outcome) const { return settle(owner_->landing, std::move(outcome)); }
    bool fail(std::exception_ptr error) const { return settle(Outcome<T>::failure(std::move(error))); }
    template <class... V>
    bool succeed(V&&... value) const
    {
        return settle(Outcome<T>::success(std::forward<V>(value)...));
    }

private:
    using LandingPtr = std::shared_ptr<detail::Landing<T>>;

    // The last handle gone without a report reports Abandoned.
    struct Owner {
        explicit Owner(LandingPtr l) : landing(std::move(l)) {}
        Owner(const Owner&) = delete;
        Owner& operator=(const Owner&) = delete;
        ~Owner()
        {
            try {
                settle(landing, Outcome<T>::failure(std::make_exception_ptr(Abandoned())));
            } catch (...) {
                // Nothing may leave a destructor; a report that cannot be posted is lost.
            }
        }
        LandingPtr landing;
    };

    static bool settle(const LandingPtr& landing, Outcome<T> outcome)
    {
        std::lock_guard guard(landing->lock);
        if (landing->settled)
            return false;
        landing->settled = true;
        if (landing->context == nullptr)
            return true;
        landing->outcome.emplace(std::move(outcome));
        // Posted while holding the lock, so the context cannot be destroyed in between: its
        // destruction waits for the lock, then discards this posted call.
        QMetaObject::invokeMethod(landing->context, [landing] { deliver(landing); }, Qt::QueuedConnection);
        return true;
    }

    static void deliver(const LandingPtr& landing)
    {
        std::optional<Outcome<T>> outcome;
        std::function<void(Outcome<T>)> resume;
        QMetaObject::Connection watch;
        {
            std::lock_guard guard(landing->lock);
            outcome = std::move(landing->outcome);
            landing->outcome.reset();
            resume = std::move(landing->resume);
            landing->resume = nullptr;
            watch = landing->watch;
        }
        QObject::disconnect(watch);
        if (resume && outcome)
            resume(std::move(*outcome));
    }

    std::shared_ptr<Owner> owner_;
};

// The workers for blocking work. Made on first use as a child of the application object, so
// quitting waits for work in progress; needs the application object to exist.
QThreadPool& workers();
void startOnWorker(std::function<void()> job);

// Runs `work` on a worker and hands its outcome to `resume` on the GUI thread, exactly once while
// `context` lives. Call it on the GUI thread. `resume` must handle its own errors.
template <class Work, class Resume>
void run(QObject* context, Work work, Resume resume)
{
    using T = std::invoke_result_t<Work&>;
    Completion<T> completion(context, std::function<void(Outcome<T>)>(std::move(resume)));
    auto job = [completion, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<T>) {
                work();
                completion.succeed();
            } else {
                completion.succeed(work());
            }
        } catch (...) {
            completion.fail(std::current_exception());
        }
    };
    startOnWorker(std::function<void()>(std::move(job)));
}

} // namespace tarvel::Async
