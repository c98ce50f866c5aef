#pragma once

#include "TARVEL/Chain/Catalogue/Asset.hpp"
#include "TARVEL/Chain/Catalogue/ChainID.hpp"
#include "TARVEL/Chain/Catalogue/WalletAddressBook.hpp"
#include "TARVEL/Chain/Net/JSONValue.hpp"
#include "TARVEL/Chain/Send/EVMNode.hpp"
#include "TARVEL/Chain/Send/SentTx.hpp"
#include "TarvelKit/Encoding/Decimal.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

class SignerClient;

// One route offer of the LI.FI aggregator for a swap, as the swap page lists it.
struct SwapRoute {
    // The exchange or bridge that the route's first step uses.
    std::string tool;
    // What the route promises and the least it delivers after slippage, in whole destination coins.
    Decimal toAmount;
    Decimal toAmountMin;
    // Network fees and other fees of the first step, in dollars.
    std::optional<Decimal> gasUSD;
    std::optional<Decimal> feeUSD;
    // The expected duration of the whole route.
    std::int64_t seconds = 0;
    // The route's first step exactly as LI.FI sent it; the run hands it back unchanged.
    JSONValue step;

    // Two offers are the same when they come from the same tool with the same amount.
    friend bool operator==(const SwapRoute& a, const SwapRoute& b)
    {
        return a.tool == b.tool && a.toAmount == b.toAmount;
    }

    // One element of LI.FI's "routes", amounts read at the destination coin's decimals. No value
    // for a route without steps, or one whose durations add up past 64 bits.
    static std::optional<SwapRoute> fromJSON(const JSONValue& route, const Asset& destination);
};

// The swap half of the bridge and swap engine: a coin on Ethereum, Base, Arbitrum or BNB Chain
// becomes a coin on any network but the own chain, along a route of the LI.FI aggregator. The
// run sends LI.FI's transaction only to the one swap router the Signer also accepts, and
// approves exactly the swapped amount when the allowance is short. Nothing here keeps state;
// every call blocks and may run on any thread. Every sentence it throws is a ChainSend::Problem;
// HTTP failures, the Signer's refusals and the user's cancellation pass through unchanged.
struct BridgeSwap {
    // Told the stage a run has reached, before each stage, on the run's own thread.
    using Progress = std::function<void(const std::string& stage)>;
    // Waits between two receipt reads; throws to end the run early (the page went away).
    using Pause = std::function<void(std::chrono::milliseconds)>;

    // The receipt of an approval is read every 2 seconds, at most 90 times (about three minutes).
    static constexpr std::chrono::milliseconds receiptInterval{2000};
    static constexpr int receiptReads = 90;

    // True for the coins of the networks a swap can start from.
    static bool canSwap(const Asset& asset);
    // LI.FI's id of a network; none for the own chain.
    static std::optional<std::int64_t> lifiChainID(ChainID chain);
    // LI.FI's address of a coin: a fixed address for each network's native coin, else the coin's
    // contract or mint (the empty text without one).
    static std::string lifiNativeToken(const Asset& asset);

    // Up to four route offers, cheapest first as LI.FI orders them, for swapping `amount`
    // (decimal text, "." as the point) of `from` into `to`, between the wallet's own addresses.
    static std::vector<SwapRoute> routes(const Asset& from, const Asset& to, std::string_view amount,
                                         const WalletAddressBook& addresses);

    // Runs the route quoted for `amount` of `from` into `to`: its step transaction from LI.FI, an
    // exact approval first when the allowance is short (waited for until it is mined), then the
    // swap, each signed through the Signer and broadcast to the source network's first node.
    // Returns the broadcast swap.
    static SentTx swap(const SwapRoute& route, const Asset& from, const Asset& to, std::string_view amount,
                       const WalletAddressBook& addresses, SignerClient& signer, const Progress& progress,
                       const Pause& pause);

    // The fee fields of a transaction on `asset`'s network now, from `node`.
    static EVMNode::Fees gasFees(const Asset& asset, const std::string& node);

    // Returns once the transaction `hash` is mined successfully; a failed one throws "The
    // approval failed on chain.", one still missing after receiptReads reads throws "The approval
    // is taking long. Try the swap again in a minute.". A read that fails counts as not mined yet.
    static void waitForReceipt(const std::string& hash, const std::string& node, const Pause& pause);

    // The app's pause: a real wait that ends at once, throwing "Cancelled.", when `stop` is
    // requested, and throws at once when it already was.
    static Pause stoppablePause(std::stop_token stop);
};

} // namespace tarvel
