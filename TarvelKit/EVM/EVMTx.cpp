/*
 * Turns an EVMTx record into RLP bytes for signing and broadcast. rlpFields parses the recipient,
 * value, call data and fees, throwing Problem on any unreadable text. The presence of maxFeePerGas
 * picks the type-2 field list with an empty access list; otherwise the legacy list is used.
 * unsignedPayloadOf appends the EIP-155 chain id and empty placeholders for legacy records.
 * signedTransactionOf appends v, r and s, folding the chain id into v for legacy records. envelope
 * puts 0x02 ahead of a type-2 body.
 */
#include "TarvelKit/EVM/EVMTx.hpp"

#include "TarvelKit/Encoding/ASCII.hpp"

#include "TarvelKit/EVM/EVMKey.hpp"
#include "TarvelKit/Encoding/JSONCoding.hpp"
#include "TarvelKit/Crypto/Keccak.hpp"

#include <algorithm>
#include <limits>

namespace tarvel {
namespace {

[[noreturn]] void bad(const char* sentence)
{
    throw EVMTx::Problem(sentence);
}

// Used for the fee fields: a missing text and a text that is not a decimal number both throw with
// the same sentence.
UInt256 decimal(const std::optional<std::string>& text, const char* sentence)
{
    if (!text)
        bad(sentence);
    auto value = UInt256::fromDecimal(*text);
    if (!value)
        bad(sentence);
    return *value;
}

// Hex digits after a prefix already taken off. A second prefix is refused: the call-data decoder
// that the policy check reads would take it as part of the selector, so the bytes signed would
// not be the call that was checked.
std::optional<ByteString> digitsAfterPrefix(std::string_view digits)
{
    if (digits.starts_with("0x") || digits.starts_with("0X"))
        return std::nullopt;
    return Bytes::fromHex(digits);
}

ByteString recipientBytes(const std::string& to)
{
    // Only a lower-case "0x" is accepted here. make lower-cases `to`, but a record read from JSON
    // keeps "0X" as written and is refused.
    if (!to.starts_with("0x"))
        bad("Bad recipient.");
    auto bytes = digitsAfterPrefix(std::string_view(to).substr(2));
    if (!bytes || bytes->size() != 20)
        bad("Bad recipient.");
    return *bytes;
}

ByteString callDataBytes(std::string_view data)
{
    // Unlike the recipient, call data may come without a prefix. A "0x" followed by a second
    // prefix is still refused.
    auto bytes = data.starts_with("0x") ? digitsAfterPrefix(data.substr(2)) : Bytes::fromHex(data);
    if (!bytes)
        bad("Bad data.");
    return *bytes;
}

// The recovery id behind a signature's v (27 or 28); anything else cannot be encoded.
std::uint64_t recoveryId(const EVMSignature& signature)
{
    if (signature.v != 27 && signature.v != 28)
        throw EVMTx::Problem("Bad signature.");
    if (signature.r.size() != 32 || signature.s.size() != 32)
        throw EVMTx::Problem("Bad signature.");
    // v 27 gives recovery id 0 and v 28 gives 1.
    return static_cast<std::uint64_t>(signature.v - 27);
}

RLP signatureHalf(const ByteString& half)
{
    auto value = UInt256::fromBytes(half);
    return RLP::integer(*value);
}

} // namespace

EVMTx EVMTx::make(std::uint64_t chainId, std::uint64_t nonce, std::optional<std::string> maxPriorityFeePerGas,
                  std::optional<std::string> maxFeePerGas, std::optional<std::string> gasPrice, std::uint64_t gas,
                  std::string to, std::string value, std::string data)
{
    return {chainId, nonce, std::move(maxPriorityFeePerGas), std::move(maxFeePerGas), std::move(gasPrice), gas,
            ASCII::lowercased(to), std::move(value), std::move(data)};
}

std::optional<UInt256> EVMTx::maxCost() const
{
    auto amount = UInt256::fromDecimal(value);
    if (!amount)
        return std::nullopt;
    // An EIP-1559 record prices gas by its fee cap and a legacy one by gasPrice. With neither, the
    // fee per gas is zero and only the value counts. Example: value 1000, gas 21000 and
    // maxFeePerGas 2 give 21000 × 2 + 1000 = 43000.
    auto feePerGas = UInt256::fromDecimal(maxFeePerGas.value_or(gasPrice.value_or("0")));
    if (!feePerGas)
        return std::nullopt;
    auto fee = feePerGas->multiplied(gas);
    if (!fee)
        return std::nullopt;
    return fee->adding(*amount);
}

std::vector<RLP> EVMTx::rlpFields() const
{
    ByteString recipient = recipientBytes(to);
    auto amount = UInt256::fromDecimal(value);
    if (!amount)
        bad("Bad value.");
    ByteString callData = callDataBytes(data);

    // The tip is read first, so a maxFeePerGas without a maxPriorityFeePerGas throws "Bad fees.".
    // The field order is chain id, nonce, tip, fee cap, gas, recipient, value, data and the access
    // list.
    if (maxFeePerGas) {
        UInt256 tip = decimal(maxPriorityFeePerGas, "Bad fees.");
        UInt256 feeCap = decimal(maxFeePerGas, "Bad fees.");
        return {RLP::integer(chainId), RLP::integer(nonce),          RLP::integer(tip),
                RLP::integer(feeCap),  RLP::integer(gas),            RLP::bytes(recipient),
                RLP::integer(*amount), RLP::bytes(std::move(callData)), RLP::list({})};
    }
    // A legacy record ignores any maxPriorityFeePerGas and requires gasPrice. Its six fields carry
    // no chain id; the payload builders add it afterwards.
    UInt256 price = decimal(gasPrice, "Bad gas price.");
    return {RLP::integer(nonce), RLP::integer(price),  RLP::integer(gas),
            RLP::bytes(recipient), RLP::integer(*amount), RLP::bytes(std::move(callData))};
}

namespace {

// An EIP-1559 body goes behind its type byte; a legacy body stands alone.
ByteString envelope(bool legacy, std::vector<RLP> fields)
{
    ByteString body = RLP::encode(RLP::list(std::move(fields)));
    if (legacy)
        return body;
    // The type byte goes in front of the encoded RLP list, not inside it.
    body.insert(body.begin(), 0x02);
    return body;
}

ByteString unsignedPayloadOf(const EVMTx& tx, std::vector<RLP> fields)
{
    if (!tx.isLegacy())
        return envelope(false, std::move(fields));
    // EIP-155: the chain id and two empty strings stand where the signature will go.
    fields.push_back(RLP::integer(tx.chainId));
    fields.push_back(RLP::bytes({}));
    fields.push_back(RLP::bytes({}));
    return envelope(true, std::move(fields));
}

ByteString signedTransactionOf(const EVMTx& tx, std::vector<RLP> fields, const EVMSignature& signature)
{
    std::uint64_t recovery = recoveryId(signature);
    if (tx.isLegacy()) {
        // v' = chainId × 2 + 35 + recovery id must stay a signed 64-bit value, as nodes read it.
        constexpr auto largestV = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        // The bound keeps chainId × 2 + 36 at or below 2^63 − 1, which also covers the largest
        // recovery id of 1. Example: chain id 1 with recovery id 1 gives v = 2 + 35 + 1 = 38.
        if (tx.chainId > (largestV - 36) / 2)
            throw EVMTx::Problem("Bad chain id.");
        recovery += tx.chainId * 2 + 35;
    }
    // For a type-2 body the recovery id itself, 0 or 1, is the y-parity field.
    fields.push_back(RLP::integer(recovery));
    fields.push_back(signatureHalf(signature.r));
    fields.push_back(signatureHalf(signature.s));
    return envelope(tx.isLegacy(), std::move(fields));
}

} // namespace

ByteString EVMTx::unsignedPayload() const
{
    return unsignedPayloadOf(*this, rlpFields());
}

ByteString EVMTx::signingHash() const
{
    return Keccak::hash256(unsignedPayload());
}

ByteString EVMTx::signedTransaction(const EVMSignature& signature) const
{
    return signedTransactionOf(*this, rlpFields(), signature);
}

ByteString EVMTx::sign(const EVMKey& key) const
{
    std::vector<RLP> fields = rlpFields();
    // fields is copied into unsignedPayloadOf and moved only afterwards. The signed transaction
    // therefore carries the exact fields whose hash was signed.
    const EVMSignature signature = key.sign(Keccak::hash256(unsignedPayloadOf(*this, fields)));
    return signedTransactionOf(*this, std::move(fields), signature);
}

nlohmann::json EVMTx::toJSON() const
{
    nlohmann::json json = {{"chainId", chainId}, {"nonce", nonce}, {"gas", gas},
                           {"to", to},           {"value", value}, {"data", data}};
    JSONCoding::putOptional(json, "maxPriorityFeePerGas", maxPriorityFeePerGas);
    JSONCoding::putOptional(json, "maxFeePerGas", maxFeePerGas);
    JSONCoding::putOptional(json, "gasPrice", gasPrice);
    return json;
}

EVMTx EVMTx::fromJSON(const nlohmann::json& json)
{
    using namespace JSONCoding;
    // Braced initialisation follows the member order of EVMTx, so these reads must stay in that
    // order.
    return {requiredUInt64(json, "chainId"),
            requiredUInt64(json, "nonce"),
            optionalString(json, "maxPriorityFeePerGas"),
            optionalString(json, "maxFeePerGas"),
            optionalString(json, "gasPrice"),
            requiredUInt64(json, "gas"),
            requiredString(json, "to"),
            requiredString(json, "value"),
            requiredString(json, "data")};
}

} // namespace tarvel
