#pragma once

// The swap page's rules as plain values: which move a pair of coins allows, what the typed amount
// reads as, the estimated result, the action button's title and whether it may start, and the
// texts of the route and bridge rows. The page recomputes them on every redraw.

#include "TARVEL/Chain/Catalogue/Asset.hpp"
#include "TARVEL/Model/PlatformWords.hpp"
#include "TarvelKit/Encoding/Decimal.hpp"

#ifndef Q_MOC_RUN
#include "TARVEL/Chain/Bridge/Bridge.hpp"
#include "TARVEL/Chain/Bridge/Swap.hpp"
#include "TARVEL/Model/SwapMoves.hpp"
#endif

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::SwapRules {

// The pair a fresh page shows.
inline constexpr std::string_view defaultFrom = Asset::ownCoinID;
inline constexpr std::string_view defaultTo = "sol:usdc";

// One of the page's two boxes.
enum class Side { from, to };

// The move a pair allows, or the sentence shown instead of one.
struct Plan {
    enum class Kind { deposit, withdraw, swap, message };

    Kind kind = Kind::message;
    std::string message; // only for `message`

    friend bool operator==(const Plan&, const Plan&) = default;
};

// First match: the same coin; neither on the own chain (a swap); into the own chain (a deposit
// of a coin the bridge carries); out of it (a withdrawal to one).
Plan plan(const Asset& from, const Asset& to);
// The move the model runs for a plan; none for a message.
std::optional<SwapMove::Kind> moveKind(const Plan& plan);

// The value of a typed amount (`typedAmount`), read strictly (digits with at most one point,
// nothing before or after); zero for anything else, so "12abc" is no amount at all rather than 12.
Decimal amountValue(std::string_view amountText);

// The bridge's vault on the network the bridge table gives for a coin; none for a coin the
// bridge does not carry or a network without a vault.
std::optional<Bridge::Vault> vaultFor(std::string_view assetID, const std::vector<Bridge::Vault>& vaults);

// The target box's amount: the best route's amount, or what arrives after the bridge's fees.
std::string estimate(const Plan& plan, const Asset& from, const Asset& to, const Decimal& amount,
                     const std::vector<SwapRoute>& routes, const std::vector<Bridge::Vault>& vaults);

// "Balance 12.50", "Balance —" while the balance is unknown.
std::string balanceText(const std::optional<Decimal>& balance, const Asset& asset);
// What "Max" writes into the amount: every digit of the balance. None (no button) unless the
// balance is known and above zero.
std::optional<std::string> maxAmount(const std::optional<Decimal>& balance);

// What the action button needs to know.
struct ActionInput {
    Plan plan;
    Asset from;
    Asset to;
    Decimal amount;
    std::optional<Decimal> balance; // of the source coin
    bool running = false;
    std::size_t routeCount = 0;
    WalletKind wallet = WalletKind::other; // how the wallet confirms a swap
};
std::string actionTitle(const ActionInput& input);
bool canRun(const ActionInput& input);

// Whether a pair and amount are worth a route quote: a swap, an amount above zero, a wallet with
// its addresses.
bool quotable(const Plan& plan, std::string_view amountText, bool hasAddresses);

// One labelled line of the route or bridge box.
struct Line {
    std::string label;
    std::string value;

    friend bool operator==(const Line&, const Line&) = default;
};
// "about 45 s"; whole minutes past 59 s; never under 5 s.
std::string timeText(std::int64_t seconds);
// The best route's lines: the tool (and how many offers it beat), the least received, the
// network fees when there are any, the time.
std::vector<Line> routeLines(const SwapRoute& best, std::size_t routeCount, const Asset& to);
// The lines of a deposit or a withdrawal.
std::vector<Line> bridgeLines(const Plan& plan, const Asset& to);
// The fine print at the foot of the page; empty for a pair without a move.
std::string footNote(const Plan& plan);

// The pair after the page took over a coin page's coin: the coin becomes the source, and a
// target equal to it gives way to the other default.
struct Pair {
    std::string from;
    std::string to;

    friend bool operator==(const Pair&, const Pair&) = default;
};
Pair takeSwapFrom(const std::optional<std::string>& swapFrom, Pair current);

} // namespace tarvel::SwapRules
