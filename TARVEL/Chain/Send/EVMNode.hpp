#pragma once

#include "TARVEL/Chain/Catalogue/ChainID.hpp"
#include "TARVEL/Chain/Net/JSONValue.hpp"
#include "TarvelKit/Encoding/UInt256.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvel {

// What an EVM transaction needs from its chain's node besides the call itself, shared by the
// send quotes and the swap run. Every call blocks; HTTP failures pass through, and a figure
// that is unreadable or overflows throws ChainSend::Problem "The network gave an unexpected
// answer.".
namespace EVMNode {

// The fee fields of a transaction, in wei: either the two EIP-1559 fields or a legacy gas price.
struct Fees {
    std::optional<UInt256> maxPriorityFeePerGas;
    std::optional<UInt256> maxFeePerGas;
    std::optional<UInt256> gasPrice;

    friend bool operator==(const Fees&, const Fees&) = default;
};

// BNB Chain takes legacy transactions at the node's gas price. The other chains pay the node's
// suggested tip (1 gwei when it has none) and accept a base fee up to twice the latest block's.
Fees fees(ChainID chain, const std::string& node);

// A fee field as EVMTx writes it: decimal wei text.
std::optional<std::string> decimalText(const std::optional<UInt256>& value);

// A nonce or a gas figure: a JSON-RPC quantity that cannot be below zero.
std::uint64_t count(const std::optional<JSONValue>& result);

// The EVM chain id of a signing record's network key; "Unknown network." for any other key.
std::uint64_t chainId(std::string_view key);

} // namespace EVMNode
} // namespace tarvel
