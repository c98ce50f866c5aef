#pragma once

#include "Platform/Fido/Authenticator.hpp"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace tarvel::testing {

// A security key in memory. It records every request, answers as the test sets it up, and can
// hold a ceremony (as a key waiting for a touch does) until the test releases or cancels it.
// Its PRF output is SHA-256(credential id || salt), so a test can tell which salt it was given.
class FakeAuthenticator final : public Fido::Authenticator {
public:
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

    Fido::Registration makeCredential(const Fido::RegistrationRequest& request) override
    {
        wait([&] { registrations.push_back(request); });
        if (failWith)
            throw Fido::Error(*failWith, "fake failure");
        Fido::Registration registration;
        registration.credentialID = newCredential;
        registration.hmacSecretSupported = hmacSecretSupported;
        if (hmacSecretAtRegistration)
            registration.hmacSecret = output(newCredential, request.hmacSalt);
        return registration;
    }

    Fido::Assertion getAssertion(const Fido::AssertionRequest& request) override
    {
        wait([&] { assertions.push_back(request); });
        if (failWith)
            throw Fido::Error(*failWith, "fake failure");
        Fido::Assertion assertion;
        assertion.credentialID = request.allowList.empty() ? anyCredential : request.allowList.front();
        assertion.userHandle = userHandle;
        if (answersHmacSecret)
            assertion.hmacSecret = output(assertion.credentialID, request.hmacSalt);
        return assertion;
    }

    void cancel() override
    {
        std::lock_guard guard(lock_);
        cancelled_ = true;
        changed_.notify_all();
    }

    static SecureBytes output(ByteView credential, ByteView salt)
    {
        const ByteString digest = Bytes::sha256(concat({credential, salt}));
        return SecureBytes(digest.begin(), digest.end());
    }

    // From now on each ceremony waits for release() or cancel().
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

    std::vector<Fido::RegistrationRequest> registrations;
    std::vector<Fido::AssertionRequest> assertions;

private:
    void wait(const std::function<void()>& record)
    {
        std::unique_lock guard(lock_);
        record();
        changed_.wait(guard, [this] { return !holding_ || cancelled_; });
        if (cancelled_) {
            cancelled_ = false;
            throw Fido::Error(Fido::Error::Kind::cancelled, "fake cancel");
        }
    }

    std::mutex lock_;
    std::condition_variable changed_;
    bool holding_ = false;
    bool cancelled_ = false;
};

} // namespace tarvel::testing
