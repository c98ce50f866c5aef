#pragma once

#include "TarvelKit/Encoding/Bytes.hpp"
#include "TarvelKit/Crypto/SecureBytes.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <exception>
#include <string_view>

namespace tarvel {

// A saved wallet's secret encrypted under the user's password, on the Signer's side: the PBKDF2
// salt and iteration count that made the key, and the AES-GCM box (nonce ‖ ciphertext ‖ tag).
// The Signer chooses the iteration count; the record keeps it so a box opens after a change.
struct PasswordBox {
    // A failure whose what() is the sentence the user sees.
    class Problem : public std::exception {
    public:
        enum class Case { wrong, weak, broken };

        explicit Problem(Case kind) noexcept : kind_(kind) {}

        Case kind() const noexcept { return kind_; }
        const char* what() const noexcept override;

        friend bool operator==(const Problem& a, const Problem& b) noexcept { return a.kind_ == b.kind_; }

    private:
        Case kind_;
    };

    static constexpr std::size_t minimumPasswordLength = 8;
    static constexpr std::size_t saltSize = 16;

    ByteString salt;
    std::int64_t rounds = 0;
    ByteString box;

    // Throws weak for a password under 8 user-perceived characters, broken when the random
    // source, the derivation or the encryption fails.
    static PasswordBox seal(ByteView secret, std::string_view password, std::int64_t rounds);
    // The secret; throws wrong when the box does not authenticate under the password's key
    // (a wrong password and a tampered box look the same), broken for a box that can't be read.
    SecureBytes open(std::string_view password) const;
    // The 32-byte AES key of a password; throws broken for an iteration count outside 32 bits
    // or a failed derivation.
    static SecureBytes key(std::string_view password, ByteView salt, std::int64_t rounds);

    nlohmann::json toJSON() const;
    // Throws DecodingError (JSONCoding.hpp) for a record that doesn't decode.
    static PasswordBox fromJSON(const nlohmann::json& json);

    friend bool operator==(const PasswordBox&, const PasswordBox&) = default;
};

} // namespace tarvel
