/*
 * Reads from an EVM node and the chain policy the figures a transaction needs besides its call.
 * fees asks BNB Chain for a legacy gas price; for the other chains it reads the latest block's
 * base fee and a tip, and sets maxFeePerGas to twice the base fee plus the tip. count and chainId
 * turn a JSON-RPC quantity or a network key into an unsigned figure, throwing ChainSend::Problem
 * otherwise. Each node call blocks in HTTP::rpc and its failures pass through, except the tip
 * request, whose std::exception failures fall back to the fixed tip.
 */
#include "TARVEL/Chain/Send/EVMNode.hpp"

#include "TARVEL/Chain/Net/HTTP.hpp"
#include "TARVEL/Chain/Send/ChainSend.hpp"
#include "TarvelKit/Signing/ChainPolicy.hpp"

#include <exception>

namespace tarvel::EVMNode {
namespace {

// The priority fee when the node cannot suggest one: 1 gwei.
constexpr UInt256 fallbackTip{1'000'000'000};

ChainSend::Problem unexpectedAnswer()
{
    return ChainSend::Problem::msg("The network gave an unexpected answer.");
}

// A block without a string "baseFeePerGas", or with unreadable hex there, gives a zero base fee
// rather than an error, so the maximum fee becomes just the tip.
UInt256 latestBaseFee(const std::string& node)
{
    const std::optional<JSONValue> block = HTTP::rpc(node, "eth_getBlockByNumber", {"latest", false});
    const JSONValue* member = block ? block->find("baseFeePerGas") : nullptr;
    const std::string* hex = member ? member->string() : nullptr;
    return hex ? UInt256::fromHex(*hex).value_or(UInt256::zero) : UInt256::zero;
}

UInt256 suggestedTip(const std::string& node)
{
    try {
        // A missing or non-hex result makes rpcUInt256 throw, and HTTP failures throw too; both
        // land in the catch below.
        return ChainSend::rpcUInt256(HTTP::rpc(node, "eth_maxPriorityFeePerGas", {}));
    } catch (const std::exception&) {
        // Not every node offers a suggestion; a small fixed tip still gets the transaction mined.
        return fallbackTip;
    }
}

} // namespace

Fees fees(ChainID chain, const std::string& node)
{
    if (chain == ChainID::bsc)
        return {.maxPriorityFeePerGas = std::nullopt,
                .maxFeePerGas = std::nullopt,
                .gasPrice = ChainSend::rpcUInt256(HTTP::rpc(node, "eth_gasPrice", {}))};
    // The maximum fee leaves room for the base fee to double before the transaction is mined.
    const UInt256 baseFee = latestBaseFee(node);
    const UInt256 tip = suggestedTip(node);
    // Example: a base fee of 30 gwei and a tip of 2 gwei give a maxFeePerGas of 62 gwei. An empty
    // multiplied or adding result ends in the Problem below.
    const std::optional<UInt256> doubled = baseFee.multiplied(2);
    const std::optional<UInt256> maxFee = doubled ? doubled->adding(tip) : std::nullopt;
    if (!maxFee)
        throw unexpectedAnswer();
    return {.maxPriorityFeePerGas = tip, .maxFeePerGas = maxFee, .gasPrice = std::nullopt};
}

std::optional<std::string> decimalText(const std::optional<UInt256>& value)
{
    return value ? std::optional<std::string>(value->description()) : std::nullopt;
}

std::uint64_t count(const std::optional<JSONValue>& result)
{
    // rpcInt accepts a leading minus, so a negative quantity must be refused here before the cast
    // to unsigned.
    const std::int64_t value = ChainSend::rpcInt(result);
    if (value < 0)
        throw unexpectedAnswer();
    return static_cast<std::uint64_t>(value);
}

std::uint64_t chainId(std::string_view key)
{
    // The key must match an entry of ChainPolicy's table exactly.
    const auto& ids = ChainPolicy::evmChainIds();
    const auto id = ids.find(key);
    if (id == ids.end())
        throw ChainSend::Problem::msg("Unknown network.");
    return id->second;
}

} // namespace tarvel::EVMNode
