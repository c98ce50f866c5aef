/*
 * Prepares a Bitcoin send from two explorer reads: the wallet's unspent coins and the recommended
 * fee rates, both checked for shape before anything is planned. Up to the first 200 listed coins
 * are decoded into inputs and passed with the recipient, amount and half-hour rate to
 * BitcoinTx::plan. The plan's inputs and outputs fill a btc signing request, and its satoshi fee
 * becomes the BTC fee text and its dollar value.
 */
#include "TARVEL/Chain/Catalogue/AmountText.hpp"
#include "TARVEL/Chain/Net/EndpointSettings.hpp"
#include "TARVEL/Chain/Net/HTTP.hpp"
#include "TARVEL/Chain/Net/JSONReaders.hpp"
#include "TARVEL/Chain/Send/ChainSend.hpp"
#include "TARVEL/Chain/Send/SendQuotes.hpp"
#include "TarvelKit/Encoding/ASCII.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tarvel {
namespace {

// A wallet of many small coins plans from the first ones the explorer lists, which keeps the
// coin selection and the transaction the Signer checks small.
constexpr std::size_t maxCoinsConsidered = 200;
constexpr std::size_t txidLength = 64;
// Satoshis per virtual byte when the explorer recommends no rate.
constexpr std::uint64_t fallbackFeeRate = 5;
constexpr std::int64_t satoshiDecimals = 8;

// Thrown whenever either explorer reply does not have the expected shape.
ChainSend::Problem explorerSilent()
{
    return ChainSend::Problem::msg(Endpoints::settings().bitcoinExplorerName + " didn't answer.");
}

// An empty array passes, so an address with no coins reaches the "No bitcoin" message instead of
// this failure.
bool isListOfObjects(const JSONValue& reply)
{
    const JSONValue::Array* entries = reply.array();
    return entries && std::all_of(entries->begin(), entries->end(), [](const JSONValue& e) { return e.isObject(); });
}

// A txid of any type other than string or number gives no id, so that coin is skipped.
std::optional<std::string> txid(const JSONValue& entry)
{
    const JSONValue* member = entry.find("txid");
    if (!member || !(member->isString() || member->isNumber()))
        return std::nullopt;
    return jsonString(entry, "txid", txidLength);
}

// A missing, negative or too-large value gives nothing; a vout of 4294967296 exceeds uint32_t and
// drops the coin.
template <typename Unsigned>
std::optional<Unsigned> unsignedMember(const JSONValue& entry, std::string_view key)
{
    const std::optional<std::int64_t> value = jsonInt(entry, key);
    if (!value || *value < 0 || static_cast<std::uint64_t>(*value) > std::numeric_limits<Unsigned>::max())
        return std::nullopt;
    return static_cast<Unsigned>(*value);
}

// The half-hour rate in whole satoshis per virtual byte, at least 1. A rate too large for any
// integer is kept as the largest, so the coin selection refuses it instead of a made-up rate.
std::uint64_t halfHourRate(const JSONValue& fees)
{
    const JSONValue* member = fees.find("halfHourFee");
    if (!member || !member->isNumber())
        return fallbackFeeRate;
    const std::optional<std::int64_t> rate = jsonInt(fees, "halfHourFee");
    // jsonInt could not read the number: text starting with '-' becomes 1, any other the largest
    // value.
    if (!rate)
        return member->numberText()->starts_with('-') ? 1 : std::numeric_limits<std::uint64_t>::max();
    return *rate < 1 ? 1 : static_cast<std::uint64_t>(*rate);
}

JSONValue explorerGet(const std::string& path)
{
    return HTTP::json(Endpoints::settings().bitcoinExplorerBase + path);
}

} // namespace

// Keeps the list's order and drops every entry lacking a usable txid, vout or value, so an all-bad
// list gives an empty vector.
std::vector<BitcoinTx::Input> ChainSend::decodeUTXOs(const JSONValue::Array& entries)
{
    std::vector<BitcoinTx::Input> coins;
    for (const JSONValue& entry : entries) {
        std::optional<std::string> id = txid(entry);
        const auto vout = unsignedMember<std::uint32_t>(entry, "vout");
        const auto value = unsignedMember<std::uint64_t>(entry, "value");
        if (id && vout && value)
            coins.push_back({std::move(*id), *vout, *value});
    }
    return coins;
}

Prepared SendQuotes::bitcoin(const Request& request)
{
    const std::string& wallet = request.addresses.bitcoin;
    const JSONValue unspent = explorerGet("/api/address/" + wallet + "/utxo");
    if (!isListOfObjects(unspent))
        throw explorerSilent();
    const JSONValue fees = explorerGet("/api/v1/fees/recommended");
    if (!fees.isObject())
        throw explorerSilent();

    const JSONValue::Array& listed = *unspent.array();
    // The cut happens before decoding, so entries dropped as unusable still count toward the 200.
    const auto considered = listed.begin() + static_cast<std::ptrdiff_t>(std::min(listed.size(), maxCoinsConsidered));
    std::vector<BitcoinTx::Input> coins = ChainSend::decodeUTXOs(JSONValue::Array(listed.begin(), considered));
    if (coins.empty())
        throw ChainSend::Problem::msg("No bitcoin to spend at this address yet.");

    const std::uint64_t rate = halfHourRate(fees);
    const std::optional<std::uint64_t> amount = ASCII::decimalUInt64(request.units);
    if (!amount)
        throw ChainSend::Problem::msg("That amount is too large to send.");
    BitcoinTx::Plan plan = BitcoinTx::plan(std::move(coins), request.recipient, *amount, rate, wallet, false);

    ChainSign sign = request.base;
    sign.kind = ChainSign::Kind::btc;
    sign.btcInputs = std::move(plan.inputs);
    sign.btcOutputs = std::move(plan.outputs);
    // plan.fee counts satoshis; going through its decimal text with 8 decimals turns 1410 into
    // 0.0000141 BTC exactly.
    const Decimal fee = decimalFromBaseUnits(std::to_string(plan.fee), satoshiDecimals);
    return Prepared{
        .sign = std::move(sign),
        .feeText = formatDecimals(fee, satoshiDecimals) + " BTC",
        .note = std::to_string(rate) + " sat/vB · about 30 minutes",
        .feeUSD = feeInDollars(fee, request),
        .relayToken = std::nullopt,
        .tronTx = std::nullopt,
        .expires = std::nullopt,
    };
}

} // namespace tarvel
