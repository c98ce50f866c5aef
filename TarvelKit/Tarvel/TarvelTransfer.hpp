#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarvel {

// One own-chain transfer, as written in its signed text. TarvelPolicy::parseTransfer reads it
// back from a text.
struct TarvelTransfer {
    std::string chain;  // the own chain's id, such as "tarvel-1"
    std::string from;   // the sender: the wallet's EVM address, lower-case hex with "0x"
    std::string to;     // the recipient's address
    std::string amount; // USD₮ as decimal text, without unit
    std::string fee;    // the fee with its unit, "0.01 USDT"
    std::uint64_t nonce = 0;
    std::optional<std::string> memo;

    // The same text as TarvelMessages::transfer of these fields.
    std::string text() const;

    friend bool operator==(const TarvelTransfer&, const TarvelTransfer&) = default;
};

} // namespace tarvel
