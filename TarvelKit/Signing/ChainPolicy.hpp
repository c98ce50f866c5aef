#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvel {

// What the Signer accepts and how a signature is described to the user, for every network but
// the own chain.
namespace ChainPolicy {

// A base-unit amount as the coin's amount text: "150" with 2 decimals is "1.5", "0" is "0".
// Text that is not a base-unit amount comes back unchanged, and so does the amount when
// `decimals` lies outside 0 to 255 (no coin uses more than fits in a byte).
std::string formatUnits(std::string_view units, std::int64_t decimals);

// Another network's address for display: its first 6 characters, "…" and its last 4 once it has
// 15 characters or more; shorter text unchanged. Counts user-perceived characters.
std::string shortForm(std::string_view address);

} // namespace ChainPolicy
} // namespace tarvel
