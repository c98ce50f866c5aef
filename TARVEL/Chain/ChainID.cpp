/*
 * Maps each of the eight chains to its lowercase raw key and its display name. It parses a raw key
 * back by trying every chain in allCases order. fromRaw depends on rawValue giving each chain a
 * distinct key; an unknown or differently cased string gives no value.
 */
#include "TARVEL/Chain/ChainID.hpp"

namespace tarvel::Chains {

std::string_view rawValue(ChainID chain)
{
    switch (chain) {
    case ChainID::tarvel: return "tarvel";
    case ChainID::sol: return "sol";
    case ChainID::eth: return "eth";
    case ChainID::tron: return "tron";
    case ChainID::bsc: return "bsc";
    case ChainID::btc: return "btc";
    case ChainID::base: return "base";
    case ChainID::arb: return "arb";
    }
    return "";
}

std::string_view name(ChainID chain)
{
    switch (chain) {
    case ChainID::tarvel: return "Tarvel";
    case ChainID::sol: return "Solana";
    case ChainID::eth: return "Ethereum";
    case ChainID::tron: return "Tron";
    case ChainID::bsc: return "BNB Chain";
    case ChainID::btc: return "Bitcoin";
    case ChainID::base: return "Base";
    case ChainID::arb: return "Arbitrum";
    }
    return "";
}

std::optional<ChainID> fromRaw(std::string_view raw)
{
    for (auto chain : allCases)
        if (rawValue(chain) == raw)
            return chain;
    return std::nullopt;
}

} // namespace tarvel::Chains
