#pragma once

#include "TarvelKit/Encoding/Bytes.hpp"
#include "TarvelKit/Encoding/RLP.hpp"
#include "TarvelKit/Encoding/UInt256.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvel {

class EVMKey;
struct EVMSignature;

// An EVM transaction as the app quotes it and the Signer signs it. Amounts and fees are decimal
// wei texts; the presence of maxFeePerGas selects the EIP-1559 envelope, else legacy EIP-155.
struct EVMTx {
    struct Problem : std::runtime_error {
        explicit Problem(const std::string& text) : std::runtime_error(text) {}
    };

    std::uint64_t chainId = 0;
    std::uint64_t nonce = 0;
    std::optional<std::string> maxPriorityFeePerGas;
    std::optional<std::string> maxFeePerGas;
    std::optional<std::string> gasPrice;
    std::uint64_t gas = 0;
    std::string to;
    std::string value;
    std::string data;

    // Stores `to` lower-cased; a record read from JSON keeps every field as written.
    static EVMTx make(std::uint64_t chainId, std::uint64_t nonce, std::optional<std::string> maxPriorityFeePerGas,
                      std::optional<std::string> maxFeePerGas, std::optional<std::string> gasPrice,
                      std::uint64_t gas, std::string to, std::string value, std::string data);

    bool isLegacy() const noexcept { return !maxFeePerGas.has_value(); }
    // value + gas × fee per gas; none when anything is unreadable or overflows.
    std::optional<UInt256> maxCost() const;

    std::vector<RLP> rlpFields() const;
    ByteString unsignedPayload() const;
    ByteString signingHash() const;
    // The raw signed transaction, ready to broadcast.
    ByteString signedTransaction(const EVMSignature& signature) const;
    // Signs the signing hash with the key and gives the raw signed transaction, reading the
    // fields once for both.
    ByteString sign(const EVMKey& key) const;

    nlohmann::json toJSON() const;
    static EVMTx fromJSON(const nlohmann::json& json);

    friend bool operator==(const EVMTx&, const EVMTx&) = default;
};

} // namespace tarvel
