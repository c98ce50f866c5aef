#pragma once

#include "Platform/Fido/Authenticator.hpp"
#include "TARVEL/Model/Async.hpp"
#include "TARVEL/Model/PasskeyCeremonies.hpp"
#include "TarvelKit/Crypto/SecureBytes.hpp"
#include "TarvelKit/Encoding/Bytes.hpp"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarvel {

// The app's two passkey ceremonies on a FIDO2 security key, with WebAuthn's PRF carried as
// hmac-secret: creating the passkey of a new passkey wallet, and asserting with one to sign in,
// unlock or prove the user's presence. The wallet model is the only caller. Lives on the GUI
// thread; the key's blocking calls run on a worker and each caller's `done` runs back on the GUI
// thread exactly once, on a later turn of the event loop. A key that verifies its user by PIN
// has the caller's prompts ask for it, and again after a wrong one; the PIN goes to the key for
// that one ceremony only. One ceremony at a time: another one asked for meanwhile ends at once
// as "Cancelled." and the first goes on.
class Passkeys : public QObject, public PasskeyCeremonies {
    Q_OBJECT

public:
    // A ceremony that ended without a result; what() is the user's sentence.
    class Problem : public std::runtime_error {
    public:
        enum class Kind { failed, cancelled, lockKey, noPRF };

        static Problem failed(const std::string& sentence) { return Problem(Kind::failed, sentence); }
        static Problem cancelled();
        static Problem lockKey();
        static Problem noPRF();

        Kind kind() const { return kind_; }

    private:
        Problem(Kind kind, const std::string& sentence) : std::runtime_error(sentence), kind_(kind) {}
        Kind kind_;
    };

    // Fills the buffer with secure random bytes; false when the source failed.
    using RandomSource = std::function<bool(std::span<std::uint8_t>)>;

    explicit Passkeys(std::shared_ptr<Fido::Authenticator> key, RandomSource random = defaultRandom(),
                      QObject* parent = nullptr);

    // The app's one instance on the first security key plugged in. Made on first use, on the GUI
    // thread, and kept for the life of the process.
    static std::shared_ptr<Passkeys> shared();
    static RandomSource defaultRandom();

    // Registers a new passkey and gets its PRF output. A key that answers PRF only on assertion
    // is asked for one straight away, with the same PIN: the user touches it a second time.
    void create(PasskeyPrompts prompts, Done done) override;
    // Asserts with the stored credential only, or with any passkey of the relying party when
    // there is none or it does not decode.
    void signIn(std::optional<std::string> credential, PasskeyPrompts prompts, Done done) override;
    // Ends the ceremony in progress as "Cancelled.": a PIN question is dropped, a key that waits
    // stops waiting. Nothing when none is in progress.
    void cancel() override;
    bool pending() const { return run_ != nullptr; }

    // Credential ids as stored and sent: base64url, no "=". Decoding also takes the standard
    // alphabet, and gives nothing for text that is not Base64 or decodes to no bytes.
    static std::string credentialText(ByteView id);
    static std::optional<ByteString> credentialBytes(std::string_view text);
    // The hmac-secret salt that stands for a WebAuthn PRF input, as browsers derive it:
    // SHA-256("WebAuthn PRF" || 0x00 || input).
    static ByteString hmacSalt(ByteView prfInput);

private:
    struct Run;
    // One go at the key, its random bytes drawn on the GUI thread; it runs on a worker with the
    // PIN typed for it, if any.
    using Attempt = std::function<PasskeyResult(const std::optional<SecureString>& pin, Fido::Stop& stop)>;

    void start(std::function<Attempt()> prepare, PasskeyPrompts prompts, Done done);
    void attempt(const std::shared_ptr<Run>& run, std::optional<SecureString> pin);
    void landed(const std::shared_ptr<Run>& run, Async::Outcome<PasskeyResult> outcome);
    void askPIN(const std::shared_ptr<Run>& run, std::optional<std::string> problem);
    void answered(const std::shared_ptr<Run>& run, std::optional<SecureString> pin);
    void finish(const std::shared_ptr<Run>& run, Async::Outcome<PasskeyResult> outcome);

    std::shared_ptr<Fido::Authenticator> key_;
    RandomSource random_;
    std::shared_ptr<Run> run_;
};

} // namespace tarvel
