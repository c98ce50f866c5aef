#pragma once

#include "TARVEL/Chain/Net/JSONValue.hpp"
#include "TarvelKit/Encoding/Decimal.hpp"
#include "TarvelKit/Signing/ChainSign.hpp"

#include <chrono>
#include <optional>
#include <string>

namespace tarvel {

// A quoted send on another network, ready for the user to confirm: what the Signer will be asked
// to sign, what the review page shows, and what the broadcast needs later. It holds no reference
// to the app model; the model keeps the one under review.
struct Prepared {
    using Clock = std::chrono::system_clock;

    ChainSign sign;
    // The fee as the review page shows it, with its unit: "up to 0.00063 ETH", "0.35 USDC".
    std::string feeText;
    // One line under the fee: who pays the gas, an account opening, the fee rate.
    std::optional<std::string> note;
    // Absent when the fee cannot be priced.
    std::optional<Decimal> feeUSD;
    // The gas relay's token from its quote, handed back with the signature.
    std::optional<std::string> relayToken;
    // Handed back unchanged at broadcast: the Tron node's transaction, or the EVM relay quote's
    // "params" object exactly as received.
    std::optional<JSONValue> tronTx;
    // The quote must not be signed after this moment; absent when it does not run out.
    std::optional<Clock::time_point> expires;

    friend bool operator==(const Prepared&, const Prepared&) = default;
};

} // namespace tarvel
