#pragma once

#include "Platform/Fido/Authenticator.hpp"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tarvel::testing {

// A security key in memory. It records every request, answers as the test sets it up, and can
// hold a ceremony (as a key waiting for a touch does) until the test releases it or the
// ceremony is stopped. Its PRF output is SHA-256(credential id || salt), so a test can tell which
// salt it was given.
//
// It verifies its user by itself (a fingerprint) unless told to verify by PIN, as most keys do:
// then a ceremony without a PIN is refused before it reaches the key, a wrong PIN costs a try,
// three wrong ones in a row block PINs until the key is plugged in again, and no tries left
// block it for good.
class FakeAuthenticator final : public Fido::Authenticator {
public:
    enum class Verification { builtIn, pin, pinNotSet, none };

    // What registration answers; the PRF output, when given, is made from the request's salt.
    ByteString newCredential = {0xfb, 0xff, 0x01};
    bool hmacSecretSupported = true;
    bool hmacSecretAtRegistration = false;

    // What assertion answers. No credential: the first allowed one, else `anyCredential`.
    ByteString anyCredential = {0x3e, 0x3f, 0xfe, 0xff};
    std::optional<ByteString> userHandle = ByteString{1, 2, 3, 4};
    bool answersHmacSecret = true;

    // Thrown by the next ceremony instead of answering.
    std::optional<Fido::Error::Kind> failWith;

    // How it verifies its user; with a PIN, the PIN and the tries it has left.
    Verification verification = Verification::builtIn;
    std::string pin = "2468";
    int triesLeft = 8;

    // As a key that verifies by PIN with `tries` left.
    void verifyByPIN(std::string keyPIN, int tries = 8)
    {
        std::lock_guard guard(lock_);
        verification = Verification::pin;
        pin = std::move(keyPIN);
        triesLeft = tries;
    }
    // Unplugged and plugged in again: wrong PINs in a row count from nothing.
    void replug()
    {
        std::lock_guard guard(lock_);
        wrongInARow_ = 0;
    }
    int tries()
    {
        std::lock_guard guard(lock_);
        return triesLeft;
    }

    Fido::Registration makeCredential(const Fido::RegistrationRequest& request, Fido::Stop& stop) override
    {
        ceremony(stop, request.pin, [&] { registrations.push_back(request); });
        Fido::Registration registration;
        registration.credentialID = newCredential;
        registration.hmacSecretSupported = hmacSecretSupported;
        if (hmacSecretAtRegistration)
            registration.hmacSecret = output(newCredential, request.hmacSalt);
        return registration;
    }

    Fido::Assertion getAssertion(const Fido::AssertionRequest& request, Fido::Stop& stop) override
    {
        ceremony(stop, request.pin, [&] { assertions.push_back(request); });
        Fido::Assertion assertion;
        assertion.credentialID = request.allowList.empty() ? anyCredential : request.allowList.front();
        assertion.userHandle = userHandle;
        if (answersHmacSecret)
            assertion.hmacSecret = output(assertion.credentialID, request.hmacSalt);
        return assertion;
    }

    static SecureBytes output(ByteView credential, ByteView salt)
    {
        const ByteString digest = Bytes::sha256(concat({credential, salt}));
        return SecureBytes(digest.begin(), digest.end());
    }

    // From now on each ceremony waits for release() or its stop.
    void hold()
    {
        std::lock_guard guard(lock_);
        holding_ = true;
    }
    void release()
    {
        std::lock_guard guard(lock_);
        holding_ = false;
        changed_.notify_all();
    }
    // How many ceremonies have reached the key.
    std::size_t asked()
    {
        std::lock_guard guard(lock_);
        return registrations.size() + assertions.size();
    }
    // How many of them wait for a touch now.
    std::size_t waiting()
    {
        std::lock_guard guard(lock_);
        return waiting_;
    }

    std::vector<Fido::RegistrationRequest> registrations;
    std::vector<Fido::AssertionRequest> assertions;

private:
    using Kind = Fido::Error::Kind;

    // Records the request, checks the user as the key would, then waits for the touch.
    void ceremony(Fido::Stop& stop, const std::optional<SecureString>& given, const std::function<void()>& record)
    {
        if (!stop.arm([this] {
                std::lock_guard guard(lock_);
                changed_.notify_all();
            }))
            throw Fido::Error(Kind::cancelled, "fake stopped before");
        // Disarmed with the key's lock let go: a stop takes the two locks in the other order.
        struct Disarm {
            Fido::Stop& stop;
            ~Disarm() { stop.disarm(); }
        } disarm{stop};
        std::unique_lock guard(lock_);
        record();
        verify(given);
        ++waiting_;
        changed_.wait(guard, [&] { return !holding_ || stop.requested(); });
        --waiting_;
        if (stop.requested())
            throw Fido::Error(Kind::cancelled, "fake stop");
        if (failWith)
            throw Fido::Error(*failWith, "fake failure");
    }

    void verify(const std::optional<SecureString>& given)
    {
        switch (verification) {
        case Verification::builtIn:
            return;
        case Verification::pinNotSet:
            throw Fido::Error(Kind::pinNotSet, "fake without a PIN");
        case Verification::none:
            throw Fido::Error(Kind::noVerification, "fake without verification");
        case Verification::pin:
            break;
        }
        if (triesLeft <= 0)
            throw Fido::Error(Kind::pinBlocked, "fake PIN blocked", 0);
        if (!given)
            throw Fido::Error(Kind::needsPIN, "fake wants its PIN", triesLeft);
        if (wrongInARow_ >= 3)
            throw Fido::Error(Kind::pinAuthBlocked, "fake wants replugging");
        if (given->view() == pin) {
            triesLeft = 8;
            wrongInARow_ = 0;
            return;
        }
        --triesLeft;
        ++wrongInARow_;
        if (triesLeft == 0)
            throw Fido::Error(Kind::pinBlocked, "fake PIN blocked now", 0);
        if (wrongInARow_ == 3)
            throw Fido::Error(Kind::pinAuthBlocked, "fake wants replugging now");
        throw Fido::Error(Kind::wrongPIN, "fake wrong PIN", triesLeft);
    }

    std::mutex lock_;
    std::condition_variable changed_;
    bool holding_ = false;
    std::size_t waiting_ = 0;
    int wrongInARow_ = 0;
};

} // namespace tarvel::testing
