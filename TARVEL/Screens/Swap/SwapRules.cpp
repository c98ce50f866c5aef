/*
 * Turns a pair of coins, a typed amount, route quotes and the bridge's vaults into the plain
 * values the swap page draws. plan() decides the move first. Most other functions switch on its
 * kind, so a pair that yields a message gets a "—" estimate, no foot note and a button that never
 * runs. Bridge fees come from the vault table in Bridge and from the vault list passed in;
 * vaultFor matches the two by network. None of the functions keep state between calls.
 */
#include "TARVEL/Screens/Swap/SwapRules.hpp"

#include "TARVEL/Chain/Catalogue/AmountText.hpp"
#include "TARVEL/Chain/Catalogue/ChainID.hpp"
#include "TARVEL/Screens/Send/SendRules.hpp"

#include <algorithm>

namespace tarvel::SwapRules {

namespace {

// The own chain's fee on the transfer that carries a withdrawal to the bridge.
const Decimal& ownChainFee()
{
    // The fee is parsed once, on the first call, and kept for the rest of the program. The
    // function returns a reference to it.
    static const Decimal fee = *Decimal::parse("0.01");
    return fee;
}

bool onOwnChain(const Asset& asset)
{
    return asset.chain == ChainID::tarvel;
}

bool bridgeCarries(const Asset& asset)
{
    return Bridge::vaultTable().contains(asset.id);
}

std::string networkName(const Asset& asset)
{
    return std::string(Chains::name(asset.chain));
}

Decimal atLeastZero(const Decimal& value)
{
    // A negative result becomes zero. An amount smaller than the fees therefore estimates 0, not a
    // negative figure.
    return value.sign() < 0 ? Decimal(0) : value;
}

} // namespace

Plan plan(const Asset& from, const Asset& to)
{
    // Order matters. The same-coin test runs first, so picking one coin on both sides always gives
    // this message.
    if (from.id == to.id)
        return {Plan::Kind::message, "Pick two different assets."};
    // When neither side is on the own chain, the pair is a swap, whether or not the bridge carries
    // either coin.
    if (!onOwnChain(from) && !onOwnChain(to))
        return {Plan::Kind::swap, {}};
    // From here on at least one side is on the own chain. A target there makes the plan a deposit,
    // but only when the bridge carries the source.
    if (onOwnChain(to)) {
        if (bridgeCarries(from))
            return {Plan::Kind::deposit, {}};
        return {Plan::Kind::message, "Only USDC and USD₮ move to Tarvel. Swap to one of them first."};
    }
    // Here the source is on the own chain. The plan is a withdrawal only when the bridge carries
    // the target.
    if (bridgeCarries(to))
        return {Plan::Kind::withdraw, {}};
    return {Plan::Kind::message, "USD₮ on Tarvel moves to USDC or USD₮ on another chain. Move first, then swap there."};
}

std::optional<SwapMove::Kind> moveKind(const Plan& plan)
{
    switch (plan.kind) {
    case Plan::Kind::deposit: return SwapMove::Kind::deposit;
    case Plan::Kind::withdraw: return SwapMove::Kind::withdraw;
    case Plan::Kind::swap: return SwapMove::Kind::swap;
    case Plan::Kind::message: break;
    }
    return std::nullopt;
}

Decimal amountValue(std::string_view amountText)
{
    // Text that does not parse reads as zero, which the callers treat as no amount at all.
    return parseDecimal(amountText).value_or(Decimal(0));
}

std::optional<Bridge::Vault> vaultFor(std::string_view assetID, const std::vector<Bridge::Vault>& vaults)
{
    const auto& table = Bridge::vaultTable();
    // The table maps a coin's id to its route, and the route's chain picks the vault. Two coins
    // routed to the same network therefore share a vault.
    const auto route = table.find(assetID);
    if (route == table.end())
        return std::nullopt;
    const auto found = std::find_if(vaults.begin(), vaults.end(),
                                    [&](const Bridge::Vault& vault) { return vault.chain == route->second.chain; });
    if (found == vaults.end())
        return std::nullopt;
    return *found;
}

std::string estimate(const Plan& plan, const Asset& from, const Asset& to, const Decimal& amount,
                     const std::vector<SwapRoute>& routes, const std::vector<Bridge::Vault>& vaults)
{
    switch (plan.kind) {
    case Plan::Kind::swap:
        // The first route is taken as the best one. With no routes the box shows "0".
        return routes.empty() ? "0" : SendRules::coinAmountText(routes.front().toAmount, to);
    case Plan::Kind::deposit: {
        const auto route = Bridge::vaultTable().find(from.id);
        const auto vault = vaultFor(from.id, vaults);
        // The gasless fee is charged only when the table marks the route gasless and a vault for
        // it is loaded. Otherwise the full amount is estimated. With a gasless fee of 0.5, an
        // amount of 10 shows 9.5.
        const bool gasless = route != Bridge::vaultTable().end() && route->second.gasless;
        const Decimal fee = gasless && vault ? vault->gaslessFee : Decimal(0);
        return SendRules::coinAmountText(atLeastZero(amount - fee), to);
    }
    case Plan::Kind::withdraw: {
        const auto vault = vaultFor(to.id, vaults);
        // A withdrawal always pays the own chain's 0.01, plus the vault's withdraw fee when the
        // vault is known. With a withdraw fee of 1, an amount of 10 estimates 8.99.
        const Decimal fee = ownChainFee() + (vault ? vault->withdrawFee : Decimal(0));
        return SendRules::coinAmountText(atLeastZero(amount - fee), to);
    }
    case Plan::Kind::message: break;
    }
    // Only a message plan reaches this line.
    return "—";
}

std::string balanceText(const std::optional<Decimal>& balance, const Asset& asset)
{
    return "Balance " + SendRules::coinAmountText(balance, asset);
}

std::optional<std::string> maxAmount(const std::optional<Decimal>& balance)
{
    if (!balance || balance->sign() <= 0)
        return std::nullopt;
    // Returns the whole balance with every digit, so Max can spend all of it.
    return balance->text();
}

std::string actionTitle(const ActionInput& input)
{
    // The checks run in order: no amount, then too small a balance, then the plan. An unknown
    // balance skips the balance check here, but canRun still refuses to start.
    if (input.amount.sign() <= 0)
        return "Enter an amount";
    if (input.balance && *input.balance < input.amount)
        return "Not enough " + SendRules::unitSymbol(input.from);
    switch (input.plan.kind) {
    case Plan::Kind::deposit: return "Move to Tarvel";
    case Plan::Kind::withdraw: return "Move to " + networkName(input.to);
    case Plan::Kind::message: return "Can't swap this pair";
    case Plan::Kind::swap: break;
    }
    // A swap asks the wallet's own confirmation before it signs; the title says which.
    if (BridgeSwap::canSwap(input.from))
        return PlatformWords::forKind(input.wallet).swapTitle.toStdString();
    return "Swaps from " + networkName(input.from) + " are coming soon";
}

bool canRun(const ActionInput& input)
{
    // An unknown balance, a move already running, or an amount above the balance blocks every kind
    // of move.
    if (input.amount.sign() <= 0 || !input.balance || *input.balance < input.amount || input.running)
        return false;
    switch (input.plan.kind) {
    case Plan::Kind::deposit:
    case Plan::Kind::withdraw: return true;
    // A swap also needs at least one quoted route and a source coin that BridgeSwap can swap from.
    case Plan::Kind::swap: return input.routeCount > 0 && BridgeSwap::canSwap(input.from);
    case Plan::Kind::message: break;
    }
    return false;
}

bool quotable(const Plan& plan, std::string_view amountText, bool hasAddresses)
{
    // The empty-text test runs before the value is parsed. The value must be above zero.
    return plan.kind == Plan::Kind::swap && !amountText.empty() && hasAddresses && amountValue(amountText).sign() > 0;
}

std::string timeText(std::int64_t seconds)
{
    // Minutes round down, so both 60 s and 119 s give "about 1 min". From 6 to 59 s the seconds
    // show as they are. Anything under 6, including zero or a negative number, shows "about 5 s".
    if (seconds > 59)
        return "about " + std::to_string(seconds / 60) + " min";
    if (seconds >= 6)
        return "about " + std::to_string(seconds) + " s";
    return "about 5 s";
}

std::vector<Line> routeLines(const SwapRoute& best, std::size_t routeCount, const Asset& to)
{
    std::string tool = best.tool;
    // With three routes this reads "<tool> · best of 3". A single route shows only the tool.
    if (routeCount >= 2)
        tool += " · best of " + std::to_string(routeCount);
    std::vector<Line> lines{
        {"Route", tool},
        {"At least", SendRules::coinAmountText(best.toAmountMin, to) + " " + to.symbol},
    };
    // The fees row appears only when gas is known and above zero. It adds the route's own fee, or
    // zero when that is unknown, so gas of 1.20 and a fee of 0.30 show as 1.50.
    if (best.gasUSD && best.gasUSD->sign() > 0)
        lines.push_back({"Network fees", formatUSD(*best.gasUSD + best.feeUSD.value_or(Decimal(0)))});
    lines.push_back({"Time", timeText(best.seconds)});
    return lines;
}

std::vector<Line> bridgeLines(const Plan& plan, const Asset& to)
{
    // Any plan other than a withdrawal gets the deposit wording.
    const std::string arrives = plan.kind == Plan::Kind::withdraw
                                    ? "In seconds, at your " + networkName(to) + " address"
                                    : "As USD₮ on Tarvel after the deposit confirms";
    return {{"Through", "Tarvel Bridge · one to one"}, {"Arrives", arrives}};
}

std::string footNote(const Plan& plan)
{
    switch (plan.kind) {
    case Plan::Kind::deposit:
    case Plan::Kind::withdraw:
        return "USD₮ on Tarvel is backed one to one by USDC and USD₮ held in the bridge's public vaults.";
    case Plan::Kind::swap:
        return "Routes from LI.FI, which compares many bridges and exchanges. Approvals are exact, never unlimited.";
    case Plan::Kind::message: break;
    }
    return {};
}

Pair takeSwapFrom(const std::optional<std::string>& swapFrom, Pair current)
{
    // Only a catalogue coin: the page looks both sides up there.
    if (swapFrom && Asset::find(*swapFrom))
        current.from = *swapFrom;
    // The target gives way to the other default. If the source becomes defaultTo and the target
    // was also defaultTo, the target becomes defaultFrom. This also applies when no coin was
    // handed over but both sides already match.
    if (current.to == current.from)
        current.to = std::string(current.from == defaultFrom ? defaultTo : defaultFrom);
    return current;
}

} // namespace tarvel::SwapRules
