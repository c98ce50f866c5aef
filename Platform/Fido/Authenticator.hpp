#pragma once

#include "TarvelKit/Crypto/SecureBytes.hpp"
#include "TarvelKit/Encoding/Bytes.hpp"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A FIDO2 authenticator (a security key on USB or NFC) reached through CTAP2, with the
// hmac-secret extension that WebAuthn's PRF maps onto. Both ceremonies block until the user
// touches the key, the key times out or cancel() is called, so callers run them off the GUI
// thread. Tests put a fake behind this interface.
namespace tarvel::Fido {

// Why a ceremony ended without a result. what() is a technical text for developers; the app
// shows its own sentences.
class Error : public std::runtime_error {
public:
    enum class Kind {
        cancelled,    // cancel() was called, the user refused on the key, or the key timed out
        noDevice,     // no security key is plugged in
        noCredential, // the key holds no passkey that the request allows
        needsPIN,     // the key checks the user only through a PIN
        failed,       // anything else the key or the transport reported
    };

    Error(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

struct RegistrationRequest {
    std::string relyingParty;
    ByteString clientData; // the challenge; the key signs its SHA-256
    ByteString userID;
    std::string userName;
    std::string userDisplayName;
    // hmac-secret salt for keys that can answer it at registration already.
    ByteString hmacSalt;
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
};

struct Assertion {
    ByteString credentialID;
    std::optional<ByteString> userHandle;
    std::optional<SecureBytes> hmacSecret;
};

// Every ceremony asks for user verification and, on registration, a discoverable credential.
class Authenticator {
public:
    virtual ~Authenticator() = default;

    virtual Registration makeCredential(const RegistrationRequest& request) = 0;
    virtual Assertion getAssertion(const AssertionRequest& request) = 0;
    // Ends the ceremony in progress, if any, with Error::Kind::cancelled. Any thread.
    virtual void cancel() = 0;
};

// The first FIDO2 security key plugged in, found anew for each ceremony.
std::shared_ptr<Authenticator> securityKey();

} // namespace tarvel::Fido
