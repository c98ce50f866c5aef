#pragma once

#include "TARVEL/Chain/ChainID.hpp"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarvel {

// Sends on every network but the own chain.
struct ChainSend {
    // A failure of chain access outside the HTTP client. Its one case, msg, carries the whole
    // sentence shown to the user, which what() returns unchanged.
    class Problem : public std::runtime_error {
    public:
        static Problem msg(std::string sentence) { return Problem(std::move(sentence)); }
        std::string sentence() const { return what(); }

    private:
        explicit Problem(std::string sentence) : std::runtime_error(std::move(sentence)) {}
    };

    // The first JSON-RPC node of an EVM chain, for quotes and broadcasts; throws
    // "Unknown network." for a chain without one.
    static std::string evmRPCURL(ChainID chain);

    // Decimal text ("." as the point) as a base-unit digit string without leading zeros. No value
    // for more than one point, a non-digit, more fraction digits than decimals (never rounded),
    // or a zero amount.
    static std::optional<std::string> baseUnits(std::string_view text, std::int64_t decimals);

    // The block explorer's page of a transaction: the chain's explorer base, then "/tx/" (or
    // "/#/transaction/" on Tron), then the hash as it stands. None for an empty hash, the own
    // chain, or text that is not a link.
    static std::optional<std::string> txURL(ChainID chain, std::string_view hash);
};

} // namespace tarvel
