#pragma once

#include "TarvelKit/Crypto/SecureBytes.hpp"
#include "TarvelKit/Encoding/Bytes.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A FIDO2 authenticator (a security key on USB or NFC) reached through CTAP2, with the
// hmac-secret extension that WebAuthn's PRF maps onto. Both ceremonies block until the user
// touches the key, the key times out or the ceremony is stopped, so callers run them off the GUI
// thread. Tests put a fake behind this interface.
namespace tarvel::Fido {

// Why a ceremony ended without a result. what() is a technical text for developers; the app
// shows its own sentences.
class Error : public std::runtime_error {
public:
    enum class Kind {
        cancelled,      // the ceremony was stopped, the user refused on the key, or the key timed out
        noDevice,       // no security key is plugged in
        noCredential,   // the key holds no passkey that the request allows
        needsPIN,       // the key verifies its user by PIN, and was given none
        wrongPIN,       // the PIN given is not the key's; triesLeft says how many tries remain
        pinBlocked,     // too many wrong PINs: only a reset of the key opens it again
        pinAuthBlocked, // three wrong PINs in a row: the key takes no PIN until it is plugged in again
        pinNotSet,      // the key could verify by PIN, but none is set and it has no other way
        noVerification, // the key has no way at all to verify its user
        failed,         // anything else the key or the transport reported
    };

    Error(Kind kind, const std::string& what, std::optional<int> triesLeft = std::nullopt)
        : std::runtime_error(what), kind_(kind), triesLeft_(triesLeft)
    {
    }
    Kind kind() const { return kind_; }
    // The PIN tries the key has left, where it said.
    std::optional<int> triesLeft() const { return triesLeft_; }

private:
    Kind kind_;
    std::optional<int> triesLeft_;
};

// Ends one ceremony from another thread, whether the key already waits for the user or the
// ceremony has yet to reach it. The caller makes one for each ceremony and hands it to the key;
// a stop asked for once stays asked for, so it can never reach a later ceremony.
class Stop {
public:
    // Any thread. The key, if it waits on a device, is told at once.
    void request()
    {
        std::lock_guard guard(lock_);
        requested_ = true;
        if (interrupt_)
            interrupt_();
    }
    bool requested() const { return requested_; }

    // For the key while it talks to a device: `interrupt` runs when a stop is asked for, until
    // disarm(). It runs under this object's lock, so never after disarm() returned. False, and
    // nothing armed, when a stop was asked for already.
    bool arm(std::function<void()> interrupt)
    {
        std::lock_guard guard(lock_);
        if (requested_)
            return false;
        interrupt_ = std::move(interrupt);
        return true;
    }
    void disarm()
    {
        std::lock_guard guard(lock_);
        interrupt_ = nullptr;
    }

private:
    std::mutex lock_;
    std::atomic<bool> requested_ = false;
    std::function<void()> interrupt_;
};

struct RegistrationRequest {
    std::string relyingParty;
    ByteString clientData; // the challenge; the key signs its SHA-256
    ByteString userID;
    std::string userName;
    std::string userDisplayName;
    // hmac-secret salt for keys that can answer it at registration already.
    ByteString hmacSalt;
    // The key's PIN, for a key that verifies its user by PIN; none for one that verifies by
    // itself (a fingerprint).
    std::optional<SecureString> pin;
};

struct Registration {
    ByteString credentialID;
    bool hmacSecretSupported = false;
    std::optional<SecureBytes> hmacSecret;
};

struct AssertionRequest {
    std::string relyingParty;
    ByteString clientData;
    // Empty: any discoverable passkey of the relying party may answer.
    std::vector<ByteString> allowList;
    ByteString hmacSalt;
    std::optional<SecureString> pin; // as in a registration
};

struct Assertion {
    ByteString credentialID;
    std::optional<ByteString> userHandle;
    std::optional<SecureBytes> hmacSecret;
};

// Every ceremony verifies the user and, on registration, makes a discoverable credential. A key
// with built-in verification verifies by itself. One that verifies by PIN needs the request's
// PIN: without one it answers needsPIN before anything reaches the key (or pinBlocked, pinNotSet,
// noVerification when no PIN could help), and a wrong one is wrongPIN with the tries left.
class Authenticator {
public:
    virtual ~Authenticator() = default;

    virtual Registration makeCredential(const RegistrationRequest& request, Stop& stop) = 0;
    virtual Assertion getAssertion(const AssertionRequest& request, Stop& stop) = 0;
};

// The first FIDO2 security key plugged in, found anew for each ceremony.
std::shared_ptr<Authenticator> securityKey();

} // namespace tarvel::Fido
