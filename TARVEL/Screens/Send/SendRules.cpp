/*
 * Works out the send pages' texts and amounts as plain values from the asset, its network and the
 * bridge's vaults. Each function branches on whether the asset is on the own chain
 * (ChainID::tarvel), and for the own chain on whether the send leaves through the bridge. The own
 * chain's flat 0.01 fee is shared by maxAmount and bridgeFeeText. Nothing here keeps state between
 * calls.
 */
#include "TARVEL/Screens/Send/SendRules.hpp"

#include "TARVEL/Chain/Catalogue/AmountText.hpp"
#include "TARVEL/Chain/Send/ChainSend.hpp"
#include "TarvelKit/Signing/ChainPolicy.hpp"

#include <algorithm>
#include <iterator>

namespace tarvel::SendRules {

namespace {

const Decimal& ownChainFee()
{
    static const Decimal fee = *Decimal::parse("0.01");
    return fee;
}

Decimal vaultFee(const std::optional<Bridge::Vault>& vault)
{
    return vault ? vault->withdrawFee : Decimal(0);
}

std::string chainName(ChainID chain)
{
    return std::string(Chains::name(chain));
}

// The networks the bridge serves, by its own keys.
std::optional<ChainID> chainByBridgeKey(std::string_view key)
{
    // Keys not in this table give no network, so networkChips drops their vaults.
    static const std::pair<std::string_view, ChainID> table[] = {
        {"solana", ChainID::sol}, {"ethereum", ChainID::eth}, {"tron", ChainID::tron},
        {"bnb", ChainID::bsc},    {"base", ChainID::base},    {"arbitrum", ChainID::arb},
    };
    const auto found = std::find_if(std::begin(table), std::end(table), [&](const auto& row) { return row.first == key; });
    if (found == std::end(table))
        return std::nullopt;
    return found->second;
}

bool onOwnChain(const Asset& asset)
{
    return asset.chain == ChainID::tarvel;
}

} // namespace

std::string coinAmountText(const std::optional<Decimal>& amount, const Asset& asset)
{
    if (!amount)
        return "—";
    if (asset.stable)
        return formatTwoDecimals(*amount);
    // An ETH amount keeps 6 places and a BTC amount 8.
    const int digits = asset.symbol == "BTC" ? 8 : asset.symbol == "TRX" ? 2 : 6;
    return formatDecimals(*amount, digits);
}

std::string feeCoin(ChainID chain)
{
    switch (chain) {
    case ChainID::sol: return "SOL";
    case ChainID::tron: return "TRX";
    case ChainID::bsc: return "BNB";
    case ChainID::btc: return "BTC";
    // Every chain not listed above falls to ETH here, the own chain included.
    default: return "ETH";
    }
}

Decimal nativeReserve(ChainID chain)
{
    switch (chain) {
    case ChainID::btc: return *Decimal::parse("0.0001");
    case ChainID::tron: return 2;
    case ChainID::sol: return *Decimal::parse("0.00001");
    default: return *Decimal::parse("0.0005");
    }
}

std::optional<std::string> maxAmount(const MaxInput& input)
{
    if (onOwnChain(input.asset)) {
        // The vault's fee counts only toward whether anything can leave. For example, with
        // ownBalance 10 and vaultFee 1, the fee is 1.01, which is below 10, so the result is 10 −
        // 0.01 = 9.99. A balance of 0.01 or less always gives none.
        const Decimal fee = ownChainFee() + (input.bridgeOut ? input.vaultFee.value_or(0) : Decimal(0));
        if (!input.ownBalance || fee >= *input.ownBalance)
            return std::nullopt;
        // The vault's fee is kept from what arrives, not from what leaves.
        return (*input.ownBalance - ownChainFee()).rounded(6, Decimal::Rounding::towardZero).text();
    }
    if (!input.balance)
        return std::nullopt;
    const Decimal reserve = input.asset.native ? nativeReserve(input.asset.chain) : Decimal(0);
    // For example, a native ETH balance of 0.0105 keeps back 0.0005 and offers 0.01. A non-native
    // coin keeps nothing back.
    if (reserve >= *input.balance)
        return std::nullopt;
    // The places are clamped to 0–8, so a coin with 18 decimals is offered to 8 places.
    const int places = static_cast<int>(std::clamp<std::int64_t>(input.asset.decimals, 0, 8));
    return (*input.balance - reserve).rounded(places, Decimal::Rounding::towardZero).text();
}

std::string feeNote(const Asset& asset)
{
    const std::string coin = feeCoin(asset.chain);
    // Relayed assets are checked first, so a relayed native coin gets the relay sentence.
    if (ChainSend::evmRelayAssets().contains(asset.id) || ChainSend::solanaRelayAssets().contains(asset.id))
        return "No " + coin + " needed: Tarvel pays the gas and charges it in " + asset.symbol + ".";
    if (asset.native)
        return "The network fee is paid in " + asset.symbol + ".";
    return "The network fee is paid in " + coin + " from this wallet.";
}

std::vector<NetworkChip> networkChips(const std::vector<Bridge::Vault>& vaults)
{
    std::vector<NetworkChip> chips{{ChainID::tarvel, "Tarvel", "tarvel"}};
    for (const auto& vault : vaults) {
        // Each vault whose key is known adds a chip, so two vaults with the same key add two
        // chips.
        if (const auto chain = chainByBridgeKey(vault.chain))
            chips.push_back({*chain, chainName(*chain), vault.chain});
    }
    return chips;
}

std::string bridgeFeeText(const std::optional<Bridge::Vault>& vault)
{
    // With no vault only the own fee counts. For example, a vault fee of 1.5 gives "1.51".
    return formatTwoDecimals(ownChainFee() + vaultFee(vault));
}

std::string bridgeFinePrint(ChainID chain, const std::optional<Bridge::Vault>& vault)
{
    return "Released by the Tarvel Bridge vault on " + chainName(chain) + " in seconds. Fee " + bridgeFeeText(vault) +
           " USD₮.";
}

std::string ownAddress(ChainID chain, const WalletAddressBook& book)
{
    switch (chain) {
    case ChainID::sol: return book.solana;
    case ChainID::tron: return book.tron;
    case ChainID::btc: return book.bitcoin;
    // Every chain not listed uses the EVM address.
    default: return book.evm;
    }
}

std::string recipientPlaceholder(ChainID chain)
{
    if (chain == ChainID::tarvel)
        return "0x… Tarvel address";
    return chainName(chain) + " address";
}

std::string unitSymbol(const Asset& asset)
{
    return onOwnChain(asset) ? "USD₮" : asset.symbol;
}

std::string arrivalSymbol(const std::string& sendNet, const std::string& sendCoin)
{
    // Tron always arrives as USD₮, whatever coin was chosen.
    if (sendNet == "tron" || sendCoin == "USDT")
        return "USD₮";
    return "USDC";
}

std::string reviewNetworkName(ChainID chain, TarvelNetwork::ID network)
{
    if (chain != ChainID::tarvel)
        return chainName(chain);
    // Any network ID other than mainnet reads as Testnet.
    return network == TarvelNetwork::ID::mainnet ? "Tarvel Mainnet" : "Tarvel Testnet";
}

std::string preparedFeeLine(const Prepared& prepared)
{
    if (!prepared.feeUSD)
        return prepared.feeText;
    return prepared.feeText + " · " + formatUSD(*prepared.feeUSD);
}

std::vector<ReviewRow> reviewRows(const ReviewInput& input)
{
    if (!onOwnChain(input.asset)) {
        // A send on another network shows no rows until it has been quoted.
        if (!input.prepared)
            return {};
        return {{"Fee", preparedFeeLine(*input.prepared), input.prepared->note}};
    }
    if (input.bridgeOut) {
        return {{"Arrives as", arrivalSymbol(input.sendNet, input.sendCoin), std::nullopt},
                {"Fee", bridgeFeeText(input.vault) + " USD₮", std::nullopt},
                {"Arrives", "In seconds, from the Tarvel Bridge vault", std::nullopt}};
    }
    // This matches ownChainFee's 0.01.
    std::vector<ReviewRow> rows{{"Fee", "0.01 USD₮", std::nullopt}};
    if (!input.memo.empty())
        rows.push_back({"Note", input.memo, std::nullopt});
    rows.push_back({"Arrives", "Under a second, final", std::nullopt});
    return rows;
}

std::string reviewAmountLine(const std::optional<std::string>& amount, const Asset& asset)
{
    return amount.value_or("0") + " " + unitSymbol(asset);
}

std::string sentHeadline(const std::string& typedAmount, const Asset& asset)
{
    return typedAmount + " " + unitSymbol(asset) + " sent";
}

std::string sentStatusLine(const std::string& sendTo, ChainID chain, bool bridgeOut, const Asset& asset)
{
    const std::string to = "to " + ChainPolicy::shortForm(sendTo);
    // A bridge-out is checked before the own-chain test, since its asset is on the own chain but
    // the money arrives elsewhere.
    if (bridgeOut)
        return to + " on " + chainName(chain) + " · released by the Tarvel Bridge in seconds";
    if (!onOwnChain(asset))
        return to + " on " + chainName(chain) + " · confirming on the network";
    return to + " · final";
}

std::optional<ExplorerLink> explorerLink(const std::optional<NetTx>& sent, const std::optional<SentTx>& sentChain,
                                         const TarvelNetwork& network)
{
    // An own-chain transaction takes precedence; another network's send gives a link only when it
    // came with an address.
    if (sent)
        return ExplorerLink{"View on the explorer", sent->receiptURL(network)};
    if (sentChain && sentChain->url)
        return ExplorerLink{"View on " + chainName(sentChain->chain) + "'s explorer", *sentChain->url};
    return std::nullopt;
}

} // namespace tarvel::SendRules
