#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvel {

// Sends on every network but the own chain.
struct ChainSend {
    // Decimal text ("." as the point) as a base-unit digit string without leading zeros. No value
    // for more than one point, a non-digit, more fraction digits than decimals (never rounded),
    // or a zero amount.
    static std::optional<std::string> baseUnits(std::string_view text, std::int64_t decimals);
};

} // namespace tarvel
