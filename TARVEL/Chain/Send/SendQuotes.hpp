#pragma once

#include "TARVEL/Chain/Catalogue/Asset.hpp"
#include "TARVEL/Chain/Net/JSONValue.hpp"
#include "TARVEL/Chain/Send/ChainSend.hpp"
#include "TARVEL/Chain/Send/Prepared.hpp"
#include "TARVEL/Chain/Reads/PriceSource.hpp"
#include "TARVEL/Chain/Catalogue/WalletAddressBook.hpp"
#include "TarvelKit/Encoding/Decimal.hpp"
#include "TarvelKit/Signing/ChainSign.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarvel {

// The per-network stages of ChainSend::prepare. Each receives a checked send and returns the
// finished Prepared or throws; none is called from anywhere else.
namespace SendQuotes {

struct Request {
    // The base signing record: kind evmTx, purpose send, the recipient, units, coin and token.
    // A quote changes its kind and sets its payload, nothing else.
    ChainSign base;
    const Asset& asset;
    std::string recipient;
    // The amount in base units, decimal digits without leading zeros.
    std::string units;
    // The amount as the user typed it, "." as the point.
    std::string amount;
    const WalletAddressBook& addresses;
    // The chain's native coin, in which its network fee is paid.
    const Asset& feeCoin;
    const PriceSource& prices;
};

// USDC on Ethereum, Base or Arbitrum: the relay pays the gas and charges its fee in USDC.
Prepared evmRelay(const Request& request);
// Every other coin of an EVM chain: a transaction built from the chain's first node.
Prepared evmDirect(const Request& request);
// USDC or USDT on Solana through the relay.
Prepared solanaRelay(const Request& request);
// A plain SOL transfer.
Prepared solanaNative(const Request& request);
Prepared tron(const Request& request);
Prepared bitcoin(const Request& request);

// `fee` (in the fee coin) times the fee coin's dollar price; none without a price source, a
// living price table or a price.
std::optional<Decimal> feeInDollars(const Decimal& fee, const Request& request);

// --- Reading the relay's quotes ------------------------------------------------------------------

// Text members of a relay quote are cut to this before use; its token may be longer.
inline constexpr std::size_t maxRelayText = 400;
inline constexpr std::size_t maxRelayToken = 4096;

// "The relay's quote doesn't match this send."
ChainSend::Problem quoteMismatch();

// A member that must be a JSON string, cut to `max` characters.
std::optional<std::string> stringMember(const JSONValue& object, std::string_view key, std::size_t max);

// The value of a member the quote cannot do without; its absence is a mismatch.
template <typename T>
T required(std::optional<T> value)
{
    if (!value)
        throw quoteMismatch();
    return std::move(*value);
}

} // namespace SendQuotes
} // namespace tarvel
