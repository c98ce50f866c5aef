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

// What a ceremony asks of the one who started it while it runs, on the GUI thread. Without them
// a key that verifies by PIN ends the ceremony as cancelled.
struct PasskeyPrompts {
    // The PIN, or none when the user cancels: answered once, on the GUI thread.
    using PINAnswer = std::function<void(std::optional<SecureString> pin)>;

    // The key verifies its user by PIN: ask for it. `problem` says why it is asked again ("Wrong
    // PIN. 5 tries left."); none the first time.
    std::function<void(std::optional<std::string> problem, PINAnswer answer)> askPIN;
    // The PIN is on its way to the key, which now waits for the user's touch.
    std::function<void()> touch;
};

// The two passkey ceremonies as the wallet model uses them: making the passkey of a new wallet,
// and asserting with one to sign in or to prove the user's presence. Started on the GUI thread;
// each `done` runs back on it exactly once. A dismissed sheet ends as an error whose text is
// "Cancelled.".
class PasskeyCeremonies {
public:
    using Done = std::function<void(Async::Outcome<PasskeyResult>)>;

    virtual ~PasskeyCeremonies() = default;

    virtual void create(PasskeyPrompts prompts, Done done) = 0;
    // With a credential id only that passkey may answer; without one any passkey of the app.
    virtual void signIn(std::optional<std::string> credential, PasskeyPrompts prompts, Done done) = 0;
    // Ends the ceremony in progress as "Cancelled.", whether it waits for the PIN or for the key;
    // nothing when none is in progress.
    virtual void cancel() = 0;
};

} // namespace tarvel
