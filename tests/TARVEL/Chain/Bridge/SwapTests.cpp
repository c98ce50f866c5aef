/*
 * Tests the bridge swap flow, which asks LI.FI for routes, turns a route step into one or two EVM
 * transactions signed through the Signer, and waits for receipts. The SwapRun fixture serves LI.FI
 * and each EVM chain's JSON-RPC node from one loopback server. A fake Signer runs the real
 * ChainPolicy check, so the tests see the requests sent, the records signed, the stages reported
 * and the pauses taken. Receipt replies come from a queue that the fixture shares with the
 * server's handler under a mutex.
 */
#include "TARVEL/Chain/Bridge/Swap.hpp"

#include "TARVEL/Chain/Net/EndpointSettings.hpp"
#include "TARVEL/Chain/Net/JSONReaders.hpp"
#include "TARVEL/Chain/Send/ChainSend.hpp"
#include "TARVEL/Chain/Send/SignerClient.hpp"
#include "TarvelKit/Encoding/ASCII.hpp"
#include "TarvelKit/Signing/ChainPolicy.hpp"
#include "support/CatalogueAssets.hpp"
#include "support/FakeSendNetwork.hpp"
#include "support/FakeSigner.hpp"
#include "support/JSONPrinting.hpp"
#include "support/RPCReplies.hpp"
#include "support/TestServer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace tarvel {
namespace {

using nlohmann::json;
using testing::catalogueAsset;
using testing::dec;
using testing::methodOf;
using testing::paramsOf;
using testing::rpcResult;
using testing::sendingWallet;
using testing::sentenceOf;
using Reply = testing::TestServer::Reply;
using Received = testing::TestServer::Received;

const std::string router = "0x1231deb6f5749ef6ce6943a275a1d3e7486f4eae";
const std::string otherContract = "0x2222222222222222222222222222222222222222";
// Call data of the router's swap entry: neither a transfer nor an approval.
const std::string swapData = "0x4630a0d8" + std::string(128, '1');
const std::string unexpectedAnswer = "The network gave an unexpected answer.";

JSONValue parsed(const std::string& text)
{
    // A text that fails to parse fails the current test but still returns an empty value, so the
    // test keeps running and reports the rest.
    auto value = JSONValue::parse(text);
    EXPECT_TRUE(value) << text;
    return value.value_or(JSONValue());
}

std::string word(const std::string& hex)
{
    // Left-pads `hex` with zeros to 64 digits and quotes it as a JSON string, e.g. "1" becomes
    // "0x000…001"; `hex` must be at most 64 digits.
    return "\"0x" + std::string(64 - hex.size(), '0') + hex + "\"";
}

// --- Route offers --------------------------------------------------------------------------------

TEST(SwapRouteTests, OfferReadsItsFirstStepAndTheDurationOfEveryStep)
{
    // The amounts are scaled by the target asset's decimals, so "1234567" is read as 1.234567.
    const auto route = SwapRoute::fromJSON(parsed(R"({
        "toAmount": "1234567", "toAmountMin": "1200000",
        "steps": [
          {"id": "a", "tool": "stargate", "toolDetails": {"name": "Stargate"},
           "estimate": {"executionDuration": 30,
                        "gasCosts": [{"amountUSD": "1.25"}, {"amountUSD": "n/a"}, {"amountUSD": 0.5}, {}],
                        "feeCosts": [{"amountUSD": "0.1"}]}},
          {"id": "b", "estimate": {"executionDuration": "45", "gasCosts": [{"amountUSD": "99"}]}},
          {"id": "c"}]})"),
                                           catalogueAsset("sol:usdc"));

    ASSERT_TRUE(route);
    EXPECT_EQ(route->tool, "Stargate");
    EXPECT_EQ(route->toAmount, dec("1.234567"));
    EXPECT_EQ(route->toAmountMin, dec("1.2"));
    // Gas costs come only from the first step: 1.25 plus 0.5 is 1.75. The text "n/a" and the empty
    // entry add nothing, and the second step's 99 is not counted.
    EXPECT_EQ(route->gasUSD, dec("1.75"));
    EXPECT_EQ(route->feeUSD, dec("0.1"));
    // Durations add up over every step, whether given as a number or as text: 30 + 45 = 75. The
    // third step has no estimate and adds 0.
    EXPECT_EQ(route->seconds, 75);
    // `step` keeps the first step's JSON so it can be sent back to LI.FI unchanged.
    EXPECT_EQ(jsonString(route->step, "id", 10), "a");
}

TEST(SwapRouteTests, ToolFallsBackAndStepslessRoutesGiveNone)
{
    const Asset sol = catalogueAsset("sol:sol");
    struct Case {
        const char* name;
        std::string route;
        std::optional<std::string> tool;
    };
    // The tool name is taken from toolDetails.name first, then from `tool`, and otherwise falls
    // back to "LI.FI".
    const Case cases[] = {
        {"tool name", R"({"steps": [{"tool": "relay"}]})", "relay"},
        {"nothing named", R"({"steps": [{"estimate": {}}]})", "LI.FI"},
        {"no steps", R"({"toAmount": "5"})", std::nullopt},
        {"empty steps", R"({"steps": []})", std::nullopt},
        {"steps not objects", R"({"steps": ["swap"]})", std::nullopt},
        {"durations past 64 bits",
         R"({"steps": [{"estimate": {"executionDuration": 9223372036854775807}},
                       {"estimate": {"executionDuration": 1}}]})",
         std::nullopt},
    };
    // Routes that have a tool but no amounts or costs read each of those as zero.
    for (const auto& c : cases) {
        const auto route = SwapRoute::fromJSON(parsed(c.route), sol);
        EXPECT_EQ(route ? std::optional(route->tool) : std::nullopt, c.tool) << c.name;
        if (route) {
            EXPECT_EQ(route->toAmount, Decimal(0)) << c.name;
            EXPECT_EQ(route->gasUSD, Decimal(0)) << c.name;
            EXPECT_EQ(route->feeUSD, Decimal(0)) << c.name;
        }
    }
}

TEST(SwapRouteTests, OffersAreTheSameByToolAndAmount)
{
    const Asset usdc = catalogueAsset("eth:usdc");
    const auto a = SwapRoute::fromJSON(parsed(R"({"toAmount": "5", "steps": [{"tool": "x", "id": 1}]})"), usdc);
    const auto b = SwapRoute::fromJSON(parsed(R"({"toAmount": "5", "steps": [{"tool": "x", "id": 2}]})"), usdc);
    const auto c = SwapRoute::fromJSON(parsed(R"({"toAmount": "6", "steps": [{"tool": "x", "id": 1}]})"), usdc);
    // Equality compares tool and amount only, so steps that differ only in id are equal.
    EXPECT_EQ(*a, *b);
    EXPECT_FALSE(*a == *c);
}

TEST(SwapRouteTests, SourcesAndLIFITokensOfEveryNetwork)
{
    struct Case {
        const char* asset;
        bool canSwap;
        std::optional<std::int64_t> chainID;
        std::string token;
    };
    // Only the EVM chains can be a swap source. Solana, Tron and Bitcoin still map to LI.FI chain
    // IDs and tokens as destinations, and the tarvel chain has no LI.FI ID.
    const Case cases[] = {
        {"eth:eth", true, 1, "0x0000000000000000000000000000000000000000"},
        {"eth:usdc", true, 1, "0xA0b86991c6218b36c1d19D4a2e9Eb0cE3606eB48"},
        {"base:eth", true, 8453, "0x0000000000000000000000000000000000000000"},
        {"arb:eth", true, 42161, "0x0000000000000000000000000000000000000000"},
        {"bsc:bnb", true, 56, "0x0000000000000000000000000000000000000000"},
        {"sol:sol", false, 1151111081099710, "11111111111111111111111111111111"},
        {"sol:usdc", false, 1151111081099710, "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v"},
        {"tron:trx", false, 728126428, "T9yD14Nj9j7xAB4dbGeiX9h8unkKHxuWwb"},
        {"btc:btc", false, 20000000000001, "bitcoin"},
        {"tarvel:usdt", false, std::nullopt, "0x0000000000000000000000000000000000000000"},
    };
    for (const auto& c : cases) {
        const Asset asset = catalogueAsset(c.asset);
        EXPECT_EQ(BridgeSwap::canSwap(asset), c.canSwap) << c.asset;
        EXPECT_EQ(BridgeSwap::lifiChainID(asset.chain), c.chainID) << c.asset;
        EXPECT_EQ(BridgeSwap::lifiNativeToken(asset), c.token) << c.asset;
    }
}

// --- Fakes ---------------------------------------------------------------------------------------

// The Signer stand-in signs what the Signer's own policy accepts, and refuses the rest with the
// policy's sentence: every record a run builds must pass the real check.
std::string policySigner(const json& request)
{
    // The record is rebuilt from the request exactly as the client sent it, so anything the policy
    // refuses fails here the same way the real Signer would refuse it.
    const ChainSign sign = ChainSign::fromJSON(request.at("chainTx"));
    const ChainPolicy::Own own(sendingWallet.evm, sendingWallet.tron, sendingWallet.solana, sendingWallet.bitcoin);
    if (auto refusal = ChainPolicy::check(sign, own, testing::secondsNow()))
        return json{{"v", 1}, {"ok", false}, {"error", *refusal}}.dump();
    // The signed bytes depend on the purpose. Because the node echoes them, an approval hashes to
    // 0xfeed02a1 and a swap to 0xfeed02b2.
    const char* signedTx = sign.purpose == ChainSign::Purpose::approve ? "0x02a1" : "0x02b2";
    return json{{"v", 1}, {"ok", true}, {"signed", signedTx}}.dump();
}

// LI.FI and the first JSON-RPC node of each EVM chain on one loopback server, and a Signer that
// applies the real policy. A broadcast answers with "0xfeed" and the signed bytes' hex; receipts
// come from a queue, then null.
class SwapRun : public ::testing::Test {
protected:
    // The constructor routes every chain's node and the LI.FI base to this server, and installs a
    // default step reply and the policy signer.
    SwapRun()
    {
        EndpointSettings settings = EndpointSettings::builtIn();
        for (const char* chain : {"eth", "bsc", "base", "arb"}) {
            // The second URL, "/unused", is listed as a fallback; the tests check that it is never
            // called while the first node answers.
            settings.evmRPCURLs[*Chains::fromRaw(chain)] = {server.url(std::string("/") + chain), server.url("/unused")};
            server.handle(std::string("/") + chain, [this](const Received& request) { return node(request); });
        }
        settings.lifiBase = server.url("/lifi");
        endpoints.emplace(std::move(settings));
        stepReply(stepTransaction({}));
        signer.answerWith(policySigner);
    }

    // LI.FI's step transaction for a swap through the router, with `edit` applied.
    static JSONValue stepTransaction(const std::function<void(JSONValue::Object&, JSONValue::Object&)>& edit)
    {
        // The call goes to the lowercased router with the swap call data, value 0 and gas limit
        // 0x30d40, and the route's approval address is the router.
        JSONValue::Object request{
            {"to", ASCII::lowercased(router)},
            {"data", swapData},
            {"value", "0x0"},
            {"gasLimit", "0x30d40"}, // 200000
        };
        JSONValue::Object reply{
            {"id", "step-1"},
            {"estimate", JSONValue(JSONValue::Object{{"approvalAddress", router}})},
        };
        // `edit` runs before `request` is attached, so edits to the request still take effect, and
        // edits to the reply cannot replace transactionRequest.
        if (edit)
            edit(reply, request);
        reply.insert_or_assign("transactionRequest", JSONValue(std::move(request)));
        return JSONValue(std::move(reply));
    }

    // Every later stepTransaction call gets this reply until it is replaced.
    void stepReply(const JSONValue& reply) { server.reply("/lifi/v1/advanced/stepTransaction", {.body = reply.dump()}); }

    // Sets the node's answer to one JSON-RPC method. It takes the lock because `node` runs on the
    // server's request threads.
    void answer(const std::string& method, Reply reply)
    {
        std::lock_guard lock(mutex);
        replies[method] = std::move(reply);
    }

    // Queued receipts are served one per eth_getTransactionReceipt call, ahead of any answer set
    // for that method.
    void receipts(std::vector<std::string> results)
    {
        std::lock_guard lock(mutex);
        receiptQueue.assign(results.begin(), results.end());
    }

    static SwapRoute route()
    {
        // A fixed route that gives about 1.2345678 of the destination; the tests expect its
        // receive text shortened to 1.234567.
        return SwapRoute{.tool = "Stargate",
                         .toAmount = dec("1.2345678"),
                         .toAmountMin = dec("1.2"),
                         .gasUSD = dec("0.4"),
                         .feeUSD = dec("0.1"),
                         .seconds = 60,
                         .step = parsed(R"({"id": "step-1", "tool": "stargate", "action": {"fromAmount": "1"}})")};
    }

    SentTx run(const std::string& from, const std::string& amount, const std::string& to = "sol:sol")
    {
        // Stages and pauses are recorded instead of shown or slept, so the tests can check their
        // order and lengths.
        return BridgeSwap::swap(route(), catalogueAsset(from), catalogueAsset(to), amount, sendingWallet, client,
                                [this](const std::string& stage) { stages.push_back(stage); },
                                [this](std::chrono::milliseconds pause) { pauses.push_back(pause); });
    }

    std::string failureOf(const std::string& from, const std::string& amount)
    {
        try {
            // Returns the message of whatever the run throws, or "" if the run succeeds.
            run(from, amount);
        } catch (const std::exception& error) {
            return error.what();
        }
        return "";
    }

    // The records the Signer was asked to sign, in order.
    std::vector<ChainSign> signed_() const
    {
        // Each record is parsed back from the request the Signer received, so it shows exactly
        // what the client sent.
        std::vector<ChainSign> records;
        for (const auto& request : signer.requests())
            records.push_back(ChainSign::fromJSON(request.at("chainTx")));
        return records;
    }

    std::vector<std::string> methodsTo(const std::string& path) const
    {
        std::vector<std::string> methods;
        for (const auto& request : server.requests())
            if (request.path == path)
                methods.push_back(methodOf(request));
        return methods;
    }

    std::vector<Received> requestsTo(const std::string& path) const
    {
        std::vector<Received> found;
        for (const auto& request : server.requests())
            if (request.path == path)
                found.push_back(request);
        return found;
    }

    // Members are built in the order declared: `client` takes `signer.endpoint()`, so `signer`
    // must be declared before it.
    std::vector<std::string> stages;
    std::vector<std::chrono::milliseconds> pauses;
    testing::TestServer server;
    testing::ScopedTrust trust;
    // Held in an optional so the override can be built in the constructor after the settings are
    // filled in.
    std::optional<Endpoints::TestOverride> endpoints;
    testing::FakeSigner signer;
    SignerClient client{signer.endpoint()};

private:
    Reply node(const Received& request)
    {
        const std::string method = methodOf(request);
        std::lock_guard lock(mutex);
        // A broadcast's hash is "0xfeed" followed by the raw hex without its "0x". This lets the
        // tests tell which signed record was sent.
        if (method == "eth_sendRawTransaction") {
            const JSONValue params = paramsOf(request);
            const std::string* raw = params.isArray() ? params.array()->front().string() : nullptr;
            return rpcResult("\"0xfeed" + (raw ? raw->substr(2) : "") + "\"");
        }
        // An empty queue falls through to the `replies` map, where eth_getTransactionReceipt
        // answers null unless a test has set it.
        if (method == "eth_getTransactionReceipt" && !receiptQueue.empty()) {
            std::string result = receiptQueue.front();
            receiptQueue.pop_front();
            return rpcResult(result);
        }
        const auto reply = replies.find(method);
        return reply != replies.end() ? reply->second : rpcResult("null");
    }

    std::mutex mutex;
    // Default node answers: nonce 7, a gas price of 1 gwei, a base fee of 10 gwei, a tip of 2
    // gwei, and an allowance of zero.
    std::map<std::string, Reply> replies{
        {"eth_getTransactionCount", rpcResult(R"("0x7")")},
        {"eth_gasPrice", rpcResult(R"("0x3b9aca00")")},                                   // 1 gwei
        {"eth_getBlockByNumber", rpcResult(R"({"baseFeePerGas":"0x2540be400"})")},        // 10 gwei
        {"eth_maxPriorityFeePerGas", rpcResult(R"("0x77359400")")},                       // 2 gwei
        {"eth_call", rpcResult(word("0"))},                                               // no allowance
    };
    std::deque<std::string> receiptQueue;
};

// --- Route requests ------------------------------------------------------------------------------

TEST_F(SwapRun, RoutesAskLIFIForTheCheapestBetweenTheWalletsOwnAddresses)
{
    // Six routes with amounts 1,000,000 to 6,000,000 and tools t1 to t6.
    std::string routes;
    for (int i = 1; i <= 6; ++i)
        routes += std::string(i > 1 ? "," : "") + R"({"toAmount": ")" + std::to_string(i) +
                  R"(000000", "steps": [{"tool": "t)" + std::to_string(i) + R"("}]})";
    server.reply("/lifi/v1/advanced/routes", {.body = R"({"routes": [)" + routes + "]}"});

    const auto offers = BridgeSwap::routes(catalogueAsset("arb:usdc"), catalogueAsset("sol:usdt"), "12.5", sendingWallet);

    // Only the first four offers come back. At the destination's scale, "4000000" reads as 4.
    ASSERT_EQ(offers.size(), 4u);
    EXPECT_EQ(offers[3].tool, "t4");
    EXPECT_EQ(offers[3].toAmount, Decimal(4));
    const auto asked = requestsTo("/lifi/v1/advanced/routes");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].method, "POST");
    // The body carries 12.5 at the source's scale, 12500000, and both addresses come from the same
    // wallet: its EVM address as sender and its Solana address as receiver.
    EXPECT_EQ(parsed(asked[0].body), parsed(R"({
        "fromChainId": 42161, "toChainId": 1151111081099710,
        "fromTokenAddress": "0xaf88d065e77c8cC2239327C5EDb3A432268e5831",
        "toTokenAddress": "Es9vMFrzaCERmJfrF4H2FYD4KCoNkY11McCe8BenwNYB",
        "fromAmount": "12500000",
        "fromAddress": ")" + sendingWallet.evm + R"(", "toAddress": ")" + sendingWallet.solana + R"(",
        "options": {"integrator": "tarvel", "slippage": 0.005, "order": "CHEAPEST", "maxPriceImpact": 0.1}})"));
}

TEST_F(SwapRun, RouteRepliesWithoutOffersOrWithoutSteps)
{
    const Asset eth = catalogueAsset("eth:eth");
    const Asset tron = catalogueAsset("tron:usdt");
    const std::string noRoute = "No route can fill this swap right now. Try a larger amount or another pair.";
    // An empty list, an object in place of the list, a missing list and a top-level array all give
    // the same no-route sentence.
    for (const char* reply : {R"({"routes": []})", R"({"routes": {}})", R"({"message": "none"})", "[]"}) {
        server.reply("/lifi/v1/advanced/routes", {.body = reply});
        EXPECT_EQ(sentenceOf([&] { BridgeSwap::routes(eth, tron, "1", sendingWallet); }), noRoute) << reply;
    }
    server.reply("/lifi/v1/advanced/routes", {.body = R"({"routes": [{"id": 1}, {"steps": []}, 7]})"});
    // Entries without usable steps are dropped without an error, so this reply gives an empty list
    // rather than the no-route sentence.
    EXPECT_TRUE(BridgeSwap::routes(eth, tron, "1", sendingWallet).empty());
    const auto asked = requestsTo("/lifi/v1/advanced/routes");
    ASSERT_FALSE(asked.empty());
    const JSONValue body = parsed(asked.back().body);
    EXPECT_EQ(jsonString(body, "toAddress", 100), sendingWallet.tron);
    // A Tron destination gets the wallet's Tron address, and 1 ETH is sent as 10^18 base units.
    EXPECT_EQ(jsonString(body, "fromAmount", 100), "1000000000000000000");
}

TEST_F(SwapRun, RoutesRefuseBeforeAskingLIFI)
{
    struct Case {
        const char* from;
        const char* to;
        const char* amount;
        const char* sentence;
    };
    // Both directions involving the tarvel chain are refused. A zero, empty or over-precise amount
    // gives "Enter an amount."
    const Case cases[] = {
        {"eth:usdc", "tarvel:usdt", "5", "This pair can't be swapped."},
        {"tarvel:usdt", "eth:usdc", "5", "This pair can't be swapped."},
        {"eth:usdc", "sol:usdc", "0", "Enter an amount."},
        {"eth:usdc", "sol:usdc", "1.0000001", "Enter an amount."},
        {"eth:usdc", "sol:usdc", "", "Enter an amount."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sentenceOf([&] {
                      BridgeSwap::routes(catalogueAsset(c.from), catalogueAsset(c.to), c.amount, sendingWallet);
                  }),
                  c.sentence)
            << c.from << " " << c.to << " " << c.amount;
    // No case reached the server, so all checks run before LI.FI is asked.
    EXPECT_TRUE(server.requests().empty());
}

// --- Swap runs -----------------------------------------------------------------------------------

TEST_F(SwapRun, SwapFromEachEVMChainRunsThroughTheSigner)
{
    struct Case {
        const char* from;
        const char* nodePath;
        std::string allowance; // the eth_call result
        bool approves;
        std::string url;
    };
    // Allowances of 0 and 1 are too short and need an approval first; a larger allowance skips it.
    const Case cases[] = {
        {"eth:usdc", "/eth", word("0"), true, "https://etherscan.io/tx/"},
        {"base:eth", "/base", word("0"), false, "https://basescan.org/tx/"},
        // An allowance that already covers 2.5 USD₮0 needs no approval.
        {"arb:usdt", "/arb", word("2625a0"), false, "https://arbiscan.io/tx/"},
        {"bsc:usdt", "/bsc", word("1"), true, "https://bscscan.com/tx/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        const Asset from = catalogueAsset(c.from);
        // The amount 2.5 scaled by the source's decimals; a native source sends it as the
        // transaction value.
        const std::string units = *ChainSend::baseUnits("2.5", from.decimals);
        answer("eth_call", rpcResult(c.allowance));
        receipts({"null", R"({"status":"0x1"})"});
        // For native coins the step's value must match the amount. For tokens it stays 0x0.
        if (from.native)
            stepReply(stepTransaction([&](auto&, auto& request) {
                request["value"] = UInt256::fromDecimal(units)->hexQuantity();
            }));
        else
            stepReply(stepTransaction({}));
        // The fixture is reused across cases, so the records and signatures are counted only from
        // this case's start.
        stages.clear();
        pauses.clear();
        const std::size_t signedBefore = signer.requests().size();

        const SentTx sent = run(c.from, "2.5");

        // The approval's hash is 0xfeed02a1, but the run returns the swap's hash with the chain's
        // explorer link.
        EXPECT_EQ(sent, (SentTx{"0xfeed02b2", c.url + "0xfeed02b2", from.chain}));
        const std::vector<ChainSign> all = signed_();
        const std::vector<ChainSign> records(all.begin() + static_cast<std::ptrdiff_t>(signedBefore), all.end());
        ASSERT_EQ(records.size(), c.approves ? 2u : 1u);
        const ChainSign& swap = records.back();
        EXPECT_EQ(swap.purpose, ChainSign::Purpose::swap);
        EXPECT_EQ(swap.to, router);
        EXPECT_EQ(swap.units, units);
        EXPECT_EQ(swap.token, from.contract ? std::optional(ASCII::lowercased(*from.contract)) : std::nullopt);
        EXPECT_EQ(swap.receiveText, "≈ 1.234567 SOL on Solana");
        EXPECT_EQ(swap.evm->chainId, ChainPolicy::evmChainIds().at(swap.chain));
        // With an approval, it takes nonce 7 and the swap takes 8; without one, the swap takes the
        // node's nonce 7.
        EXPECT_EQ(swap.evm->nonce, c.approves ? 8u : 7u);
        // The step's 200000 gas plus a fifth: 200000 + 40000 = 240000.
        EXPECT_EQ(swap.evm->gas, 240000u);
        EXPECT_EQ(swap.evm->data, swapData);
        EXPECT_EQ(swap.evm->value, from.native ? units : "0");
        if (c.approves) {
            const ChainSign& approval = records.front();
            EXPECT_EQ(approval.purpose, ChainSign::Purpose::approve);
            EXPECT_EQ(approval.evm->nonce, 7u);
            EXPECT_EQ(approval.evm->gas, 80000u);
            EXPECT_EQ(approval.evm->to, ASCII::lowercased(*from.contract));
            EXPECT_EQ(stages, (std::vector<std::string>{"Preparing the swap", "Approving " + from.symbol,
                                                        "Waiting for the approval", "Sending the swap"}));
            // The first queued receipt is null, so the approval wait pauses once, for two seconds,
            // before the mined receipt.
            EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(2000)});
        } else {
            EXPECT_EQ(stages, (std::vector<std::string>{"Preparing the swap", "Sending the swap"}));
            EXPECT_TRUE(pauses.empty());
        }
    }
    // The step went back to LI.FI exactly as the route holds it, once per run.
    const auto steps = requestsTo("/lifi/v1/advanced/stepTransaction");
    // One stepTransaction request per case, four in all.
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(parsed(steps[0].body), route().step);
    // Every node call went to the first URL of each chain.
    EXPECT_TRUE(requestsTo("/unused").empty());
}

TEST_F(SwapRun, ApprovalReadsTheAllowanceOfTheWalletForTheRouterAndWaitsForItsOwnReceipt)
{
    answer("eth_call", Reply{.status = 500}); // an allowance the node can't tell counts as none
    receipts({R"({"status":"0x1"})"});

    run("eth:usdc", "2.5");

    std::vector<JSONValue> calls, receiptsAsked;
    for (const auto& request : requestsTo("/eth")) {
        if (methodOf(request) == "eth_call")
            calls.push_back(paramsOf(request));
        if (methodOf(request) == "eth_getTransactionReceipt")
            receiptsAsked.push_back(paramsOf(request));
    }
    const std::string token = ASCII::lowercased(*catalogueAsset("eth:usdc").contract);
    // The call data is a four-byte selector followed by the wallet address and then the router
    // address, each left-padded to 32 bytes.
    const std::string data = "0xdd62ed3e" + std::string(24, '0') + sendingWallet.evm.substr(2) + std::string(24, '0') +
                             router.substr(2);
    EXPECT_EQ(calls, std::vector<JSONValue>{parsed(R"([{"to": ")" + token + R"(", "data": ")" + data + R"("}, "latest"])")});
    // Only the approval's receipt is read; the run does not wait for the swap's receipt.
    EXPECT_EQ(receiptsAsked, std::vector<JSONValue>{parsed(R"(["0xfeed02a1"])")});
    // The first receipt is already mined, so no pause is taken.
    EXPECT_TRUE(pauses.empty());
}

TEST_F(SwapRun, ShortAllowanceOfUSDTOnEthereumIsRefusedUnlessItIsZero)
{
    const std::string olderApproval =
        "USDT on Ethereum has an older approval. Swap the exact earlier amount, or reset it in another wallet first.";
    struct Case {
        const char* from;
        std::string allowance;
        std::string failure;
        std::size_t signatures;
    };
    // Only USDT on Ethereum refuses a non-zero short allowance. A zero allowance, or another token
    // or chain, is approved and then swapped, which takes two signatures.
    const Case cases[] = {
        {"eth:usdt", word("1"), olderApproval, 0},
        {"eth:usdt", word("0"), "", 2},
        {"eth:usdc", word("1"), "", 2},
        {"bsc:usdt", word("1"), "", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from + (" " + c.allowance));
        answer("eth_call", rpcResult(c.allowance));
        receipts({R"({"status":"0x1"})"});
        stages.clear();
        const std::size_t before = signer.requests().size();
        // A successful run returns "", so the empty failure marks the cases that go through.
        EXPECT_EQ(failureOf(c.from, "3"), c.failure);
        EXPECT_EQ(signer.requests().size() - before, c.signatures);
        // The "Approving" stage is reported even when the refusal follows, so the allowance check
        // runs after that stage.
        EXPECT_EQ(stages.at(1), "Approving " + catalogueAsset(c.from).symbol);
    }
}

TEST_F(SwapRun, RunsRefuseBeforeSigningAnything)
{
    struct Case {
        const char* name;
        const char* from;
        const char* amount;
        JSONValue step;
        std::string sentence;
        bool asksLIFI;
        bool readsNonce = false;
    };
    // 1 followed by 80 zeros is 10^80, more than the largest 256-bit value (about 1.16 × 10^77).
    const std::string tooLarge = "1" + std::string(80, '0');
    // Source chain and amount checks fail before LI.FI is asked. Problems with the step's shape,
    // target, spender and gas limit show only after LI.FI's reply.
    const Case cases[] = {
        {"Solana source", "sol:usdc", "5", stepTransaction({}), "Swaps from Solana are coming soon.", false},
        {"Tron source", "tron:usdt", "5", stepTransaction({}), "Swaps from Tron are coming soon.", false},
        {"zero", "eth:usdc", "0", stepTransaction({}), "Enter an amount.", false},
        {"too precise", "eth:usdc", "0.1234567", stepTransaction({}), "Enter an amount.", false},
        {"past 256 bits", "eth:eth", tooLarge.c_str(), stepTransaction({}), "That amount is too large to send.", false},
        {"no transaction request", "eth:usdc", "5", parsed(R"({"id": "step-1"})"), "Couldn't prepare this route.", true},
        {"no call data", "eth:usdc", "5", stepTransaction([](auto&, auto& request) { request.erase("data"); }),
         "Couldn't prepare this route.", true},
        {"call data past its limit", "eth:usdc", "5",
         stepTransaction([](auto&, auto& request) { request["data"] = "0x" + std::string(199999, 'a'); }),
         "Couldn't prepare this route.", true},
        {"another contract", "eth:usdc", "5",
         stepTransaction([](auto&, auto& request) { request["to"] = otherContract; }),
         "This route doesn't use the swap router. Try another.", true},
        {"another spender", "eth:usdc", "5",
         stepTransaction([](auto& reply, auto&) {
             // The spender check runs after the nonce is read, so this case reads the nonce once;
             // the others that fail after LI.FI read none.
             reply["estimate"] = JSONValue(JSONValue::Object{{"approvalAddress", otherContract}});
         }),
         "This route asks to approve an unknown contract.", true, true},
        {"gas limit past 64 bits", "eth:eth", "5",
         stepTransaction([](auto&, auto& request) { request["gasLimit"] = "0x7fffffffffffffff"; }), unexpectedAnswer,
         true},
        {"negative gas limit", "eth:eth", "5",
         stepTransaction([](auto&, auto& request) { request["gasLimit"] = "0x-5"; }), unexpectedAnswer, true},
    };
    // Counts nonce reads on the Ethereum node; every case that gets past the source check uses it.
    const auto nonceReads = [this] {
        const auto methods = methodsTo("/eth");
        return std::count(methods.begin(), methods.end(), "eth_getTransactionCount");
    };
    for (const auto& c : cases) {
        stepReply(c.step);
        const std::size_t asked = requestsTo("/lifi/v1/advanced/stepTransaction").size();
        const auto noncesBefore = nonceReads();
        EXPECT_EQ(failureOf(c.from, c.amount), c.sentence) << c.name;
        EXPECT_EQ(requestsTo("/lifi/v1/advanced/stepTransaction").size(), asked + (c.asksLIFI ? 1 : 0)) << c.name;
        // Only the unknown-spender case reads a nonce.
        EXPECT_EQ(nonceReads() - noncesBefore, c.readsNonce ? 1 : 0) << c.name;
    }
    // No case, not even one that fails late, asked the Signer to sign.
    EXPECT_TRUE(signer.requests().empty());
}

TEST_F(SwapRun, SwapGasIsTheRoutesLimitWithAFifthMore)
{
    struct Case {
        const char* name;
        std::optional<JSONValue> gasLimit;
        std::uint64_t gas;
    };
    // Valid hex gets a fifth more: 200000 becomes 240000, and 7 becomes 8. A missing, numeric or
    // unreadable limit falls back to 480000.
    const Case cases[] = {
        {"hex text", JSONValue("0x30d40"), 240000},
        {"odd hex", JSONValue("0x7"), 8},
        {"absent", std::nullopt, 480000},
        {"JSON number", JSONValue(200000), 480000},
        {"not hex", JSONValue("0xzz"), 480000},
    };
    for (const auto& c : cases) {
        stepReply(stepTransaction([&](auto&, auto& request) {
            // The step's value matches the 2 ETH amount, so the value check passes in every case.
            request["value"] = "0x1bc16d674ec80000"; // 2 ETH
            if (c.gasLimit)
                request["gasLimit"] = *c.gasLimit;
            else
                request.erase("gasLimit");
        }));
        run("eth:eth", "2");
        EXPECT_EQ(signed_().back().evm->gas, c.gas) << c.name;
        EXPECT_EQ(signed_().back().evm->value, "2000000000000000000") << c.name;
    }
}

TEST_F(SwapRun, GasFeesAreTheGasPriceOnBNBChainAndEIP1559FeesElsewhere)
{
    const Asset bnb = catalogueAsset("bsc:bnb");
    const Asset eth = catalogueAsset("eth:eth");
    const std::string node = server.url("/eth");
    using Fees = EVMNode::Fees;

    // BNB Chain uses the legacy gas price alone: 1 gwei.
    EXPECT_EQ(BridgeSwap::gasFees(bnb, node), (Fees{std::nullopt, std::nullopt, UInt256(1'000'000'000)}));
    // Elsewhere the max fee is twice the base fee plus the tip: 2 × 10 + 2 = 22 gwei.
    EXPECT_EQ(BridgeSwap::gasFees(eth, node),
              (Fees{UInt256(2'000'000'000), UInt256(22'000'000'000), std::nullopt}));

    answer("eth_maxPriorityFeePerGas", Reply{.status = 404}); // the tip falls back to 1 gwei
    // With the tip fallen back to 1 gwei, the max fee is 2 × 10 + 1 = 21 gwei.
    EXPECT_EQ(BridgeSwap::gasFees(eth, node), (Fees{UInt256(1'000'000'000), UInt256(21'000'000'000), std::nullopt}));
    answer("eth_getBlockByNumber", rpcResult(R"({"number":"0x10"})")); // no base fee counts 0
    // With no base fee, the max fee is the tip alone: 2 × 0 + 1 = 1 gwei.
    EXPECT_EQ(BridgeSwap::gasFees(eth, node), (Fees{UInt256(1'000'000'000), UInt256(1'000'000'000), std::nullopt}));

    // A base fee of 2^256 − 1 cannot be doubled within 256 bits, so the node's answer is refused.
    answer("eth_getBlockByNumber", rpcResult(R"({"baseFeePerGas":"0x)" + std::string(64, 'f') + "\"}"));
    EXPECT_EQ(sentenceOf([&] { BridgeSwap::gasFees(eth, node); }), unexpectedAnswer);
    // 65 hex digits is past 256 bits, so the gas price is refused.
    answer("eth_gasPrice", rpcResult(R"("0x)" + std::string(65, 'f') + "\""));
    EXPECT_EQ(sentenceOf([&] { BridgeSwap::gasFees(bnb, node); }), unexpectedAnswer);
}

// --- The receipt wait ----------------------------------------------------------------------------

TEST_F(SwapRun, ReceiptWaitEndsOnStatusOrAfterNinetyReads)
{
    // A pause follows each read that has no status. A read with a status ends the wait at once:
    // 0x1 succeeds and 0x0 throws. After 90 reads without a status the wait gives up.
    const std::string node = server.url("/base");
    struct Case {
        const char* name;
        std::vector<std::string> receipts;
        std::string failure;
        std::size_t reads;
        std::size_t pauses;
    };
    // A receipt object without `status` counts as not mined yet, the same as null.
    const Case cases[] = {
        {"mined", {"null", "null", R"({"status":"0x1","blockNumber":"0x5"})"}, "", 3, 2},
        {"failed at once", {R"({"status":"0x0"})"}, "The approval failed on chain.", 1, 0},
        {"pending receipt without status", {R"({"blockHash":null})", R"({"status":"0x1"})"}, "", 2, 1},
        {"never mined", {}, "The approval is taking long. Try the swap again in a minute.", 90, 90},
    };
    for (const auto& c : cases) {
        receipts(c.receipts);
        pauses.clear();
        const std::size_t before = methodsTo("/base").size();
        EXPECT_EQ(sentenceOf([&] {
                      BridgeSwap::waitForReceipt("0xabc", node, [this](auto pause) { pauses.push_back(pause); });
                  }),
                  c.failure)
            << c.name;
        EXPECT_EQ(methodsTo("/base").size() - before, c.reads) << c.name;
        // Every pause is two seconds long.
        EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(c.pauses, std::chrono::milliseconds(2000)))
            << c.name;
    }
}

TEST_F(SwapRun, ReceiptWaitTakesFailedReadsForNotYetAndStopsWhenThePauseThrows)
{
    const std::string node = server.url("/arb");
    // Every receipt read fails with a 502 until the queue is filled.
    answer("eth_getTransactionReceipt", Reply{.status = 502});
    int pausesBeforeReceipt = 0;
    // On the third pause a mined receipt is queued. Queued receipts take priority over the 502, so
    // the next read succeeds.
    BridgeSwap::waitForReceipt("0xabc", node, [&](auto) {
        if (++pausesBeforeReceipt == 3)
            receipts({R"({"status":"0x1"})"});
    });
    EXPECT_EQ(pausesBeforeReceipt, 3);

    // With the queue empty again the reads go back to 502. The stop is already requested, so the
    // first pause throws "Cancelled."
    receipts({});
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(sentenceOf([&] { BridgeSwap::waitForReceipt("0xabc", node, BridgeSwap::stoppablePause(stop.get_token())); }),
              "Cancelled.");
}

TEST(SwapPauseTests, StopRequestEndsAWaitInProgress)
{
    std::stop_source stop;
    std::string outcome;
    // This pause would last an hour unless the stop request wakes it.
    std::thread waiting([&] {
        outcome = sentenceOf([&] { BridgeSwap::stoppablePause(stop.get_token())(std::chrono::hours(1)); });
    });
    // The stop may come before or during the wait; both must end it with "Cancelled."
    stop.request_stop();
    waiting.join();
    EXPECT_EQ(outcome, "Cancelled.");
    // Without a stop the pause simply returns.
    EXPECT_EQ(sentenceOf([] { BridgeSwap::stoppablePause({})(std::chrono::milliseconds(0)); }), "");
}

} // namespace
} // namespace tarvel
