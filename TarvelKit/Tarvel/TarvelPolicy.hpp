#pragma once

#include "TarvelKit/Tarvel/TarvelTransfer.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvel {

// The Signer's side of the own chain's signed texts: reads a text back and refuses it, with one
// sentence for the user, when it is not exactly what the user confirmed. Texts are compared
// under canonical equivalence; lengths count user-perceived characters.
struct TarvelPolicy {
    // The only fee a transfer may carry.
    static constexpr std::string_view fee = "0.01 USDT";
    // The longest life of a read pass, in milliseconds (15 minutes).
    static constexpr std::uint64_t readPassLimit = 900000;
    // The whole form of an own-chain id.
    static constexpr std::string_view chainPattern = "^tarvel-[a-z0-9-]{1,32}$";

    struct ReadPass {
        std::string chain;
        std::string address;
        std::uint64_t until = 0; // milliseconds since 1970-01-01 UTC

        friend bool operator==(const ReadPass&, const ReadPass&) = default;
    };

    // No value for any text that TarvelMessages would not write exactly so.
    static std::optional<TarvelTransfer> parseTransfer(std::string_view text);
    static std::optional<ReadPass> parseRead(std::string_view text);

    // No value when the text is accepted, else the sentence that refuses it. `wallet` is the
    // wallet's EVM address; `to`, `amount` and `memo` are what the user confirmed.
    static std::optional<std::string> checkTransfer(std::string_view text, std::string_view wallet,
                                                    std::string_view to, std::string_view amount,
                                                    const std::optional<std::string>& memo);
    // `now` is in milliseconds since 1970-01-01 UTC.
    static std::optional<std::string> checkRead(std::string_view text, std::string_view wallet, std::uint64_t now);

    // At most 140 characters, and no control character, format character or line break.
    static bool isValidMemo(std::string_view memo);
    // Up to ten integer digits without a leading zero, up to six decimals not ending in 0; not 0.
    static bool isValidAmount(std::string_view text);

    // The display form of an own-chain address: from 13 characters on, the first 6, "…" and the
    // last 4; shorter text unchanged.
    static std::string shortForm(std::string_view address);
};

} // namespace tarvel
