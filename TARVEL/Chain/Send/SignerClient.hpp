#pragma once

#include "Platform/Ipc/IpcEndpoint.hpp"
#include "Platform/Ipc/ServiceStart.hpp"
#include "TarvelKit/Signing/SignerRecords.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvel {

// The app's one road to the Signer: every signature, every wallet change and every status read.
// Requests go out as JSON over the Signer's service connection, made on first use and kept for
// the life of the client. Calls block the calling thread (never the GUI thread) until the Signer
// answers or the connection is lost; any number may be in flight at once, and each caller is
// resumed exactly once. The user confirms before a request goes out (the proof step), so that
// takes as long as they like; the Signer's answer itself has a deadline (`answerWithin`).
class SignerClient {
public:
    // How long a call waits for the Signer, from its connection to the whole reply, past which it
    // ends as when no Signer runs ("The Signer isn't running."). The Signer answers one request
    // at a time and the slowest takes one password key derivation (600 000 rounds: well under a
    // second here, a few on a slow computer) and a read or write of the small wallet file, so
    // even a few such requests queued behind a disk that wakes up take far less.
    static constexpr std::chrono::seconds answerWithin{60};

    // What the owner hands over as the user's presence: the typed password for a password
    // wallet; the passkey's PRF output (standard Base64, padded) and the credential id for a
    // passkey wallet.
    struct Proof {
        std::optional<SecureString> password;
        std::optional<SecureString> prf;
        std::optional<std::string> credential;
    };

    // Asks the user for a proof under a reason text ("show your recovery phrase", ...). May
    // block while the prompt is up; throws to cancel (the model's "Cancelled."); no proof means
    // the wallet needs none.
    using Prove = std::function<std::optional<Proof>(const std::string& reason)>;

    // what() is the whole sentence the user sees.
    class SignerClientError : public std::runtime_error {
    public:
        enum class Case { refused, badReply, interrupted };

        static SignerClientError refused(std::string text) { return {Case::refused, std::move(text)}; }
        static SignerClientError badReply() { return {Case::badReply, "The Signer gave a bad answer."}; }
        static SignerClientError interrupted() { return {Case::interrupted, "The Signer isn't running."}; }

        Case which() const noexcept { return case_; }

    private:
        SignerClientError(Case which, std::string text) : std::runtime_error(std::move(text)), case_(which) {}
        Case case_;
    };

    struct Created {
        SignerStatus status;
        std::vector<SecureString> words;
    };

    // The app's client: the socket, in the user's runtime directory, of the Signer of the wallet
    // under the user's data folder (each wallet file has a Signer of its own), served by the
    // bundle's own Signer program and nothing else. When nothing answers there, the first call
    // starts that program (it keeps running after the app ends) and goes through once it answers;
    // started from this process, it keeps the same wallet.
    SignerClient();
    // A client of the Signer at `endpoint` (tests point it at a stand-in), starting it with
    // `launch` when nothing answers; `answerWithin` unless the endpoint has a deadline of its own.
    explicit SignerClient(Ipc::Endpoint endpoint, std::optional<Ipc::ServiceLaunch> launch = std::nullopt);
    ~SignerClient();
    SignerClient(const SignerClient&) = delete;
    SignerClient& operator=(const SignerClient&) = delete;

    // Unset, no request ever carries a proof. The model sets it once, after making the client.
    void setProve(Prove prove);

    // Sends the request as given; the reply whatever its `ok`.
    SignerReply call(const SignerRequest& request);
    // Sends the request as given; the reply's status ("status", "lock", "autoLock",
    // "createFromPhrase", "passkey").
    SignerStatus request(const SignerRequest& request);

    // With a password the request carries it and no proof is asked for; without one the proof
    // step runs under `reason`.
    SignerStatus unlock(const std::string& reason, std::optional<SecureString> password);
    Created createNew(SecureString password);
    std::vector<SecureString> revealPhrase();
    SignerStatus erase();
    // The signature of an own-chain text; a transfer asks for the user's presence, a read pass
    // does not.
    std::string sign(std::string message, SignIntent intent);
    // The whole reply: callers take `signed` or `signatures` from it. The proof reason is the
    // record's one-line summary.
    SignerReply signChain(const ChainSign& sign);

    // The proof reason of an own-chain transfer: "send <amount> USD₮ to <short recipient>".
    static std::string transferReason(const SignIntent& intent);

private:
    struct State;

    void attachProof(SignerRequest& request, const std::string& reason);

    std::shared_ptr<State> state_;
};

} // namespace tarvel
