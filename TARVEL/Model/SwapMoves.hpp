#pragma once

#include "TARVEL/Chain/Bridge/Swap.hpp"
#include "TARVEL/Chain/Catalogue/Asset.hpp"
#include "TARVEL/Chain/Send/SentTx.hpp"
#include "TARVEL/Chain/Tarvel/TarvelNetwork.hpp"

#include <functional>
#include <optional>
#include <string>

// What the swap page hands the model when its action button starts a move, and what comes back.
// The model runs the move (it outlives the page); the page only shows its progress and result.
namespace tarvel {

struct SwapMove {
    enum class Kind { deposit, withdraw, swap };

    Kind kind = Kind::swap;
    Asset from;
    Asset to;
    // The typed amount with "," read as ".".
    std::string amountText;
    // The offer a swap runs (the page's best route); none for the bridge moves.
    std::optional<SwapRoute> route;
};

struct SwapMoveResult {
    // A deposit or a swap, sent on the source coin's network.
    std::optional<SentTx> done;
    // A withdrawal: the own-chain transfer to the bridge.
    std::optional<NetTx> movedOut;
};

// The page's view of a running move, called on the GUI thread while the page lives.
struct SwapMoveWatch {
    // The progress line's text.
    std::function<void(const std::string& status)> status;
    // Once, at the end: the result after a success; none after a failure or an early stop.
    std::function<void(std::optional<SwapMoveResult> result)> ended;
};

} // namespace tarvel
