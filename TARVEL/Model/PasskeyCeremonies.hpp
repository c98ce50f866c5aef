#pragma once

#include "TARVEL/Model/Async.hpp"
#include "TarvelKit/Crypto/SecureBytes.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tarvel {

// What a passkey ceremony gives the wallet model to hand to the Signer: the credential's id as
// base64url text without "=", and the PRF output of the wallet's salt.
struct PasskeyResult {
    std::string credential;
    SecureBytes prf;
};

// The two passkey ceremonies as the wallet model uses them: making the passkey of a new wallet,
// and asserting with one to sign in or to prove the user's presence. Started on the GUI thread;
// each `done` runs back on it exactly once. A dismissed sheet ends as an error whose text is
// "Cancelled.".
class PasskeyCeremonies {
public:
    using Done = std::function<void(Async::Outcome<PasskeyResult>)>;

    virtual ~PasskeyCeremonies() = default;

    virtual void create(Done done) = 0;
    // With a credential id only that passkey may answer; without one any passkey of the app.
    virtual void signIn(std::optional<std::string> credential, Done done) = 0;
};

} // namespace tarvel
