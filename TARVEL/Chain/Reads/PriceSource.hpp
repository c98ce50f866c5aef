#pragma once

#include "TARVEL/Chain/Catalogue/Asset.hpp"
#include "TarvelKit/Encoding/Decimal.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tarvel {

// Dollars per whole coin, by price id ("coingecko:ethereum").
using PriceMap = std::map<std::string, Decimal>;

// The price id whose dollar price every stable coin takes.
inline constexpr const char* stableCoinPriceID = "coingecko:tether";

// The dollar price of one coin under the wallet's rule: 1 for the own chain's coin; a stable
// coin at the tether price, or 1 while there is none; any other coin at its own price id's
// entry, none without a price id or an entry.
std::optional<Decimal> dollarPrice(const Asset& asset, const PriceMap& prices);

// The app's latest price table. The app replaces it after each refresh while worker threads
// preparing a send read it: each reader takes the table in force at that moment, which is
// never changed afterwards, so a read never sees half an update.
class PriceTable {
public:
    PriceTable();

    // Publishes a new table (the refresh's whole result, replacing the old one).
    void replace(PriceMap prices);
    // The table in force; later replacements do not change it.
    std::shared_ptr<const PriceMap> current() const;
    // `dollarPrice` against the table in force. Touches no network, never fails.
    std::optional<Decimal> price(const Asset& asset) const;

private:
    mutable std::mutex mutex_; // guards only the pointer swap, never a read of the table
    std::shared_ptr<const PriceMap> prices_;
};

// How chain access reaches the app's prices without keeping the app alive: a weak reference to
// its table. An empty reference (the deposit flow passes none) and a table whose owner is gone
// both give no price.
using PriceSource = std::weak_ptr<const PriceTable>;

// The coin's dollar price through `source`; the table is held only for this one lookup.
std::optional<Decimal> priceThrough(const PriceSource& source, const Asset& asset);

} // namespace tarvel
