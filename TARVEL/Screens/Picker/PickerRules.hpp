#pragma once

// The asset picker's rules, apart from its widget: which catalogue coins it lists for a side of
// a swap, and what each row shows.

#include "TARVEL/Chain/Catalogue/Asset.hpp"
#include "TARVEL/Kit/Rows.hpp"
#include "TarvelKit/Encoding/Decimal.hpp"

#include <QString>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace tarvel::Picker {

// The wallet's balance of a coin; none while unread.
using Balances = std::function<std::optional<Decimal>(const Asset&)>;

// Whether a coin's symbol, name and network name, ignoring case, hold `q` as typed (nothing
// trimmed). Empty text matches every coin.
bool matchesSearch(const Asset& asset, const QString& q);

// The catalogue in its order (so the coins stay grouped by network), without `exclude`; with
// `onlyHeld`, the own chain's coin and the coins with a balance above zero; then the search.
std::vector<Asset> listedAssets(std::string_view exclude, bool onlyHeld, const Balances& balance, const QString& q);

// Symbol over network name, the balance at the end (nothing while unread).
RowTexts rowTexts(const Asset& asset, const std::optional<Decimal>& balance);

} // namespace tarvel::Picker
