/*
 * Applies the wallet's price rule to a price map and publishes that map as a shared, never-changed
 * table. replace builds a new const map and only swaps the pointer under the mutex, current hands
 * each reader its own reference, and price and priceThrough both end in dollarPrice against that
 * one snapshot.
 */
#include "TARVEL/Chain/Reads/PriceSource.hpp"

namespace tarvel {

std::optional<Decimal> dollarPrice(const Asset& asset, const PriceMap& prices)
{
    // The own chain's coin is checked first, so it prices at 1 even when it is also marked stable.
    if (asset.chain == ChainID::tarvel)
        return Decimal(1);
    if (asset.stable) {
        const auto tether = prices.find(stableCoinPriceID);
        return tether != prices.end() ? tether->second : Decimal(1);
    }
    if (!asset.price)
        return std::nullopt;
    const auto found = prices.find(*asset.price);
    return found != prices.end() ? std::optional<Decimal>(found->second) : std::nullopt;
}

// Starts with an empty map, so current() is never null and only own-chain and stable coins have a
// price before the first replace.
PriceTable::PriceTable() : prices_(std::make_shared<const PriceMap>()) {}

void PriceTable::replace(PriceMap prices)
{
    auto table = std::make_shared<const PriceMap>(std::move(prices));
    std::lock_guard lock(mutex_);
    prices_.swap(table);
    // The old table is released after the lock, in case it was the last reference.
}

std::shared_ptr<const PriceMap> PriceTable::current() const
{
    std::lock_guard lock(mutex_);
    return prices_;
}

std::optional<Decimal> PriceTable::price(const Asset& asset) const
{
    return dollarPrice(asset, *current());
}

std::optional<Decimal> priceThrough(const PriceSource& source, const Asset& asset)
{
    const auto table = source.lock();
    return table ? table->price(asset) : std::nullopt;
}

} // namespace tarvel
