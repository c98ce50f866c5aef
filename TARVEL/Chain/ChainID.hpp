#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tarvel {

// The eight networks, in display order. The own chain comes first.
enum class ChainID { tarvel, sol, eth, tron, bsc, btc, base, arb };

namespace Chains {

inline constexpr std::array<ChainID, 8> allCases = {ChainID::tarvel, ChainID::sol, ChainID::eth, ChainID::tron,
                                                    ChainID::bsc,    ChainID::btc, ChainID::base, ChainID::arb};

std::string_view rawValue(ChainID chain);
std::string_view name(ChainID chain);
// Exact, case-sensitive match against the raw values.
std::optional<ChainID> fromRaw(std::string_view raw);

} // namespace Chains
} // namespace tarvel
