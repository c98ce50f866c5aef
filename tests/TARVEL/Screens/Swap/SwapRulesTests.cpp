/*
 * Table-driven tests for the swap page's pure rules: how a pair becomes a plan, how typed amounts
 * are read, the estimate, balance and max texts, the action button, when a quote is asked for, and
 * the route, bridge, note and time texts. Each test walks an array of cases and tags each failure
 * with the case's name or input.
 */
#include "TARVEL/Screens/Swap/SwapRules.hpp"

#include "TARVEL/Chain/Catalogue/AmountText.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvel {
namespace {

using namespace SwapRules;
using Kind = Plan::Kind;
using std::nullopt;

// Throws for an id missing from the catalogue, so a mistyped case fails loudly instead of testing
// some other asset.
Asset asset(const std::string& id)
{
    const Asset* found = Asset::find(id);
    if (found == nullptr)
        throw std::invalid_argument("no catalogue coin " + id);
    return *found;
}

// Expects text that parses; every literal passed here is a plain decimal.
Decimal dec(const char* text)
{
    return *Decimal::parse(text);
}

std::optional<Decimal> maybe(const char* text)
{
    // A null pointer stands for an unknown value, as the balance cases use it.
    return text ? std::optional(dec(text)) : nullopt;
}

Bridge::Vault vault(const std::string& chain, const char* withdrawFee, const char* gaslessFee)
{
    // The chain serves as both the vault's id and its name; the two given decimals are the
    // withdrawal fee and the gasless deposit fee that the estimates subtract.
    return Bridge::Vault{chain, chain, "0xvault", dec(withdrawFee), dec(gaslessFee), Decimal(1)};
}

SwapRoute route(const char* tool, const char* toAmount, std::optional<const char*> gasUSD = nullopt,
                std::optional<const char*> feeUSD = nullopt, std::int64_t seconds = 30)
{
    SwapRoute r;
    r.tool = tool;
    r.toAmount = dec(toAmount);
    // The minimum is always half a unit under the amount, which the route-row cases rely on:
    // 1.2345678 gives 0.7345678.
    r.toAmountMin = dec(toAmount) - dec("0.5");
    if (gasUSD)
        r.gasUSD = dec(*gasUSD);
    if (feeUSD)
        r.feeUSD = dec(*feeUSD);
    r.seconds = seconds;
    return r;
}

TEST(SwapRules, PlanOfThePair)
{
    const std::string sameCoin = "Pick two different assets.";
    const std::string notIn = "Only USDC and USD₮ move to Tarvel. Swap to one of them first.";
    const std::string notOut = "USD₮ on Tarvel moves to USDC or USD₮ on another chain. Move first, then swap there.";
    const struct {
        const char* from;
        const char* to;
        Plan plan;
    } cases[] = {
        {"tarvel:usdt", "sol:usdc", {Kind::withdraw, ""}},
        {"tarvel:usdt", "tron:usdt", {Kind::withdraw, ""}},
        {"tarvel:usdt", "eth:eth", {Kind::message, notOut}},
        {"tarvel:usdt", "btc:btc", {Kind::message, notOut}},
        {"sol:usdc", "tarvel:usdt", {Kind::deposit, ""}},
        {"eth:usdt", "tarvel:usdt", {Kind::deposit, ""}},
        {"eth:eth", "tarvel:usdt", {Kind::message, notIn}},
        {"base:usdc", "eth:eth", {Kind::swap, ""}},
        // The plan does not ask whether a swap can start from there.
        {"sol:sol", "eth:usdc", {Kind::swap, ""}},
        {"btc:btc", "sol:usdc", {Kind::swap, ""}},
        {"eth:usdc", "eth:usdc", {Kind::message, sameCoin}},
        {"tarvel:usdt", "tarvel:usdt", {Kind::message, sameCoin}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plan(asset(c.from), asset(c.to)), c.plan) << c.from << " → " << c.to;
    // A message plan maps to no move, while a withdrawal maps to the withdrawal move.
    EXPECT_EQ(moveKind({Kind::message, notIn}), nullopt);
    EXPECT_EQ(moveKind({Kind::withdraw, ""}), SwapMove::Kind::withdraw);
}

// The cleaned text turns every comma into a point and drops surrounding spaces; the value is zero
// for anything but digits with at most one point and a digit in front, so "1,2,3" becomes "1.2.3"
// and then reads as zero.
TEST(SwapRules, AmountIsReadStrictly)
{
    const struct {
        const char* typed;
        const char* text;
        const char* value;
    } cases[] = {
        {"12,5", "12.5", "12.5"},
        {" 3 ", "3", "3"},
        {"0.000001", "0.000001", "0.000001"},
        {"", "", "0"},
        {"abc", "abc", "0"},
        // A number at the front of other text is no amount.
        {"12abc", "12abc", "0"},
        {"1.2.3", "1.2.3", "0"},
        {"1,2,3", "1.2.3", "0"},
        {"-5", "-5", "0"},
        {"1e3", "1e3", "0"},
        {".5", ".5", "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(typedAmount(c.typed), c.text) << c.typed;
        EXPECT_EQ(amountValue(typedAmount(c.typed)), dec(c.value)) << c.typed;
    }
}

TEST(SwapRules, Estimate)
{
    // The second ethereum vault, with fees of 9, shows that only the first vault of a network is
    // used: 10 less 3 less the own fee of 0.01 gives 6.99.
    const std::vector<Bridge::Vault> vaults{vault("solana", "0.5", "0.2"), vault("ethereum", "3", "1.5"),
                                            vault("ethereum", "9", "9")};
    // The second route returns more, yet the estimate shows the first one's 0.123456789 cut to six
    // digits as 0.123456, so list order decides, not the amount.
    const std::vector<SwapRoute> twoRoutes{route("stargate", "0.123456789"), route("across", "0.2")};
    const struct {
        const char* name;
        const char* from;
        const char* to;
        const char* amount;
        std::vector<SwapRoute> routes;
        std::vector<Bridge::Vault> vaults;
        const char* estimate;
    } cases[] = {
        {"fresh page", "tarvel:usdt", "sol:usdc", "0", {}, vaults, "0.00"},
        {"withdrawal less the own fee and the vault's", "tarvel:usdt", "sol:usdc", "10", {}, vaults, "9.49"},
        {"a tiny withdrawal is never negative", "tarvel:usdt", "sol:usdc", "0.005", {}, vaults, "0.00"},
        {"withdrawal without a vault keeps the own fee", "tarvel:usdt", "sol:usdc", "10", {}, {}, "9.99"},
        {"the first vault of the network counts", "tarvel:usdt", "eth:usdc", "10", {}, vaults, "6.99"},
        {"gasless deposit less the gasless fee", "sol:usdc", "tarvel:usdt", "10", {}, vaults, "9.80"},
        {"deposit that is not gasless arrives whole", "eth:usdt", "tarvel:usdt", "10", {}, vaults, "10.00"},
        {"gasless deposit without a vault arrives whole", "base:usdc", "tarvel:usdt", "10", {}, vaults, "10.00"},
        {"gasless deposit below the fee", "eth:usdc", "tarvel:usdt", "1", {}, vaults, "0.00"},
        {"swap shows the best route", "base:usdc", "eth:eth", "10", twoRoutes, vaults, "0.123456"},
        {"swap into a stable coin", "eth:eth", "sol:usdc", "1", {route("x", "3400.129")}, vaults, "3,400.12"},
        {"swap without a route", "base:usdc", "eth:eth", "10", {}, vaults, "0"},
        {"no move", "eth:eth", "tarvel:usdt", "10", {}, vaults, "—"},
    };
    // A withdrawal of 10 to the Solana side loses the vault's 0.5 and the own 0.01 to give 9.49; a
    // gasless deposit of 10 loses 0.2 to give 9.80. Results below zero show 0.00, a swap with no
    // route shows 0 and a pair with no move a dash.
    for (const auto& c : cases) {
        const Asset from = asset(c.from);
        const Asset to = asset(c.to);
        EXPECT_EQ(estimate(plan(from, to), from, to, dec(c.amount), c.routes, c.vaults), c.estimate) << c.name;
    }
}

// Stable coins show two decimals with grouping, other coins are cut to eight fraction digits
// without rounding; zero and unknown balances offer no max, and unknown reads as a dash. A max is
// the balance text unchanged, such as "1520.5".
TEST(SwapRules, SideHeaderBalanceAndMax)
{
    const struct {
        const char* id;
        const char* balance;
        const char* text;
        std::optional<std::string> max;
    } cases[] = {
        {"tarvel:usdt", "1520.5", "Balance 1,520.50", "1520.5"},
        {"btc:btc", "0.0123456789", "Balance 0.01234567", "0.0123456789"},
        {"sol:sol", "0", "Balance 0", nullopt},
        {"eth:eth", nullptr, "Balance —", nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(balanceText(maybe(c.balance), asset(c.id)), c.text) << c.id;
        EXPECT_EQ(maxAmount(maybe(c.balance)), c.max) << c.id;
    }
}

// A zero amount is reported before a shortfall, and a shortfall names the source coin. A running
// move keeps the title but blocks it, and an unknown balance blocks without saying short. Swaps
// from Solana or Tron name that network and never run, even with routes.
TEST(SwapRules, ActionTitleAndWhetherItRuns)
{
    const struct {
        const char* name;
        const char* from;
        const char* to;
        const char* amount;
        const char* balance;
        std::size_t routes;
        bool running;
        WalletKind wallet;
        const char* title;
        bool runs;
    } cases[] = {
        {"no amount", "base:usdc", "eth:eth", "0", "100", 1, false, WalletKind::password, "Enter an amount", false},
        {"more than held", "base:usdc", "eth:eth", "101", "100", 1, false, WalletKind::password, "Not enough USDC",
         false},
        {"own coin named as USD₮", "tarvel:usdt", "sol:usdc", "5", "1", 0, false, WalletKind::password,
         "Not enough USD₮", false},
        {"withdrawal", "tarvel:usdt", "sol:usdc", "5", "10", 0, false, WalletKind::password, "Move to Solana", true},
        {"withdrawal while a move runs", "tarvel:usdt", "sol:usdc", "5", "10", 0, true, WalletKind::password,
         "Move to Solana", false},
        {"deposit", "tron:usdt", "tarvel:usdt", "5", "5", 0, false, WalletKind::password, "Move to Tarvel", true},
        {"no move", "eth:eth", "tarvel:usdt", "1", "5", 0, false, WalletKind::password, "Can't swap this pair", false},
        {"swap with a route", "base:usdc", "eth:eth", "10", "100", 2, false, WalletKind::password,
         "Swap with password", true},
        {"swap on a passkey wallet", "arb:usdc", "eth:eth", "10", "100", 1, false, WalletKind::passkey,
         "Swap with passkey", true},
        {"swap on a wallet of no known kind", "bsc:usdt", "eth:eth", "10", "100", 1, false, WalletKind::other, "Swap",
         true},
        {"swap without a route", "base:usdc", "eth:eth", "10", "100", 0, false, WalletKind::password,
         "Swap with password", false},
        {"an unknown balance disables but is not short", "base:usdc", "eth:eth", "10", nullptr, 1, false,
         WalletKind::password, "Swap with password", false},
        {"swap from Solana", "sol:usdc", "eth:eth", "1", "100", 3, false, WalletKind::password,
         "Swaps from Solana are coming soon", false},
        {"swap from Tron", "tron:trx", "eth:eth", "1", "100", 3, false, WalletKind::password,
         "Swaps from Tron are coming soon", false},
    };
    for (const auto& c : cases) {
        const Asset from = asset(c.from);
        const Asset to = asset(c.to);
        const ActionInput input{plan(from, to), from, to, dec(c.amount), maybe(c.balance), c.running, c.routes, c.wallet};
        EXPECT_EQ(actionTitle(input), c.title) << c.name;
        EXPECT_EQ(canRun(input), c.runs) << c.name;
    }
}

// A quote is asked only for a swap plan with an amount that reads above zero and with addresses
// present; any other kind, an empty or zero amount, trailing text or missing addresses gives
// false.
TEST(SwapRules, OnlyASwapWithAnAmountAndAddressesIsQuoted)
{
    const Plan swap{Kind::swap, ""};
    const struct {
        Plan plan;
        const char* amount;
        bool addresses;
        bool quoted;
    } cases[] = {
        {swap, "1.5", true, true},    {swap, "", true, false},   {swap, "0", true, false},
        {swap, "12abc", true, false}, {swap, "1.5", false, false}, {{Kind::withdraw, ""}, "1.5", true, false},
        // Too many fraction digits for the coin is the quote's to refuse, with its own sentence.
        {swap, "0.0000001", true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quotable(c.plan, c.amount, c.addresses), c.quoted) << c.amount;
}

// Times under five seconds, negatives included, show as five; below a minute they show whole
// seconds, and from 60 on whole minutes rounded down, so 119 is about 1 min.
TEST(SwapRules, TimeTexts)
{
    const struct {
        std::int64_t seconds;
        const char* text;
    } cases[] = {
        {0, "about 5 s"},   {3, "about 5 s"},    {5, "about 5 s"},   {6, "about 6 s"},     {45, "about 45 s"},
        {59, "about 59 s"}, {60, "about 1 min"}, {75, "about 1 min"}, {119, "about 1 min"}, {600, "about 10 min"},
        {-4, "about 5 s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(timeText(c.seconds), c.text) << c.seconds;
}

TEST(SwapRules, RouteRow)
{
    const Asset eth = asset("eth:eth");
    const Asset usdc = asset("sol:usdc");
    const struct {
        const char* name;
        SwapRoute best;
        std::size_t count;
        const Asset& to;
        std::vector<Line> lines;
    } cases[] = {
        {"one route, no fees known", route("stargate", "1.2345678"), 1, eth,
         {{"Route", "stargate"}, {"At least", "0.734567 ETH"}, {"Time", "about 30 s"}}},
        {"three routes, fees added up", route("across", "100.456", "1.2", "0.305", 75), 3, usdc,
         {{"Route", "across · best of 3"},
          {"At least", "99.95 USDC"},
          {"Network fees", "$1.50"},
          {"Time", "about 1 min"}}},
        {"gas without a fee", route("relay", "2", "0.5", nullopt, 3), 2, usdc,
         {{"Route", "relay · best of 2"}, {"At least", "1.50 USDC"}, {"Network fees", "$0.50"}, {"Time", "about 5 s"}}},
        {"a fee but zero gas shows no fees", route("relay", "2", "0", "0.3", 3), 1, usdc,
         {{"Route", "relay"}, {"At least", "1.50 USDC"}, {"Time", "about 5 s"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(routeLines(c.best, c.count, c.to), c.lines) << c.name;
}

// A withdrawal arrives at the wallet's address on the target network, named in full, and a deposit
// arrives as the own-chain coin after it confirms. Both bridge kinds share one vault note, a swap
// names its route source, and a message plan has no note.
TEST(SwapRules, BridgeRowAndNotes)
{
    const Plan withdraw{Kind::withdraw, ""};
    const Plan deposit{Kind::deposit, ""};
    EXPECT_EQ(bridgeLines(withdraw, asset("sol:usdc")),
              (std::vector<Line>{{"Through", "Tarvel Bridge · one to one"},
                                 {"Arrives", "In seconds, at your Solana address"}}));
    EXPECT_EQ(bridgeLines(withdraw, asset("bsc:usdt")).back().value, "In seconds, at your BNB Chain address");
    EXPECT_EQ(bridgeLines(deposit, asset("tarvel:usdt")).back().value, "As USD₮ on Tarvel after the deposit confirms");

    const std::string vaultNote = "USD₮ on Tarvel is backed one to one by USDC and USD₮ held in the bridge's public vaults.";
    EXPECT_EQ(footNote(withdraw), vaultNote);
    EXPECT_EQ(footNote(deposit), vaultNote);
    EXPECT_EQ(footNote({Kind::swap, ""}),
              "Routes from LI.FI, which compares many bridges and exchanges. Approvals are exact, never unlimited.");
    EXPECT_EQ(footNote({Kind::message, "Pick two different assets."}), "");
}

// Taking a coin from a coin page puts it on the source side; when it would then match the target,
// the target becomes the own-chain coin. Taking the own-chain coin while it is the target gives
// the fresh pair. No request, an unchanged pair or an id outside the catalogue keeps the current
// pair.
TEST(SwapRules, TakingOverACoinPagesCoin)
{
    const Pair fresh{"tarvel:usdt", "sol:usdc"};
    const struct {
        std::optional<std::string> swapFrom;
        Pair current;
        Pair after;
    } cases[] = {
        {nullopt, fresh, fresh},
        {"eth:eth", fresh, {"eth:eth", "sol:usdc"}},
        {"sol:usdc", fresh, {"sol:usdc", "tarvel:usdt"}},
        {"tarvel:usdt", {"sol:sol", "tarvel:usdt"}, {"tarvel:usdt", "sol:usdc"}},
        {"tarvel:usdt", fresh, fresh},
        // Only a catalogue coin is taken.
        {"doge:doge", fresh, fresh},
    };
    for (const auto& c : cases)
        EXPECT_EQ(takeSwapFrom(c.swapFrom, c.current), c.after) << c.swapFrom.value_or("none");
}

} // namespace
} // namespace tarvel
