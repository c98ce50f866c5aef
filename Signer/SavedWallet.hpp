#pragma once

#include "TarvelKit/Signing/PasswordBox.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace tarvel {

// The one wallet as the Signer keeps it in its sealed file. A password wallet holds its
// recovery phrase in a password box; a passkey wallet holds no secret at all, only the
// credential that re-creates it. The addresses are public and let the status name the wallet
// while it is locked.
struct SavedWallet {
    std::string kind; // "password" or "passkey"
    std::optional<PasswordBox> box;
    std::optional<std::string> credential;
    std::string evm;
    std::string tron;
    std::string solana;
    std::string bitcoin;
    std::int64_t autoLockMinutes = 0;

    nlohmann::json toJSON() const;
    // Throws DecodingError (JSONCoding.hpp) for a record that doesn't decode.
    static SavedWallet fromJSON(const nlohmann::json& json);

    friend bool operator==(const SavedWallet&, const SavedWallet&) = default;
};

} // namespace tarvel
