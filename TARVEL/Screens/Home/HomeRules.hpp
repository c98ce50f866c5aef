#pragma once

// The home page's rules, apart from its widgets: which coins it lists and in what order, the
// texts of a coin row, the list switch's title and the status line.

#include "TARVEL/Chain/Catalogue/Asset.hpp"
#include "TARVEL/Chain/Tarvel/TarvelNetwork.hpp"
#include "TARVEL/Kit/Rows.hpp"
#include "TarvelKit/Encoding/Decimal.hpp"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace tarvel {

// A coin amount as every page shows it: two decimals for a stable coin; otherwise up to 8 for
// "BTC", 2 for "TRX" and 6 for any other symbol; rounded down; "—" while unread.
std::string formatCoinAmount(const std::optional<Decimal>& amount, const Asset& asset);

namespace Home {

// The user setting that keeps the list switch across pages and launches.
inline constexpr const char* showAllKey = "home.showAll";

// Every catalogue coin off the own chain in catalogue order, or only `held` as the model
// orders it.
std::vector<Asset> listedAssets(bool showAll, const std::vector<Asset>& held);

// A coin's row: symbol over network, balance over its dollar value (none without a price or a
// balance).
RowTexts assetRowTexts(const Asset& asset, const std::optional<Decimal>& balance, const std::optional<Decimal>& price);

// The switch names what a tap switches to.
QString showAllTitle(bool showAll);

// The total: the wallet's dollar value, or "—" while there is none to give (nothing read, or a
// coin held without a price).
QString totalText(const std::optional<Decimal>& total);

// What the own chain's USD₮ card shows in place of its balance while the account is unknown: a
// spinner while a refresh may still read it, "—" once it could not be read or none is reading.
enum class OwnBalance { amount, reading, unknown };
OwnBalance ownBalance(bool accountKnown, bool refreshing, bool readFailed);

// The page's notice while a refresh could read nothing at all.
inline constexpr const char* unreachableSentence = "Couldn't reach the networks.";

// "Reading balances…" until a refresh has read something, then "Mainnet · updated 9:41 AM" (the
// time of the last refresh that read something, in `locale`'s short form). While nothing was ever
// read and the networks could not be reached, the network alone: the page's notice says why.
QString statusText(const std::optional<QDateTime>& refreshedAt, TarvelNetwork::ID network, bool unreachable,
                   const QLocale& locale = QLocale());

} // namespace Home

} // namespace tarvel
