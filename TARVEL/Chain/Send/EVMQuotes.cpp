/*
 * Builds the quotes for sends on EVM chains, either straight to the chain's node or through the
 * gas relay, and reads JSON-RPC quantities for the rest of the send code. evmDirect reads the
 * pending nonce, then builds the call (a plain value transfer, or a token contract's transfer with
 * an estimated gas limit), then gets the fees from EVMNode. It packs these into an EVMTx and shows
 * the worst-case fee. evmRelay posts the send to the relay's "evm/quote" and checks that the
 * returned authorisation names this wallet, recipient, amount and chain. Only then does it turn
 * that authorisation into a USDC authorisation for the Signer. Malformed figures throw
 * ChainSend::Problem.
 */
#include "TARVEL/Chain/Catalogue/AmountText.hpp"
#include "TARVEL/Chain/Send/ChainSend.hpp"
#include "TARVEL/Chain/Send/EVMNode.hpp"
#include "TARVEL/Chain/Net/HTTP.hpp"
#include "TARVEL/Chain/Net/JSONReaders.hpp"
#include "TARVEL/Chain/Send/SendQuotes.hpp"
#include "TarvelKit/Encoding/ASCII.hpp"
#include "TarvelKit/Encoding/Unicode.hpp"
#include "TarvelKit/EVM/EVMCall.hpp"

#include <limits>

namespace tarvel {
namespace {

using SendQuotes::maxRelayText;
using SendQuotes::maxRelayToken;
using SendQuotes::quoteMismatch;
using SendQuotes::required;
using SendQuotes::stringMember;

// The fixed gas of a plain value transfer with no data.
constexpr std::uint64_t nativeTransferGas = 21000;
// The token transfer's gas limit is the node's estimate plus 30 %.
constexpr std::uint64_t gasMarginNumerator = 13;
constexpr std::uint64_t gasMarginDenominator = 10;
constexpr std::int64_t weiDecimals = 18;
constexpr int feeFractionDigits = 6;

ChainSend::Problem unexpectedAnswer()
{
    return ChainSend::Problem::msg("The network gave an unexpected answer.");
}

// Signed hex with an optional sign and at least one digit; none outside 64 bits.
std::optional<std::int64_t> signedHex64(std::string_view text)
{
    // The sign is noted before it is stripped; a lone sign with no digits is refused below.
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    // Each table gives a byte its digit value or a negative number; trying the lowercase table and
    // then the uppercase one lets mixed case read.
    static constexpr auto lower = ASCII::digitValues("0123456789abcdef");
    static constexpr auto upper = ASCII::digitValues("0123456789ABCDEF");
    // The magnitude may reach 2^63 for the most negative value.
    const std::uint64_t limit = std::uint64_t{1} << 63;
    std::uint64_t magnitude = 0;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const int digit = lower[byte] >= 0 ? lower[byte] : upper[byte];
        // This keeps magnitude * 16 + digit at or below 2^63 without overflowing:
        // "8000000000000000" reaches exactly 2^63 and passes, while "8000000000000001" is refused.
        if (digit < 0 || magnitude > (limit - static_cast<std::uint64_t>(digit)) / 16)
            return std::nullopt;
        magnitude = magnitude * 16 + static_cast<std::uint64_t>(digit);
    }
    // 2^63 cannot be negated as an int64, so it maps straight to the minimum.
    if (negative)
        return magnitude == limit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
    // Without a minus, 2^63 is one past the int64 maximum.
    if (magnitude == limit)
        return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

// --- Direct quote --------------------------------------------------------------------------------

struct Call {
    // The call parts as EVMTx::make takes them: the gas limit, the lowercased destination, the
    // value as decimal base-unit text, and the hex data.
    std::uint64_t gas;
    std::string to;
    std::string value;
    std::string data;
};

Call nativeCall(const SendQuotes::Request& request)
{
    // The whole amount rides in the value field, and the data is empty.
    return {nativeTransferGas, ASCII::lowercased(request.recipient), request.units, "0x"};
}

Call tokenCall(const std::string& node, const SendQuotes::Request& request, const UInt256& amount)
{
    // The caller picks tokenCall only when the asset has a contract, so the dereference has a
    // value.
    const std::string contract = ASCII::lowercased(*request.asset.contract);
    std::string data = EVMCall::transferData(request.recipient, amount);
    const JSONValue call(JSONValue::Object{
        {"from", request.addresses.evm},
        {"to", contract},
        {"data", data},
        {"value", "0x0"},
    });
    // The estimate is for the exact call that will be sent: from the wallet to the contract, with
    // zero value.
    const std::uint64_t estimate = EVMNode::count(HTTP::rpc(node, "eth_estimateGas", {call}));
    std::uint64_t scaled = 0;
    // Example: an estimate of 50,000 gives 650,000 / 10 = 65,000. The product is checked for
    // overflow before dividing.
    if (__builtin_mul_overflow(estimate, gasMarginNumerator, &scaled))
        throw unexpectedAnswer();
    // Tokens move in the call data, so the coin value is "0".
    return {scaled / gasMarginDenominator, contract, "0", std::move(data)};
}

} // namespace

std::int64_t ChainSend::rpcInt(const std::optional<JSONValue>& result)
{
    const std::string* text = result ? result->string() : nullptr;
    if (!text)
        throw unexpectedAnswer();
    // The "0x" of a quantity is skipped unread.
    const std::string_view digits = std::string_view(*text).substr(Unicode::prefix(*text, 2).size());
    const std::optional<std::int64_t> value = signedHex64(digits);
    if (!value)
        throw unexpectedAnswer();
    return *value;
}

UInt256 ChainSend::rpcUInt256(const std::optional<JSONValue>& result)
{
    const std::string* text = result ? result->string() : nullptr;
    // Unlike rpcInt, the whole text goes to UInt256::fromHex, with no first two characters
    // skipped.
    const std::optional<UInt256> value = text ? UInt256::fromHex(*text) : std::nullopt;
    if (!value)
        throw unexpectedAnswer();
    return *value;
}

Prepared SendQuotes::evmRelay(const Request& request)
{
    const std::string& chain = request.base.chain;
    const std::string wallet = ASCII::lowercased(request.addresses.evm);
    const std::string recipient = ASCII::lowercased(request.recipient);
    // The recipient is sent lowercased but the wallet as stored; both are compared lowercased
    // below.
    const JSONValue reply = ChainSend::relay("evm/quote", JSONValue(JSONValue::Object{
                                                              {"chain", chain},
                                                              {"from", request.addresses.evm},
                                                              {"to", recipient},
                                                              {"amount", request.units},
                                                          }));

    // Checked in this order; the terms of the authorisation itself are the Signer's to judge.
    const JSONValue* params = jsonObject(reply, "params");
    // Nothing from a reply without a "params" object is used.
    if (!params)
        throw quoteMismatch();
    std::string token = required(stringMember(reply, "token", maxRelayToken));
    const std::string fee = required(jsonString(reply, "fee", maxRelayText));
    // Addresses compare without regard to case; the amount must equal the base-unit text that was
    // sent, character for character.
    if (ASCII::lowercased(required(stringMember(*params, "from", maxRelayText))) != wallet ||
        ASCII::lowercased(required(stringMember(*params, "to", maxRelayText))) != recipient ||
        required(jsonString(*params, "amount", maxRelayText)) != request.units)
        throw quoteMismatch();
    std::string relayer = required(stringMember(*params, "relayer", maxRelayText));
    std::string authFee = required(jsonString(*params, "fee", maxRelayText));
    const JSONValue* validBefore = params->find("validBefore");
    const std::string* validBeforeText = validBefore ? validBefore->numberText() : nullptr;
    // validBefore must be a JSON number whose text is an unsigned decimal; a string or a fraction
    // fails required.
    const std::uint64_t until = required(validBeforeText ? ASCII::decimalUInt64(*validBeforeText) : std::nullopt);
    std::string nonceA = required(stringMember(*params, "nonceA", maxRelayText));
    std::string nonceB = required(stringMember(*params, "nonceB", maxRelayText));
    // The chain is checked last, after every other field has been read.
    if (required(jsonString(*params, "chain", maxRelayText)) != chain)
        throw quoteMismatch();

    // The base record keeps its chain, recipient, amount and asset; only the kind and the
    // authorisation change.
    ChainSign sign = request.base;
    sign.kind = ChainSign::Kind::usdcAuth;
    sign.auth = ChainSign::USDCAuth(std::move(relayer), std::move(authFee), until, std::move(nonceA), std::move(nonceB));
    // The fee is in USDC, so its text is also taken as its dollar value. The params object is kept
    // in tronTx for the broadcast.
    return Prepared{
        .sign = std::move(sign),
        .feeText = fee + " USDC",
        .note = "Gas paid by Tarvel, charged in USDC",
        .feeUSD = Decimal::parse(fee),
        .relayToken = std::move(token),
        .tronTx = *params,
        .expires = std::nullopt,
    };
}

Prepared SendQuotes::evmDirect(const Request& request)
{
    // Units that UInt256::fromDecimal cannot read as a 256-bit value stop the quote before any
    // network call.
    const std::optional<UInt256> amount = UInt256::fromDecimal(request.units);
    if (!amount)
        throw ChainSend::Problem::msg("That amount is too large to send.");
    const std::string node = ChainSend::evmRPCURL(request.asset.chain);

    // "pending" counts transactions still waiting to be mined, so a send queued behind one gets
    // the next nonce.
    const std::uint64_t nonce =
        EVMNode::count(HTTP::rpc(node, "eth_getTransactionCount", {request.addresses.evm, "pending"}));
    const Call call = request.asset.contract ? tokenCall(node, request, *amount) : nativeCall(request);
    const EVMNode::Fees rates = EVMNode::fees(request.asset.chain, node);

    ChainSign sign = request.base;
    sign.evm = EVMTx::make(EVMNode::chainId(sign.chain), nonce, EVMNode::decimalText(rates.maxPriorityFeePerGas),
                           EVMNode::decimalText(rates.maxFeePerGas), EVMNode::decimalText(rates.gasPrice), call.gas,
                           call.to, call.value, call.data);

    // The most the transaction can spend on gas: the gas limit at the highest price it accepts.
    const UInt256 rate = rates.maxFeePerGas ? *rates.maxFeePerGas : *rates.gasPrice;
    const std::optional<UInt256> feeWei = rate.multiplied(call.gas);
    if (!feeWei)
        throw ChainSend::Problem::msg("The network fee is unusually high.");
    // Wei become whole coins of the chain's fee coin at 18 decimals.
    const Decimal fee = decimalFromBaseUnits(feeWei->description(), weiDecimals);

    return Prepared{
        .sign = std::move(sign),
        .feeText = "up to " + formatDecimals(fee, feeFractionDigits) + " " + request.feeCoin.symbol,
        .note = std::nullopt,
        .feeUSD = feeInDollars(fee, request),
        .relayToken = std::nullopt,
        .tronTx = std::nullopt,
        .expires = std::nullopt,
    };
}

} // namespace tarvel
