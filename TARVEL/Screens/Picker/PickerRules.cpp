/*
 * The picker's rules, without widgets. The catalogue is walked in its own order, and a coin is
 * dropped if it is the excluded id, if it is not held while held-only is on, or if it fails the
 * search. Row texts give the symbol, the network name and, when a balance is known, the amount.
 */
#include "TARVEL/Screens/Picker/PickerRules.hpp"

#include "TARVEL/Chain/Catalogue/ChainID.hpp"
#include "TARVEL/Screens/Home/HomeRules.hpp"

namespace tarvel::Picker {

namespace {

QString networkName(const Asset& asset) { return QString::fromUtf8(Chains::name(asset.chain)); }

bool held(const Asset& asset, const Balances& balance)
{
    // The own chain's coin always counts as held. Any other coin needs a balance above zero, and
    // an unknown balance counts as zero.
    return asset.chain == ChainID::tarvel || balance(asset).value_or(0) > 0;
}

} // namespace

bool matchesSearch(const Asset& asset, const QString& q)
{
    // An empty query matches every coin.
    if (q.isEmpty())
        return true;
    // Symbol, name and network are joined with spaces and searched without regard to case. For
    // example, symbol "ABC" with name "Alpha" gives "abc alpha …", which "c al" also matches.
    const QString text = QString::fromStdString(asset.symbol) + u' ' + QString::fromStdString(asset.name) + u' ' +
                         networkName(asset);
    return text.toLower().contains(q.toLower());
}

std::vector<Asset> listedAssets(std::string_view exclude, bool onlyHeld, const Balances& balance, const QString& q)
{
    std::vector<Asset> listed;
    for (const Asset& asset : Asset::catalogue()) {
        if (asset.id == exclude || (onlyHeld && !held(asset, balance)) || !matchesSearch(asset, q))
            continue;
        listed.push_back(asset);
    }
    return listed;
}

RowTexts rowTexts(const Asset& asset, const std::optional<Decimal>& balance)
{
    RowTexts texts;
    texts.title = QString::fromStdString(asset.symbol);
    texts.detail = networkName(asset);
    // With no known balance, the row shows no amount.
    if (balance)
        texts.trailing = QString::fromStdString(formatCoinAmount(balance, asset));
    return texts;
}

} // namespace tarvel::Picker
