/*
 * Asks the LI.FI aggregator for route offers and runs a chosen offer as EVM transactions signed
 * through the Signer. routes builds one quote request from the two assets and the wallet's
 * addresses, then turns the replies into SwapRoute values. swap fetches the first step's
 * transaction and checks its router against ChainPolicy's swap routers. It then reads the pending
 * nonce and, when the token allowance is short, sends an exact approval and waits for its receipt.
 * The swap goes out at the next nonce. Both transactions share one Run holding the asset,
 * addresses, signer, chain key, node and amount.
 */
#include "TARVEL/Chain/Bridge/Swap.hpp"

#include "TARVEL/Chain/Catalogue/AmountText.hpp"
#include "TARVEL/Chain/Net/EndpointSettings.hpp"
#include "TARVEL/Chain/Net/HTTP.hpp"
#include "TARVEL/Chain/Net/JSONReaders.hpp"
#include "TARVEL/Chain/Net/StoppableWait.hpp"
#include "TARVEL/Chain/Send/ChainSend.hpp"
#include "TARVEL/Chain/Send/Prepared.hpp"
#include "TARVEL/Chain/Send/SignerClient.hpp"
#include "TarvelKit/EVM/EVMCall.hpp"
#include "TarvelKit/Encoding/ASCII.hpp"
#include "TarvelKit/Signing/ChainPolicy.hpp"

#include <exception>
#include <map>

namespace tarvel {
namespace {

// Bounds on what is read from LI.FI replies: ordinary strings, base-unit amount strings, call data
// in characters, and how many offers routes keeps.
constexpr std::size_t maxText = 400;
constexpr std::size_t maxAmountText = 80;
constexpr std::size_t maxCallData = 200000;
constexpr std::size_t maxRoutes = 4;

// The fixed gas limit of every approval transaction.
constexpr std::uint64_t approvalGas = 80000;
// LI.FI's gas limit gets a 20 % margin; without one the swap may use up to this.
constexpr std::int64_t defaultSwapGas = 400000;
// Applied as limit × 12 / 10 with integer division: 250000 becomes 3000000 / 10 = 300000.
constexpr std::int64_t gasMarginNumerator = 12;
constexpr std::int64_t gasMarginDenominator = 10;
// Fraction digits of the receive estimate the Signer is shown.
constexpr int receiveFractionDigits = 6;

// The selector of ERC-20 allowance(owner, spender); each address is padded to a 32-byte word.
constexpr std::string_view allowanceSelector = "0xdd62ed3e";
// Padding for a "0x"-stripped 40-digit address: 24 + 40 = 64 hex digits, one 32-byte word.
const std::string addressPadding(24, '0');

ChainSend::Problem problem(std::string sentence)
{
    return ChainSend::Problem::msg(std::move(sentence));
}

ChainSend::Problem unexpectedAnswer()
{
    return problem("The network gave an unexpected answer.");
}

// Joins the configured LI.FI base with the API path.
std::string lifiURL(std::string_view path)
{
    return Endpoints::settings().lifiBase + std::string(path);
}

// The wallet's own address on a network, by address family.
const std::string& ownAddress(ChainID chain, const WalletAddressBook& addresses)
{
    // Tron, Bitcoin and Solana have their own addresses; every other network uses the shared EVM
    // address.
    switch (chain) {
    case ChainID::tron: return addresses.tron;
    case ChainID::btc: return addresses.bitcoin;
    case ChainID::sol: return addresses.solana;
    default: return addresses.evm;
    }
}

// The base units of a typed amount; "Enter an amount." when it has none.
std::string unitsOf(std::string_view amount, const Asset& asset)
{
    std::optional<std::string> units = ChainSend::baseUnits(amount, asset.decimals);
    if (!units)
        throw problem("Enter an amount.");
    return std::move(*units);
}

// The sum of the dollar amounts of one cost list of a step's estimate; unreadable ones count 0.
Decimal costInDollars(const JSONValue& step, std::string_view list)
{
    Decimal sum = 0;
    const JSONValue* estimate = jsonObject(step, "estimate");
    const JSONValue* costs = estimate ? estimate->find(list) : nullptr;
    if (!costs || !costs->isArray())
        return sum;
    for (const auto& cost : *costs->array())
        sum += parseDecimal(jsonString(cost, "amountUSD", maxText).value_or("0")).value_or(Decimal(0));
    return sum;
}

// The expected seconds of every step together; none past 64 bits.
std::optional<std::int64_t> totalSeconds(const JSONValue::Array& steps)
{
    std::int64_t total = 0;
    for (const auto& step : steps) {
        const JSONValue* estimate = jsonObject(step, "estimate");
        const std::int64_t seconds = estimate ? jsonInt(*estimate, "executionDuration").value_or(0) : 0;
        // __builtin_add_overflow returns true on overflow, so the whole route is dropped rather
        // than given a wrapped duration.
        if (__builtin_add_overflow(total, seconds, &total))
            return std::nullopt;
    }
    return total;
}

std::string toolOf(const JSONValue& step)
{
    if (const JSONValue* details = jsonObject(step, "toolDetails"))
        if (auto name = jsonString(*details, "name", maxText))
            return std::move(*name);
    // The tool's display name wins, then the step's "tool" key, then "LI.FI" when neither is
    // readable.
    return jsonString(step, "tool", maxText).value_or("LI.FI");
}

// --- The run -------------------------------------------------------------------------------------

// What LI.FI asks the wallet to send for a route's first step.
struct StepTransaction {
    // The call's target, lowercased, already checked against ChainPolicy's swap routers.
    std::string router;
    std::string data;
    // The spender LI.FI's estimate names; with none, approveIfShort sends no approval.
    std::optional<std::string> approvalAddress;
    // Native coin sent with the call; unreadable hex becomes zero.
    UInt256 value;
    // The gas limit with its margin, from swapGas.
    std::uint64_t gas = 0;
};

// The request's gas limit with its margin: 400000 with the margin when it has none readable.
std::uint64_t swapGas(const JSONValue& request)
{
    // Any Problem that rpcInt throws for an absent or unreadable gasLimit leaves the default in
    // place.
    std::int64_t limit = defaultSwapGas;
    try {
        const JSONValue* member = request.find("gasLimit");
        limit = ChainSend::rpcInt(member ? std::optional<JSONValue>(*member) : std::nullopt);
    } catch (const ChainSend::Problem&) {
        limit = defaultSwapGas;
    }
    std::int64_t scaled = 0;
    // A negative limit, or one whose product with 12 overflows int64, is refused. Otherwise, for
    // example, 100001 × 12 = 1200012, and dividing by 10 gives 120001.
    if (limit < 0 || __builtin_mul_overflow(limit, gasMarginNumerator, &scaled))
        throw unexpectedAnswer();
    return static_cast<std::uint64_t>(scaled / gasMarginDenominator);
}

StepTransaction stepTransaction(const SwapRoute& route)
{
    // Posts the route's first step back unchanged; the reply carries the transaction to sign.
    const JSONValue reply = HTTP::json(lifiURL("/v1/advanced/stepTransaction"), route.step);
    const JSONValue* request = jsonObject(reply, "transactionRequest");
    std::optional<std::string> to = request ? jsonString(*request, "to", maxText) : std::nullopt;
    // Call data past the limit is refused rather than cut: a cut call would fail on chain, fee paid.
    std::optional<std::string> data = request ? jsonString(*request, "data", maxCallData + 1) : std::nullopt;
    // A missing request, target or call data, or call data over the limit, ends in one message.
    if (!to || !data || data->size() > maxCallData)
        throw problem("Couldn't prepare this route.");

    StepTransaction step;
    step.router = ASCII::lowercased(*to);
    // Lowercasing lets hex addresses compare without regard to case; an unknown router ends the
    // run before anything is signed.
    if (!ChainPolicy::swapRouters().contains(step.router))
        throw problem("This route doesn't use the swap router. Try another.");
    step.data = std::move(*data);
    if (const JSONValue* estimate = jsonObject(reply, "estimate"))
        step.approvalAddress = jsonString(*estimate, "approvalAddress", maxText);
    // request is non-null here, because a null request left `to` empty and threw above.
    const std::string value = jsonString(*request, "value", maxText).value_or("0x0");
    step.value = UInt256::fromHex(value).value_or(UInt256::zero);
    step.gas = swapGas(*request);
    return step;
}

// What every transaction of one run shares.
struct Run {
    // References to the caller's objects, so a Run must not outlive the swap call that builds it.
    const Asset& from;
    const WalletAddressBook& addresses;
    SignerClient& signer;
    std::string chain; // the source network's key
    std::string node;  // its first JSON-RPC node
    // The amount as base-unit digits for the Signer's display; `amount` is the same figure as a
    // UInt256 for the allowance check and the approve data.
    std::string units;
    UInt256 amount;
};

// The token allowance the wallet gave `spender`; 0 when the node can't tell.
UInt256 allowance(const Run& run, const std::string& token, const std::string& spender)
{
    // Selector, owner and spender, each address stripped of "0x" and left-padded; two 42-character
    // addresses give 10 + 64 + 64 characters.
    const std::string data = std::string(allowanceSelector) + addressPadding + run.addresses.evm.substr(2) +
                             addressPadding + spender.substr(2);
    try {
        return ChainSend::rpcUInt256(
            HTTP::rpc(run.node, "eth_call", {JSONValue(JSONValue::Object{{"to", token}, {"data", data}}), "latest"}));
    } catch (const std::exception&) {
        return UInt256::zero;
    }
}

EVMTx transaction(const Run& run, std::uint64_t nonce, std::uint64_t gas, std::string to, const UInt256& value,
                  std::string data)
{
    // Fees are read afresh for each transaction, so the approval and the swap may carry different
    // prices.
    const EVMNode::Fees fees = BridgeSwap::gasFees(run.from, run.node);
    return EVMTx::make(EVMNode::chainId(run.chain), nonce, EVMNode::decimalText(fees.maxPriorityFeePerGas),
                       EVMNode::decimalText(fees.maxFeePerGas), EVMNode::decimalText(fees.gasPrice), gas,
                       std::move(to), value.description(), std::move(data));
}

// Signed by the Signer after its own checks and broadcast to the node.
SentTx signAndSend(const Run& run, ChainSign sign)
{
    // Only the sign request is filled; swaps carry no fee text, note, USD fee, relay token, Tron
    // transaction or expiry.
    Prepared prepared{
        .sign = std::move(sign),
        .feeText = "",
        .note = std::nullopt,
        .feeUSD = std::nullopt,
        .relayToken = std::nullopt,
        .tronTx = std::nullopt,
        .expires = std::nullopt,
    };
    return ChainSend::send(prepared, run.signer);
}

// Approves exactly the swapped amount when the allowance is short; the nonce after it.
std::uint64_t approveIfShort(const Run& run, const StepTransaction& step, std::uint64_t nonce,
                             const BridgeSwap::Progress& progress, const BridgeSwap::Pause& pause)
{
    // Native coins need no allowance; neither do a route naming no approval address or a token
    // without a contract.
    if (run.from.native || !step.approvalAddress || !run.from.contract)
        return nonce;
    const std::string spender = ASCII::lowercased(*step.approvalAddress);
    const std::string token = ASCII::lowercased(*run.from.contract);
    // The spender must belong to the same router set the step's router passed.
    if (!ChainPolicy::swapRouters().contains(spender))
        throw problem("This route asks to approve an unknown contract.");
    const UInt256 allowed = allowance(run, token, spender);
    // The allowance already covers the amount, so nothing is sent and the nonce stays as it was.
    if (allowed >= run.amount)
        return nonce;

    progress("Approving " + run.from.symbol);
    // USDT on Ethereum refuses to change one non-zero allowance into another.
    if (run.from.chain == ChainID::eth && run.from.symbol == "USDT" && !allowed.isZero())
        throw problem("USDT on Ethereum has an older approval. Swap the exact earlier amount, or reset it in "
                      "another wallet first.");

    ChainSign sign(run.chain, ChainSign::Kind::evmTx, ChainSign::Purpose::approve, spender, run.units,
                   run.from.symbol, run.from.decimals, token);
    // Sent to the token contract with zero value, approving exactly run.amount, at the nonce read
    // for the swap.
    sign.evm = transaction(run, nonce, approvalGas, token, UInt256::zero, EVMCall::approveData(spender, run.amount));
    const SentTx approval = signAndSend(run, std::move(sign));

    progress("Waiting for the approval");
    // The swap waits until the approval is mined; a failed or overdue approval throws and stops
    // the run before the swap.
    BridgeSwap::waitForReceipt(approval.hash, run.node, pause);
    // The swap takes the following nonce: a pending count of 7 gives approval 7 and swap 8.
    return nonce + 1;
}

} // namespace

std::optional<SwapRoute> SwapRoute::fromJSON(const JSONValue& route, const Asset& destination)
{
    const JSONValue* steps = route.find("steps");
    // A route needs a non-empty steps array whose first element is an object.
    if (!steps || !steps->isArray() || steps->array()->empty() || !steps->array()->front().isObject())
        return std::nullopt;
    const JSONValue& first = steps->array()->front();
    // Durations add over every step, while the tool, costs and kept step come from the first step
    // only.
    const std::optional<std::int64_t> seconds = totalSeconds(*steps->array());
    if (!seconds)
        return std::nullopt;
    const auto amount = [&](std::string_view key) {
        // Base-unit digits read at the destination's decimals: "1500000" at 6 gives 1.5; missing
        // or non-digit text gives 0.
        return decimalFromBaseUnits(jsonString(route, key, maxAmountText).value_or("0"), destination.decimals);
    };
    return SwapRoute{
        .tool = toolOf(first),
        .toAmount = amount("toAmount"),
        .toAmountMin = amount("toAmountMin"),
        .gasUSD = costInDollars(first, "gasCosts"),
        .feeUSD = costInDollars(first, "feeCosts"),
        .seconds = *seconds,
        .step = first,
    };
}

// Only these four networks can be sources; swap checks this, routes does not.
bool BridgeSwap::canSwap(const Asset& asset)
{
    switch (asset.chain) {
    case ChainID::eth:
    case ChainID::base:
    case ChainID::arb:
    case ChainID::bsc: return true;
    default: return false;
    }
}

std::optional<std::int64_t> BridgeSwap::lifiChainID(ChainID chain)
{
    static const std::map<ChainID, std::int64_t> ids = {
        {ChainID::eth, 1},
        {ChainID::base, 8453},
        {ChainID::arb, 42161},
        {ChainID::bsc, 56},
        {ChainID::tron, 728126428},
        {ChainID::sol, 1151111081099710},
        {ChainID::btc, 20000000000001},
    };
    // A network absent from this map gives none, which routes reports as "This pair can't be
    // swapped."
    const auto id = ids.find(chain);
    return id != ids.end() ? std::optional(id->second) : std::nullopt;
}

std::string BridgeSwap::lifiNativeToken(const Asset& asset)
{
    // A non-native asset without a contract gives the empty text.
    if (!asset.native)
        return asset.contract.value_or("");
    switch (asset.chain) {
    case ChainID::tron: return "T9yD14Nj9j7xAB4dbGeiX9h8unkKHxuWwb";
    case ChainID::btc: return "bitcoin";
    case ChainID::sol: return "11111111111111111111111111111111";
    // Every network not listed above uses this one address for its native coin.
    default: return "0x0000000000000000000000000000000000000000";
    }
}

std::vector<SwapRoute> BridgeSwap::routes(const Asset& from, const Asset& to, std::string_view amount,
                                          const WalletAddressBook& addresses)
{
    // The amount becomes base units first, so an unreadable amount throws before any request is
    // made.
    const std::string units = unitsOf(amount, from);
    const std::optional<std::int64_t> fromChain = lifiChainID(from.chain);
    const std::optional<std::int64_t> toChain = lifiChainID(to.chain);
    if (!fromChain || !toChain)
        throw problem("This pair can't be swapped.");

    // Both sides use the wallet's own addresses; slippage and the price-impact cap are sent as
    // numbers parsed from exact text.
    const JSONValue body(JSONValue::Object{
        {"fromChainId", *fromChain},
        {"toChainId", *toChain},
        {"fromTokenAddress", lifiNativeToken(from)},
        {"toTokenAddress", lifiNativeToken(to)},
        {"fromAmount", units},
        {"fromAddress", ownAddress(from.chain, addresses)},
        {"toAddress", ownAddress(to.chain, addresses)},
        {"options", JSONValue(JSONValue::Object{
                        {"integrator", "tarvel"},
                        {"slippage", *JSONValue::number("0.005")},
                        {"order", "CHEAPEST"},
                        {"maxPriceImpact", *JSONValue::number("0.1")},
                    })},
    });
    const JSONValue reply = HTTP::json(lifiURL("/v1/advanced/routes"), body);
    const JSONValue* offers = reply.find("routes");
    if (!offers || !offers->isArray() || offers->array()->empty())
        throw problem("No route can fill this swap right now. Try a larger amount or another pair.");

    std::vector<SwapRoute> found;
    const JSONValue::Array& list = *offers->array();
    // Only the first maxRoutes offers are read, and offers fromJSON refuses are dropped, so fewer
    // than four, or none, may come back without an error.
    for (std::size_t i = 0; i < list.size() && i < maxRoutes; ++i)
        if (auto route = SwapRoute::fromJSON(list[i], to))
            found.push_back(std::move(*route));
    return found;
}

SentTx BridgeSwap::swap(const SwapRoute& route, const Asset& from, const Asset& to, std::string_view amount,
                        const WalletAddressBook& addresses, SignerClient& signer, const Progress& progress,
                        const Pause& pause)
{
    // Sources that canSwap refuses are stopped before any request.
    if (!canSwap(from))
        throw problem("Swaps from " + std::string(Chains::name(from.chain)) + " are coming soon.");
    std::string units = unitsOf(amount, from);
    // A base-unit amount past 256 bits can't be carried in a transaction.
    const std::optional<UInt256> needed = UInt256::fromDecimal(units);
    if (!needed)
        throw problem("That amount is too large to send.");

    progress("Preparing the swap");
    // The step is fetched and its router checked before the nonce is read or anything is signed.
    const StepTransaction step = stepTransaction(route);
    const Run run{from, addresses, signer, std::string(Chains::rawValue(from.chain)),
                  ChainSend::evmRPCURL(from.chain), std::move(units), *needed};
    // Rounded toward zero to 6 places: 12.3456789 is shown as "≈ 12.345678" followed by the symbol
    // and network name.
    std::string receiveText = "≈ " + formatDecimals(route.toAmount, receiveFractionDigits) + " " + to.symbol +
                              " on " + std::string(Chains::name(to.chain));

    // The pending count includes unmined transactions, so this run follows any the wallet already
    // has in flight.
    std::uint64_t nonce = EVMNode::count(HTTP::rpc(run.node, "eth_getTransactionCount", {addresses.evm, "pending"}));
    nonce = approveIfShort(run, step, nonce, progress, pause);

    progress("Sending the swap");
    std::optional<std::string> token;
    // Only a non-native coin with a contract names a token in the sign request.
    if (!from.native && from.contract)
        token = ASCII::lowercased(*from.contract);
    ChainSign sign(run.chain, ChainSign::Kind::evmTx, ChainSign::Purpose::swap, step.router, run.units, from.symbol,
                   from.decimals, std::move(token));
    sign.receiveText = std::move(receiveText);
    // Goes to the checked router with LI.FI's value, call data and margined gas, at the nonce
    // after any approval.
    sign.evm = transaction(run, nonce, step.gas, step.router, step.value, step.data);
    return signAndSend(run, std::move(sign));
}

EVMNode::Fees BridgeSwap::gasFees(const Asset& asset, const std::string& node)
{
    return EVMNode::fees(asset.chain, node);
}

void BridgeSwap::waitForReceipt(const std::string& hash, const std::string& node, const Pause& pause)
{
    // reads starts at 1 and each read is followed by a pause, so the limit ends the wait after 90
    // reads and 90 pauses of 2 s, about 180 s.
    for (int reads = 1;; ++reads) {
        std::optional<JSONValue> receipt;
        try {
            receipt = HTTP::rpc(node, "eth_getTransactionReceipt", {hash});
        } catch (const std::exception&) {
            // A node that cannot answer now may know the receipt on the next read.
        }
        const JSONValue* status = receipt ? receipt->find("status") : nullptr;
        // A receipt without a string status, such as one not mined yet, counts as not mined and
        // the loop goes on.
        if (status && status->isString()) {
            // Any status other than "0x1" is taken as a failed approval.
            if (*status->string() == "0x1")
                return;
            throw problem("The approval failed on chain.");
        }
        // The pause may throw, ending the wait early.
        pause(receiptInterval);
        if (reads == receiptReads)
            throw problem("The approval is taking long. Try the swap again in a minute.");
    }
}

BridgeSwap::Pause BridgeSwap::stoppablePause(std::stop_token stop)
{
    // The stop token is captured by value, so the returned pause stays usable after this call
    // returns.
    return [stop](std::chrono::milliseconds duration) {
        if (!waitUnlessStopped(duration, stop))
            throw problem("Cancelled.");
    };
}

} // namespace tarvel
