#pragma once

#include "TarvelKit/Signing/ChainSign.hpp"
#include "TarvelKit/Crypto/SecureBytes.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

// The records that cross the Signer's interface. Both sides use them: the app encodes requests
// and decodes replies, the Signer the other way round. Decoding is strict and throws
// DecodingError (JSONCoding.hpp); absent optional fields are never written.
//
// Passwords, passkey output and recovery words are held as SecureString so the records wipe
// them when dropped. Requests and replies travel as `wireText()` / `fromWireText()`, which write
// and read those fields without a plain copy anywhere; `toJSON()` puts them in ordinary strings
// and is only for records without them.

// What the user confirmed for an own-chain signature: "tarvel-transfer" with recipient, amount
// and memo, or "tarvel-read" with nothing else.
struct SignIntent {
    std::string kind;
    std::optional<std::string> to;
    std::optional<std::string> amount;
    std::optional<std::string> memo;

    explicit SignIntent(std::string kind, std::optional<std::string> to = std::nullopt,
                        std::optional<std::string> amount = std::nullopt,
                        std::optional<std::string> memo = std::nullopt);

    nlohmann::json toJSON() const;
    static SignIntent fromJSON(const nlohmann::json& json);

    friend bool operator==(const SignIntent&, const SignIntent&) = default;
};

// App to Signer. The app always sends v = 1.
struct SignerRequest {
    std::int64_t v = 1;
    std::string kind;
    std::optional<std::vector<SecureString>> words;
    std::optional<std::string> reason;
    std::optional<std::string> message;
    std::optional<SignIntent> intent;
    std::optional<std::int64_t> minutes;
    std::optional<ChainSign> chainTx;
    std::optional<SecureString> password;
    // Base64 (standard alphabet, padded) of a passkey's PRF output.
    std::optional<SecureString> prf;
    std::optional<std::string> credential;

    SignerRequest(std::int64_t v, std::string kind, std::optional<std::vector<SecureString>> words = std::nullopt,
                  std::optional<std::string> reason = std::nullopt, std::optional<std::string> message = std::nullopt,
                  std::optional<SignIntent> intent = std::nullopt, std::optional<std::int64_t> minutes = std::nullopt,
                  std::optional<ChainSign> chainTx = std::nullopt, std::optional<SecureString> password = std::nullopt,
                  std::optional<SecureString> prf = std::nullopt, std::optional<std::string> credential = std::nullopt);

    nlohmann::json toJSON() const;
    static SignerRequest fromJSON(const nlohmann::json& json);
    SecureString wireText() const;
    static SignerRequest fromWireText(std::string_view text);

    friend bool operator==(const SignerRequest&, const SignerRequest&) = default;

private:
    // Every field but the secret ones.
    nlohmann::json plainJSON() const;
};

// The Signer's state. No `evm` address means no wallet exists.
struct SignerStatus {
    bool locked = true;
    // "password" or "passkey": how the wallet is guarded.
    std::optional<std::string> kind;
    std::optional<std::string> evm;
    std::optional<std::string> tron;
    std::optional<std::string> solana;
    std::optional<std::string> bitcoin;
    std::optional<std::int64_t> autoLockMinutes;
    std::optional<std::string> credential;

    explicit SignerStatus(bool locked, std::optional<std::string> kind = std::nullopt,
                          std::optional<std::string> evm = std::nullopt, std::optional<std::string> tron = std::nullopt,
                          std::optional<std::string> solana = std::nullopt,
                          std::optional<std::string> bitcoin = std::nullopt,
                          std::optional<std::int64_t> autoLockMinutes = std::nullopt,
                          std::optional<std::string> credential = std::nullopt);

    nlohmann::json toJSON() const;
    static SignerStatus fromJSON(const nlohmann::json& json);

    friend bool operator==(const SignerStatus&, const SignerStatus&) = default;
};

// Signer to app. `error` is the whole sentence to show when `ok` is false.
struct SignerReply {
    std::int64_t v = 1;
    bool ok = false;
    std::optional<std::string> error;
    std::optional<SignerStatus> status;
    std::optional<std::vector<SecureString>> words;
    std::optional<std::string> signature;
    // The signed transaction ready to broadcast; its JSON key is "signed".
    std::optional<std::string> signedTx;
    std::optional<std::vector<std::string>> signatures;

    // `signedTx` and `signatures` start absent and are set afterwards.
    SignerReply(std::int64_t v, bool ok, std::optional<std::string> error = std::nullopt,
                std::optional<SignerStatus> status = std::nullopt,
                std::optional<std::vector<SecureString>> words = std::nullopt,
                std::optional<std::string> signature = std::nullopt);

    nlohmann::json toJSON() const;
    static SignerReply fromJSON(const nlohmann::json& json);
    SecureString wireText() const;
    static SignerReply fromWireText(std::string_view text);

    friend bool operator==(const SignerReply&, const SignerReply&) = default;

private:
    // Every field but the secret ones.
    nlohmann::json plainJSON() const;
};

} // namespace tarvel
