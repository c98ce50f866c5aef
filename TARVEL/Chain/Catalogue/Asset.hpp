#pragma once

#include "TARVEL/Chain/Catalogue/ChainID.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

// One coin of the wallet. Coins are named by `id` everywhere ("sol:usdc": the chain's raw value,
// a colon, a coin key).
struct Asset {
    std::string id;
    ChainID chain;
    std::string symbol;
    std::string name;
    std::int64_t decimals;
    // Token contract (EVM, Tron) or mint (Solana), exactly as published; none for a native coin.
    std::optional<std::string> contract;
    bool native;
    bool stable;
    // The price service's id ("coingecko:…"); none for stable coins.
    std::optional<std::string> price;

    friend bool operator==(const Asset&, const Asset&) = default;

    // The built-in coins, in display order. Every list of coins is built from it.
    static const std::vector<Asset>& catalogue();
    // The catalogue rows on one chain, in catalogue order.
    static std::vector<Asset> assets(ChainID on);
    // The catalogue row with exactly this id; none when no row has it.
    static const Asset* find(std::string_view id);
    // The own chain's coin: the first catalogue row, and what a page shows when its coin is unknown.
    static constexpr std::string_view ownCoinID = "tarvel:usdt";
    static const Asset& ownCoin();
    // The catalogue row with this id, else the own chain's coin.
    static const Asset& findOrOwnCoin(std::string_view id);
};

// Stable coins first, then by symbol; a stable sort, so equal coins keep their order.
void sortAssets(std::vector<Asset>& assets);

} // namespace tarvel

template <>
struct std::hash<tarvel::Asset> {
    std::size_t operator()(const tarvel::Asset& asset) const noexcept;
};
