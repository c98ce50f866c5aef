/*
 * Maps each network to the wallet's address on it and to the key the bridge uses for it, and
 * builds the notes shown under an address from the network's catalogue coins and from what the
 * bridge returns for a deposit. isAddressOn screens an address from the bridge before the view
 * stores or shows it.
 */
#include "TARVEL/Screens/Receive/ReceiveRules.hpp"

#include "TarvelKit/Encoding/ASCII.hpp"

#include <algorithm>

namespace tarvel {

namespace Receive {

std::string address(ChainID chain, const WalletAddressBook& book)
{
    // The EVM networks and the own chain share one address; the return after the switch covers a
    // value outside the listed enumerators.
    switch (chain) {
    case ChainID::sol: return book.solana;
    case ChainID::tron: return book.tron;
    case ChainID::btc: return book.bitcoin;
    case ChainID::tarvel:
    case ChainID::eth:
    case ChainID::bsc:
    case ChainID::base:
    case ChainID::arb: return book.evm;
    }
    return book.evm;
}

std::optional<std::string> bridgeKey(ChainID chain)
{
    // The own chain and Bitcoin have no key, so bridgeServes is false for them whatever the vault
    // list holds.
    switch (chain) {
    case ChainID::sol: return "solana";
    case ChainID::eth: return "ethereum";
    case ChainID::tron: return "tron";
    case ChainID::bsc: return "bnb";
    case ChainID::base: return "base";
    case ChainID::arb: return "arbitrum";
    case ChainID::tarvel:
    case ChainID::btc: return std::nullopt;
    }
    return std::nullopt;
}

bool bridgeServes(ChainID chain, const std::vector<Bridge::Vault>& vaults)
{
    const auto key = bridgeKey(chain);
    // No key or an empty vault list gives false; a single vault whose chain equals the key is
    // enough.
    return key && std::any_of(vaults.begin(), vaults.end(), [&](const Bridge::Vault& v) { return v.chain == *key; });
}

std::string symbolsText(ChainID chain)
{
    auto assets = Asset::assets(chain);
    sortAssets(assets);
    std::vector<std::string> symbols;
    // The coins are sorted first, so the text follows the catalogue sort; any symbol that starts
    // with "USD₮" is written as "USDT".
    for (const auto& asset : assets)
        symbols.push_back(asset.symbol.starts_with("USD₮") ? "USDT" : asset.symbol);
    // No coins give an empty text and one coin gives just its symbol; three coins A, B, C give "A,
    // B or C", since the loop joins all but the last with commas.
    if (symbols.size() < 2)
        return symbols.empty() ? std::string() : symbols.front();
    std::string text;
    for (std::size_t i = 0; i + 1 < symbols.size(); ++i)
        text += (i == 0 ? "" : ", ") + symbols[i];
    return text + " or " + symbols.back();
}

std::string addressNote(ChainID chain)
{
    const std::string name(Chains::name(chain));
    return "Send only " + symbolsText(chain) + " on " + name + " to this address. Coins stay on " + name +
           " until you swap or move them.";
}

std::string depositSentence(const TarvelAPI::DepositAddress& deposit, std::string_view name)
{
    // Empty fields fall back: no coin list reads "USDC or USDT", and an empty arrival time or
    // minimum leaves its clause out.
    std::string text = "Send only " + (deposit.coins.empty() ? std::string("USDC or USDT") : deposit.coins);
    text += " on " + std::string(name) + ". It arrives as USD₮ on Tarvel";
    if (!deposit.arrives.empty())
        text += " in " + deposit.arrives;
    if (!deposit.min.empty())
        text += ", from " + deposit.min;
    return text + ".";
}

bool isAddressOn(ChainID chain, std::string_view text)
{
    // The family checks forgive surrounding space; an address shown and copied must not carry any.
    if (text.empty() || !std::all_of(text.begin(), text.end(), ASCII::isAlphanumeric))
        return false;
    return Chains::addressFits(text, chain);
}

std::string foreignDepositAddress(std::string_view name)
{
    return "The bridge sent an address that is not a " + std::string(name) + " address.";
}

} // namespace Receive
} // namespace tarvel
