#pragma once

#include <array>
#include <nlohmann/json_fwd.hpp>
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
// A page of the chain's block explorer: its base (the Bitcoin explorer's for Bitcoin), then
// `path`, then `id` unchanged; none for the own chain, or when the joined text is not a URL.
std::optional<std::string> explorerPage(ChainID chain, std::string_view path, std::string_view id);
// The block-explorer page of an address on this chain (see explorerPage). Transaction pages are
// ChainSend::txURL.
std::optional<std::string> addressURL(ChainID chain, std::string_view address);
// Whether the network's addresses are the EVM family's "0x" and 40 hex digits: the own chain,
// Ethereum, BNB Chain, Base and Arbitrum.
bool takesEVMAddress(ChainID chain);

// How an address given for `chain` stands: it fits, it isn't of the network's family at all, or
// it is an EVM address whose mixed-case capitals don't match its checksum (a typo).
enum class AddressFit { fits, notOnNetwork, typo };
// The one test of an address a person gives for a network (a recipient, a contact) or that the
// app shows for one: the syntax test of the network's family (EVM, Solana, Tron, Bitcoin), and
// for an EVM address written in mixed case its checksum capitals. White space at either end is
// forgiven, as the family tests forgive it.
AddressFit addressFit(std::string_view address, ChainID chain);
bool addressFits(std::string_view address, ChainID chain);
// The sentence for an address that doesn't fit `chain`; none when it fits.
std::optional<std::string> addressProblem(std::string_view address, ChainID chain);

} // namespace Chains

// JSON form: the raw value as a string. Any other string fails to decode.
void to_json(nlohmann::json& json, ChainID chain);
void from_json(const nlohmann::json& json, ChainID& chain);
} // namespace tarvel
