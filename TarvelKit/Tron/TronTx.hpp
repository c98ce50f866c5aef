#pragma once

#include "TarvelKit/Encoding/UInt256.hpp"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarvel {

// Tron addresses, the call data the app hands to a Tron node, and the Signer's check of a
// transaction that a node built. A Tron address is the Base58Check text of 0x41 and a 20-byte
// account id; its hex form is the 42 lower-case hex digits of those 21 bytes.
struct TronTx {
    struct Problem : std::runtime_error {
        explicit Problem(const std::string& text) : std::runtime_error(text) {}
        static Problem bad(const std::string& text) { return Problem(text); }
    };

    // The USDT TRC-20 contract on Tron mainnet.
    static constexpr std::string_view usdtContract = "TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t";

    // No trimming: surrounding blanks make an address invalid.
    static bool isValidAddress(std::string_view text);
    // Throws Problem "Bad Tron address." for anything isValidAddress refuses.
    static std::string addressHex(std::string_view address);

    // transfer(address,uint256) call data without "0x": 136 hex digits.
    static std::string transferData(std::string_view recipient, const UInt256& amount);
    // A native TRX transfer contract in protocol-buffer form, as hex.
    static std::string transferContractHex(std::string_view owner, std::string_view recipient, std::uint64_t amount);
    static std::string varintHex(std::uint64_t value);

    // Checks a node-built transaction against what the user confirmed. `token` is "trx" or
    // "usdt"; `amount` is decimal base units. No value means accepted; otherwise the sentence
    // that refuses it. Never throws.
    static std::optional<std::string> check(std::string_view txID, std::string_view rawDataHex,
                                            std::string_view owner, std::string_view recipient,
                                            std::string_view token, std::string_view amount);
};

} // namespace tarvel
