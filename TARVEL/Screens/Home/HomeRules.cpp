/*
 * Turns catalogue coins and their read values into the home page's texts: the shared coin amount
 * format, the coin list for either state of the switch, a coin row's texts, the total, the own
 * balance's state and the status line. None of these functions keeps state between calls; each
 * works only from its arguments, plus the catalogue and a locale.
 */
#include "TARVEL/Screens/Home/HomeRules.hpp"

#include "TARVEL/Chain/Catalogue/AmountText.hpp"
#include "TARVEL/Screens/Activity/HistoryRules.hpp"

#include <algorithm>

namespace tarvel {

std::string formatCoinAmount(const std::optional<Decimal>& amount, const Asset& asset)
{
    // An unread amount shows as an em dash.
    if (!amount)
        return "\u2014";
    // A stable coin always gets two decimals, whatever its symbol.
    if (asset.stable)
        return formatTwoDecimals(*amount);
    // The symbol decides, not the coin's decimals: Bitcoin shows satoshis, Tron whole cents.
    const int digits = asset.symbol == "BTC" ? 8 : asset.symbol == "TRX" ? 2 : 6;
    return formatDecimals(*amount, digits);
}

namespace Home {

std::vector<Asset> listedAssets(bool showAll, const std::vector<Asset>& held)
{
    // held is returned as given, in the model's order.
    if (!showAll)
        return held;
    std::vector<Asset> all;
    // The own chain's coins are left out of the full list, and catalogue order is kept.
    std::copy_if(Asset::catalogue().begin(), Asset::catalogue().end(), std::back_inserter(all),
                 [](const Asset& asset) { return asset.chain != ChainID::tarvel; });
    return all;
}

RowTexts assetRowTexts(const Asset& asset, const std::optional<Decimal>& balance, const std::optional<Decimal>& price)
{
    RowTexts texts;
    texts.title = QString::fromStdString(asset.symbol);
    // The network name is converted from its data pointer and size as UTF-8, so it needs no
    // terminating null.
    texts.detail = QString::fromUtf8(Chains::name(asset.chain).data(), static_cast<qsizetype>(Chains::name(asset.chain).size()));
    texts.trailing = QString::fromStdString(formatCoinAmount(balance, asset));
    // The dollar line appears only when both are known. It is their product: 2 coins at 1500 give
    // 3000, formatted as dollars.
    if (balance && price)
        texts.trailingDetail = QString::fromStdString(formatUSD(*balance * *price));
    texts.chevron = true;
    return texts;
}

QString showAllTitle(bool showAll)
{
    return showAll ? QStringLiteral("Only what I hold") : QStringLiteral("Show all");
}

QString totalText(const std::optional<Decimal>& total)
{
    return total ? QString::fromStdString(formatUSD(*total)) : QStringLiteral("\u2014");
}

OwnBalance ownBalance(bool accountKnown, bool refreshing, bool readFailed)
{
    // A known account shows its amount even when the last read failed.
    if (accountKnown)
        return OwnBalance::amount;
    // Reading shows only while a refresh runs and nothing has failed: refreshing after a failed
    // read gives unknown.
    return refreshing && !readFailed ? OwnBalance::reading : OwnBalance::unknown;
}

QString statusText(const std::optional<QDateTime>& refreshedAt, TarvelNetwork::ID network, bool unreachable,
                   const QLocale& locale)
{
    const QString net = network == TarvelNetwork::ID::mainnet ? QStringLiteral("Mainnet") : QStringLiteral("Testnet");
    // Before any successful refresh, an unreachable network shows its name alone; otherwise the
    // reading message shows.
    if (!refreshedAt)
        return unreachable ? net : QStringLiteral("Reading balances\u2026");
    // The refresh time is converted to local time before its time of day is formatted in the
    // locale's short form.
    return net + QStringLiteral(" \u00B7 updated ") + shortTime(refreshedAt->toLocalTime().time(), locale);
}

} // namespace Home

} // namespace tarvel
