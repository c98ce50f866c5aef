/*
 * Holds the built-in coin table, built once on first use and kept until the program exits, and
 * looks rows up in it by id or by chain. find scans for an exact id. findOrOwnCoin falls back to
 * the first row, so that row must stay the own coin. sortAssets orders any list of copies with
 * stable coins first. The std::hash specialisation folds in every field, so assets that compare
 * equal hash alike.
 */
#include "TARVEL/Chain/Catalogue/Asset.hpp"

#include <algorithm>
#include <iterator>

namespace tarvel {
namespace {

// Row order is display order, and the first row must be the own coin because ownCoin and
// findOrOwnCoin read front(). Fields follow Asset's declaration order: id, chain, symbol, name,
// decimals, contract, native, stable, price. Decimals belong to the row, not the symbol:
// "bsc:usdt" has 18 while "eth:usdt" has 6.
std::vector<Asset> builtInCatalogue()
{
    using C = ChainID;
    using std::nullopt;
    return {
        {std::string(Asset::ownCoinID), C::tarvel, "USD₮", "USD₮ on Tarvel", 6, nullopt, true, true, nullopt},
        {"sol:sol", C::sol, "SOL", "Solana", 9, nullopt, true, false, "coingecko:solana"},
        {"sol:usdt", C::sol, "USDT", "Tether USD", 6, "Es9vMFrzaCERmJfrF4H2FYD4KCoNkY11McCe8BenwNYB", false, true, nullopt},
        {"sol:usdc", C::sol, "USDC", "USD Coin", 6, "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v", false, true, nullopt},
        {"eth:eth", C::eth, "ETH", "Ether", 18, nullopt, true, false, "coingecko:ethereum"},
        {"eth:usdt", C::eth, "USDT", "Tether USD", 6, "0xdAC17F958D2ee523a2206206994597C13D831ec7", false, true, nullopt},
        {"eth:usdc", C::eth, "USDC", "USD Coin", 6, "0xA0b86991c6218b36c1d19D4a2e9Eb0cE3606eB48", false, true, nullopt},
        {"tron:trx", C::tron, "TRX", "TRON", 6, nullopt, true, false, "coingecko:tron"},
        {"tron:usdt", C::tron, "USDT", "Tether USD", 6, "TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t", false, true, nullopt},
        {"bsc:bnb", C::bsc, "BNB", "BNB", 18, nullopt, true, false, "coingecko:binancecoin"},
        {"bsc:usdt", C::bsc, "USDT", "Tether USD", 18, "0x55d398326f99059fF775485246999027B3197955", false, true, nullopt},
        {"bsc:usdc", C::bsc, "USDC", "USD Coin", 18, "0x8AC76a51cc950d9822D68b83fE1Ad97B32Cd580d", false, true, nullopt},
        {"btc:btc", C::btc, "BTC", "Bitcoin", 8, nullopt, true, false, "coingecko:bitcoin"},
        {"base:eth", C::base, "ETH", "Ether", 18, nullopt, true, false, "coingecko:ethereum"},
        {"base:usdc", C::base, "USDC", "USD Coin", 6, "0x833589fCD6eDb6E08f4c7C32D4f71b54bdA02913", false, true, nullopt},
        {"arb:eth", C::arb, "ETH", "Ether", 18, nullopt, true, false, "coingecko:ethereum"},
        {"arb:usdc", C::arb, "USDC", "USD Coin", 6, "0xaf88d065e77c8cC2239327C5EDb3A432268e5831", false, true, nullopt},
        {"arb:usdt", C::arb, "USD₮0", "Tether USD (USD₮0)", 6, "0xFd086bC7CD5C481DCC9C85ebE478A1C0b69FCbb9", false, true, nullopt},
    };
}

// Mixes value into seed so the result depends on both values and on the order in which fields are
// combined. The shifts feed earlier bits of seed back in.
void combine(std::size_t& seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

// Folds in presence before the text, so an absent value and a present one always start with
// different flags.
void combine(std::size_t& seed, const std::optional<std::string>& value)
{
    combine(seed, value.has_value());
    if (value)
        combine(seed, std::hash<std::string>{}(*value));
}

} // namespace

const std::vector<Asset>& Asset::catalogue()
{
    // A function-local static is initialised once, thread-safely, on the first call. That is why
    // the pointers from find and the references from ownCoin stay valid afterwards.
    static const std::vector<Asset> table = builtInCatalogue();
    return table;
}

const Asset* Asset::find(std::string_view id)
{
    // Linear scan with an exact, case-sensitive comparison; if ids repeated, the first row would
    // win. Every catalogue() call returns the same vector, so begin and end belong together.
    const auto found = std::find_if(catalogue().begin(), catalogue().end(), [id](const Asset& asset) { return asset.id == id; });
    return found == catalogue().end() ? nullptr : &*found;
}

const Asset& Asset::ownCoin()
{
    // The table is never empty, so front() is always valid. It is the "tarvel:usdt" row only while
    // builtInCatalogue lists it first.
    return catalogue().front();
}

const Asset& Asset::findOrOwnCoin(std::string_view id)
{
    const Asset* found = find(id);
    // Example: "sol:usdt" returns that row. "sol:USDT" finds nothing, because matching is
    // case-sensitive, so it returns the own coin.
    return found != nullptr ? *found : ownCoin();
}

std::vector<Asset> Asset::assets(ChainID on)
{
    // Returns copies in catalogue order; a chain with no rows gives an empty vector. Example:
    // ChainID::btc yields only the "btc:btc" row.
    std::vector<Asset> rows;
    std::copy_if(catalogue().begin(), catalogue().end(), std::back_inserter(rows),
                 [on](const Asset& asset) { return asset.chain == on; });
    return rows;
}

void sortAssets(std::vector<Asset>& assets)
{
    // A stable coin comes before a non-stable one; otherwise symbols compare bytewise. Example:
    // [ETH, USDT, USDC] becomes [USDC, USDT, ETH]. Two rows with the same symbol and flag keep
    // their input order.
    std::stable_sort(assets.begin(), assets.end(), [](const Asset& x, const Asset& y) {
        if (x.stable != y.stable)
            return x.stable;
        return x.symbol < y.symbol;
    });
}

} // namespace tarvel

// Hashes every field that the defaulted operator== compares. The chain goes in as its raw value
// text, and each bool goes through the size_t overload as 0 or 1.
std::size_t std::hash<tarvel::Asset>::operator()(const tarvel::Asset& asset) const noexcept
{
    const std::hash<std::string> text;
    std::size_t seed = 0;
    tarvel::combine(seed, text(asset.id));
    tarvel::combine(seed, text(std::string(tarvel::Chains::rawValue(asset.chain))));
    tarvel::combine(seed, text(asset.symbol));
    tarvel::combine(seed, text(asset.name));
    tarvel::combine(seed, std::hash<std::int64_t>{}(asset.decimals));
    tarvel::combine(seed, asset.contract);
    tarvel::combine(seed, asset.native);
    tarvel::combine(seed, asset.stable);
    tarvel::combine(seed, asset.price);
    return seed;
}
