#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarvel {

// An authentication context: one session of asking for the device owner's presence. Keys that
// demand presence are used under the context that was authenticated. Platforms may extend it.
class AuthenticationContext {
public:
    virtual ~AuthenticationContext() = default;

    // The title of the prompt's cancel button; empty leaves the platform's own.
    std::string cancelTitle;
};

// A refusal or failure of device-owner authentication; what() is the platform's sentence.
class PresenceError : public std::runtime_error {
public:
    enum class Code {
        userCancel,
        appCancel,
        systemCancel,
        notAvailable,
        authenticationFailed,
        other,
    };

    PresenceError(Code code, const std::string& what) : std::runtime_error(what), code_(code) {}

    Code code() const noexcept { return code_; }
    bool isCancellation() const noexcept
    {
        return code_ == Code::userCancel || code_ == Code::appCancel || code_ == Code::systemCancel;
    }

private:
    Code code_;
};

// The answer to one request for the owner's presence: given once, from any thread. Only the
// first answer counts; a reply dropped without an answer answers "not authenticated, no error",
// so that whoever waits is always woken. Move-only.
class PresenceReply {
public:
    struct Answer {
        bool authenticated = false;
        std::optional<PresenceError> error;
    };

private:
    struct State {
        std::mutex mutex;
        std::condition_variable given;
        std::optional<Answer> answer;

        void give(Answer value)
        {
            {
                std::lock_guard lock(mutex);
                if (answer)
                    return;
                answer = std::move(value);
            }
            given.notify_all();
        }
    };

public:
    PresenceReply() : state_(std::make_shared<State>()) {}
    PresenceReply(PresenceReply&&) noexcept = default;
    PresenceReply& operator=(PresenceReply&& other) noexcept
    {
        if (this != &other) {
            answerIfUnanswered();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    PresenceReply(const PresenceReply&) = delete;
    PresenceReply& operator=(const PresenceReply&) = delete;
    ~PresenceReply() { answerIfUnanswered(); }

    void operator()(Answer answer) const
    {
        if (state_)
            state_->give(std::move(answer));
    }

    // A handle on the same answer for the one who waits; it never answers by being dropped.
    class Waiter {
    public:
        Answer wait() const
        {
            std::unique_lock lock(state_->mutex);
            state_->given.wait(lock, [this] { return state_->answer.has_value(); });
            return *state_->answer;
        }

    private:
        friend class PresenceReply;
        explicit Waiter(std::shared_ptr<State> state) : state_(std::move(state)) {}
        std::shared_ptr<State> state_;
    };

    Waiter waiter() const { return Waiter(state_); }

private:
    void answerIfUnanswered() noexcept
    {
        if (!state_)
            return;
        try {
            state_->give(Answer{});
        } catch (...) {
            // Locking failed: nothing can be given, and nothing may leave a destructor.
        }
    }

    std::shared_ptr<State> state_;
};

// Device-owner authentication (biometrics or the account password). The library only declares
// it; the platform layer implements it, tests put a fake behind it.
class PresenceServices {
public:
    virtual ~PresenceServices() = default;

    virtual std::unique_ptr<AuthenticationContext> makeContext() const = 0;
    // Asks for the owner's presence with the reason shown in the prompt, and answers the reply
    // once, now or later from any thread. The context outlives the answer.
    virtual void evaluateOwnerAuthentication(AuthenticationContext& context, std::string_view reason,
                                             PresenceReply reply) const = 0;
};

} // namespace tarvel
