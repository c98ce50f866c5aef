/*
 * Turns a user's send on another network into a quote for review. prepare checks the recipient
 * address and converts the amount to base units before any network call. It then builds the base
 * signing record and the request, and quote routes that request by chain to the relay, direct,
 * Solana, Tron or Bitcoin quote. The file also holds the relay POST, the relay asset sets, and
 * small helpers shared by the quotes.
 */
#include "TARVEL/Chain/Send/ChainSend.hpp"
#include "TARVEL/Chain/Net/EndpointSettings.hpp"
#include "TARVEL/Chain/Net/HTTP.hpp"
#include "TARVEL/Chain/Net/JSONReaders.hpp"
#include "TARVEL/Chain/Send/SendQuotes.hpp"

#include <algorithm>

namespace tarvel {
namespace {

// The chain's native coin: the first catalogue row on it with the native flag.
const Asset& feeCoin(const Asset& asset)
{
    // Catalogue order decides when a chain has several native rows; a chain with none stops with
    // "Unknown network.".
    const auto& catalogue = Asset::catalogue();
    const auto coin = std::find_if(catalogue.begin(), catalogue.end(),
                                   [&](const Asset& row) { return row.chain == asset.chain && row.native; });
    if (coin == catalogue.end())
        throw ChainSend::Problem::msg("Unknown network.");
    return *coin;
}

Prepared quote(const SendQuotes::Request& request)
{
    const Asset& asset = request.asset;
    // On the four EVM chains only the listed relay ids go through the relay; every other asset,
    // native or token, is quoted directly.
    switch (asset.chain) {
    case ChainID::eth:
    case ChainID::bsc:
    case ChainID::base:
    case ChainID::arb:
        return ChainSend::evmRelayAssets().contains(asset.id) ? SendQuotes::evmRelay(request)
                                                               : SendQuotes::evmDirect(request);
    // On Solana the relay's stable coins come first, then the native coin; any other token is
    // refused.
    case ChainID::sol:
        if (ChainSend::solanaRelayAssets().contains(asset.id))
            return SendQuotes::solanaRelay(request);
        if (asset.native)
            return SendQuotes::solanaNative(request);
        throw ChainSend::Problem::msg("Sending this token isn't supported yet.");
    case ChainID::tron:
        return SendQuotes::tron(request);
    case ChainID::btc:
        return SendQuotes::bitcoin(request);
    case ChainID::tarvel:
        // Own-chain sends go through the own chain's API.
        throw ChainSend::Problem::msg("Use Send on Tarvel.");
    }
    // Reached only for a ChainID value outside the cases above.
    throw ChainSend::Problem::msg("Unknown network.");
}

} // namespace

Prepared ChainSend::prepare(const Asset& asset, std::string_view recipient, std::string_view amount,
                            const WalletAddressBook& addresses, const PriceSource& prices)
{
    // The address is checked first, so an amount error is reported only for a valid recipient.
    if (const auto problem = Chains::addressProblem(recipient, asset.chain))
        throw Problem::msg(*problem);
    // Example: "1.5" with 6 decimals gives "1500000"; "0" or "1.1234567" gives none and this
    // sentence.
    const std::optional<std::string> units = baseUnits(amount, asset.decimals);
    if (!units)
        throw Problem::msg("Enter an amount with up to " + std::to_string(asset.decimals) + " decimals.");

    // The kind starts as evmTx; the relay quote changes it to usdcAuth.
    ChainSign base(std::string(Chains::rawValue(asset.chain)), ChainSign::Kind::evmTx, ChainSign::Purpose::send,
                   std::string(recipient), *units, asset.symbol, asset.decimals, asset.contract);
    return quote(SendQuotes::Request{
        .base = std::move(base),
        .asset = asset,
        .recipient = std::string(recipient),
        .units = *units,
        .amount = std::string(amount),
        .addresses = addresses,
        .feeCoin = feeCoin(asset),
        .prices = prices,
    });
}

Prepared ChainSend::prepareForBridge(const Asset& asset, std::string_view recipient, std::string_view amount,
                                     const WalletAddressBook& addresses)
{
    return prepare(asset, recipient, amount, addresses, PriceSource{});
}

JSONValue ChainSend::relay(std::string_view path, const JSONValue& body)
{
    // The path is joined to relayBase by plain concatenation, with no separator added.
    JSONValue reply = HTTP::json(Endpoints::settings().relayBase + std::string(path), body);
    if (!reply.isObject())
        throw Problem::msg("The relay is unavailable.");
    return reply;
}

const std::set<std::string, std::less<>>& ChainSend::evmRelayAssets()
{
    // The ids are matched exactly against asset.id.
    static const std::set<std::string, std::less<>> ids{"eth:usdc", "base:usdc", "arb:usdc"};
    return ids;
}

const std::set<std::string, std::less<>>& ChainSend::solanaRelayAssets()
{
    static const std::set<std::string, std::less<>> ids{"sol:usdc", "sol:usdt"};
    return ids;
}

std::optional<Decimal> SendQuotes::feeInDollars(const Decimal& fee, const Request& request)
{
    // The price is the fee coin's, not that of the asset sent, since the fee is paid in the fee
    // coin.
    const std::optional<Decimal> price = priceThrough(request.prices, request.feeCoin);
    return price ? std::optional<Decimal>(*price * fee) : std::nullopt;
}

ChainSend::Problem SendQuotes::quoteMismatch()
{
    return ChainSend::Problem::msg("The relay's quote doesn't match this send.");
}

std::optional<std::string> SendQuotes::stringMember(const JSONValue& object, std::string_view key, std::size_t max)
{
    // Only a member that is a JSON string reaches jsonString, with its limit max.
    const JSONValue* member = object.find(key);
    if (!member || !member->isString())
        return std::nullopt;
    return jsonString(object, key, max);
}

} // namespace tarvel
