/*
 * Exercises the EVM side of ChainSend: the RPC quantity readers, the relay quote that turns a USDC
 * send into a usdcAuth signing record, and the direct quote that builds an EVMTx from the chain
 * node's answers. The FakeSendNetwork fixture serves canned replies. editRelayQuote rewrites the
 * relay's quote reply and its params, answer sets the reply for one JSON-RPC method, and
 * requestsTo lists the requests seen on a path. Failures are checked either by the user-facing
 * sentence that sentenceOf captures or by the HTTP::Problem that escapes prepareForBridge.
 */
#include "TARVEL/Chain/Send/ChainSend.hpp"

#include "TARVEL/Chain/Net/HTTP.hpp"
#include "TarvelKit/EVM/EVMCall.hpp"
#include "TarvelKit/Encoding/ASCII.hpp"
#include "support/CatalogueAssets.hpp"
#include "support/FakeSendNetwork.hpp"
#include "support/JSONPrinting.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace tarvel {
namespace {

using testing::catalogueAsset;
using testing::evmRecipient;
using testing::nonceA;
using testing::nonceB;
using testing::paramsOf;
using testing::relayerAddress;
using testing::rpcResult;
using testing::sendingWallet;
using testing::sentenceOf;
using Reply = testing::TestServer::Reply;

// Sentence expected for every malformed or missing node answer.
const std::string unexpected = "The network gave an unexpected answer.";
// Sentence expected whenever the relay's quote fails to match the requested send.
const std::string quoteMismatch = "The relay's quote doesn't match this send.";
// A JSON-RPC error body. Its HTTP status is left unset, and the pass-through test below expects
// the resulting problem to carry code 200.
const Reply rpcError{.body = R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"Method not found."}})"};
// A JSON-RPC reply carrying neither a result nor an error.
const Reply rpcWithoutResult{.body = R"({"jsonrpc":"2.0","id":1})"};

// Builds a JSON number from its exact text, so values such as -1 or 1900000000.5 keep their form.
// value() stops the test on a literal that isn't a number.
JSONValue number(const char* text)
{
    return JSONValue::number(text).value();
}

// --- Quantity readers ----------------------------------------------------------------------------

TEST(RPCQuantities, IntegersReadSigned64BitHexAfterTheirPrefix)
{
    struct Case {
        std::optional<JSONValue> result;
        std::optional<std::int64_t> expected;
    };
    // The cases show that rpcInt reads a string only and skips its first two characters unchecked,
    // so "ab1a" reads 26 and "0x-1" reads -1. "0x8000000000000000" is one past INT64_MAX and is
    // refused. A bare prefix, a non-hex digit, a space, a JSON number, null and an absent result
    // are all refused.
    const Case cases[] = {
        {JSONValue("0x1a"), 26},
        {JSONValue("0x1A"), 26},
        {JSONValue("0x0"), 0},
        {JSONValue("0x7fffffffffffffff"), INT64_MAX},
        // The prefix is skipped unread; a sign may follow it.
        {JSONValue("ab1a"), 26},
        {JSONValue("0x-1"), -1},
        {JSONValue("0x"), std::nullopt},
        {JSONValue("0x8000000000000000"), std::nullopt},
        {JSONValue("0x1g"), std::nullopt},
        {JSONValue("0x 1"), std::nullopt},
        {JSONValue(26), std::nullopt},
        {JSONValue(), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Label used in failure messages, since some cases have no result at all.
        const std::string shown = c.result ? c.result->dump() : "no result";
        // A row with an expected value checks the number. A row without one checks that the read
        // fails with the unexpected-answer sentence.
        if (c.expected)
            EXPECT_EQ(ChainSend::rpcInt(c.result), *c.expected) << shown;
        else
            EXPECT_EQ(sentenceOf([&] { ChainSend::rpcInt(c.result); }), unexpected) << shown;
    }
}

TEST(RPCQuantities, WideIntegersReadUpTo64HexDigits)
{
    // 64 hex f digits is 2^256 − 1, the largest value that fits. One digit more is refused even
    // though every digit is valid.
    const std::string max = "0x" + std::string(64, 'f');
    struct Case {
        std::optional<JSONValue> result;
        std::optional<std::string> expected;
    };
    // 0x3b9aca00 is 1000000000. A JSON number with the same value is refused, because only hex
    // strings are read.
    const Case cases[] = {
        {JSONValue("0x3b9aca00"), "1000000000"},
        {JSONValue(max), "115792089237316195423570985008687907853269984665640564039457584007913129639935"},
        {JSONValue("0x" + std::string(65, '1')), std::nullopt},
        {JSONValue("0xzz"), std::nullopt},
        {JSONValue(1000000000), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string shown = c.result ? c.result->dump() : "no result";
        if (c.expected)
            EXPECT_EQ(ChainSend::rpcUInt256(c.result).description(), *c.expected) << shown;
        else
            EXPECT_EQ(sentenceOf([&] { ChainSend::rpcUInt256(c.result); }), unexpected) << shown;
    }
}

// --- Relay quote ---------------------------------------------------------------------------------

class EVMQuotes : public testing::FakeSendNetwork {};

TEST_F(EVMQuotes, RelayQuoteBecomesAUSDCAuthorisationKeepingTheParamsWhole)
{
    // The edit changes only the params. The recipient's case and the amount's JSON type differ
    // from the send, yet the quote must still be accepted.
    editRelayQuote([](JSONValue::Object&, JSONValue::Object& params) {
        // Letter case of the recipient and a number for the amount do not matter.
        params["to"] = JSONValue(std::string("0xABCDEF0123456789ABCDEF0123456789ABCDEF01"));
        params["amount"] = JSONValue(2500000);
        params["validBefore"] = JSONValue(1900000000);
        params["deadlineHint"] = JSONValue("kept for the relay");
    });
    const Prepared prepared =
        ChainSend::prepareForBridge(catalogueAsset("eth:usdc"), evmRecipient, "2.5", sendingWallet);

    // Exactly one quote request is made. Its body carries the chain, the sending wallet, the
    // lowercased recipient, and 2.5 USDC at 6 decimals as the string "2500000".
    const auto asked = requestsTo("/relay/evm/quote");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(JSONValue::parse(asked[0].body), JSONValue(JSONValue::Object{
                                                   {"chain", "eth"},
                                                   {"from", sendingWallet.evm},
                                                   {"to", ASCII::lowercased(evmRecipient)},
                                                   {"amount", "2500000"},
                                               }));

    EXPECT_EQ(prepared.sign.kind, ChainSign::Kind::usdcAuth);
    // The signing record keeps the recipient as the caller typed it, not the lowercased form sent
    // to the relay.
    EXPECT_EQ(prepared.sign.to, evmRecipient);
    EXPECT_EQ(prepared.sign.units, "2500000");
    // The authorisation is assembled from the params' relayer, fee, validBefore and both nonces.
    EXPECT_EQ(prepared.sign.auth, ChainSign::USDCAuth(relayerAddress, "350000", 1900000000, nonceA, nonceB));
    EXPECT_EQ(prepared.sign.evm, std::nullopt);
    // A fee of 350000 base units at USDC's 6 decimals shows as 0.35 and doubles as the dollar fee.
    EXPECT_EQ(prepared.feeText, "0.35 USDC");
    EXPECT_EQ(prepared.note, "Gas paid by Tarvel, charged in USDC");
    EXPECT_EQ(prepared.feeUSD, Decimal::parse("0.35"));
    EXPECT_EQ(prepared.relayToken, "relay-token-1");
    EXPECT_EQ(prepared.expires, std::nullopt);
    // Handed back to the relay at broadcast exactly as it came, members never read included.
    EXPECT_EQ(prepared.tronTx, JSONValue(JSONValue::Object{
                                   {"chain", "eth"},
                                   {"from", sendingWallet.evm},
                                   {"to", "0xABCDEF0123456789ABCDEF0123456789ABCDEF01"},
                                   {"amount", 2500000},
                                   {"relayer", relayerAddress},
                                   {"fee", "350000"},
                                   {"validBefore", 1900000000},
                                   {"nonceA", nonceA},
                                   {"nonceB", nonceB},
                                   {"deadlineHint", "kept for the relay"},
                               }));
}

TEST_F(EVMQuotes, RelayQuoteThatMissesOrContradictsTheSendIsRefused)
{
    using Edit = std::function<void(JSONValue::Object&, JSONValue::Object&)>;
    struct Case {
        const char* name;
        Edit edit;
    };
    // Each case makes one edit to the otherwise good quote. "02500000" is numerically equal to the
    // amount but is still refused, so the amount is matched as exact text. validBefore must be a
    // non-negative whole JSON number, the chain must be present and equal "eth", and "params" must
    // be an object, not a string that looks like one.
    const Case cases[] = {
        {"params not an object", [](auto& reply, auto&) { reply["params"] = JSONValue("{}"); }},
        {"no token", [](auto& reply, auto&) { reply.erase("token"); }},
        {"token a number", [](auto& reply, auto&) { reply["token"] = JSONValue(7); }},
        {"no fee", [](auto& reply, auto&) { reply.erase("fee"); }},
        {"fee an object", [](auto& reply, auto&) { reply["fee"] = JSONValue(JSONValue::Object{}); }},
        {"from another wallet", [](auto&, auto& params) { params["from"] = JSONValue(relayerAddress); }},
        {"to another recipient", [](auto&, auto& params) { params["to"] = JSONValue(relayerAddress); }},
        {"no recipient", [](auto&, auto& params) { params.erase("to"); }},
        {"another amount", [](auto&, auto& params) { params["amount"] = JSONValue("2500001"); }},
        {"amount with a leading zero", [](auto&, auto& params) { params["amount"] = JSONValue("02500000"); }},
        {"no relayer", [](auto&, auto& params) { params.erase("relayer"); }},
        {"no fee authorisation", [](auto&, auto& params) { params.erase("fee"); }},
        {"validBefore as text", [](auto&, auto& params) { params["validBefore"] = JSONValue("1900000000"); }},
        {"validBefore negative", [](auto&, auto& params) { params["validBefore"] = number("-1"); }},
        {"validBefore a fraction", [](auto&, auto& params) { params["validBefore"] = number("1900000000.5"); }},
        {"no first nonce", [](auto&, auto& params) { params.erase("nonceA"); }},
        {"second nonce a number", [](auto&, auto& params) { params["nonceB"] = JSONValue(12); }},
        {"another network", [](auto&, auto& params) { params["chain"] = JSONValue("base"); }},
        {"no network", [](auto&, auto& params) { params.erase("chain"); }},
    };
    // Every edit must end in the same mismatch sentence, never a partly trusted quote.
    for (const auto& c : cases) {
        editRelayQuote(c.edit);
        EXPECT_EQ(sentenceOf([&] {
                      ChainSend::prepareForBridge(catalogueAsset("eth:usdc"), evmRecipient, "2.5", sendingWallet);
                  }),
                  quoteMismatch)
            << c.name;
    }
}

// --- Direct quote --------------------------------------------------------------------------------

TEST_F(EVMQuotes, DirectQuoteBuildsTheTransactionFromTheChainsNode)
{
    // Native-coin sends put the lowercased recipient in the transaction's `to`. Token sends put
    // the token contract there and carry the recipient inside the transfer data.
    const std::string recipient = ASCII::lowercased(evmRecipient);
    struct Case {
        const char* name;
        std::string id;
        std::string amount;
        std::map<std::string, Reply> replies;
        EVMTx expected;
        std::string feeText;
    };
    // Traced with the defaults: the nonce is 7, the tip is 2 gwei, the base fee is 10 gwei and the
    // legacy gas price is 1 gwei. On Base the max fee is 2 × 14 + 2 = 30 gwei, and 21000 gas at
    // that price is 0.00063 ETH. On Arbitrum, 131 gas at 2 × 10 + 2 = 22 gwei is 0.000002882 ETH,
    // which shows as 0.000002, so the fee text truncates at six decimals. USDC on BNB Chain has 18
    // decimals, so "1" becomes 10^18 units.
    const Case cases[] = {
        {"ETH on Base: base fee 14 gwei, tip 2 gwei",
         "base:eth",
         "0.5",
         {{"eth_getBlockByNumber", rpcResult(R"({"baseFeePerGas":"0x342770c00"})")}},
         EVMTx::make(8453, 7, "2000000000", "30000000000", std::nullopt, 21000, recipient, "500000000000000000", "0x"),
         "up to 0.00063 ETH"},
        {"BNB: legacy at the node's gas price",
         "bsc:bnb",
         "0.5",
         {},
         EVMTx::make(56, 7, std::nullopt, std::nullopt, "1000000000", 21000, recipient, "500000000000000000", "0x"),
         "up to 0.000021 BNB"},
        {"USDT on Arbitrum: an estimate of 101 gives 131 gas",
         "arb:usdt",
         "2.5",
         {{"eth_estimateGas", rpcResult(R"("0x65")")}},
         EVMTx::make(42161, 7, "2000000000", "22000000000", std::nullopt, 131,
                     "0xfd086bc7cd5c481dcc9c85ebe478a1c0b69fcbb9", "0",
                     EVMCall::transferData(evmRecipient, UInt256(2500000))),
         "up to 0.000002 ETH"},
        {"USDC on BNB Chain: an estimate of 100 gives 130 gas, a fee below the sixth digit shows 0",
         "bsc:usdc",
         "1",
         {{"eth_estimateGas", rpcResult(R"("0x64")")}, {"eth_getTransactionCount", rpcResult(R"("0x0")")}},
         EVMTx::make(56, 0, std::nullopt, std::nullopt, "1000000000", 130,
                     "0x8ac76a51cc950d9822d68b83fe1ad97b32cd580d", "0",
                     EVMCall::transferData(evmRecipient, UInt256(1'000'000'000'000'000'000))),
         "up to 0 BNB"},
        {"no base fee in the block, and a node without tips",
         "eth:eth",
         "1",
         {{"eth_getBlockByNumber", rpcResult(R"({"number":"0x10"})")}, {"eth_maxPriorityFeePerGas", rpcError}},
         EVMTx::make(1, 7, "1000000000", "1000000000", std::nullopt, 21000, recipient, "1000000000000000000", "0x"),
         "up to 0.000021 ETH"},
        {"no block, and an unreadable tip",
         "arb:eth",
         "1",
         {{"eth_getBlockByNumber", rpcResult("null")}, {"eth_maxPriorityFeePerGas", rpcResult(R"("0xzz")")}},
         EVMTx::make(42161, 7, "1000000000", "1000000000", std::nullopt, 21000, recipient, "1000000000000000000", "0x"),
         "up to 0.000021 ETH"},
        {"an unreadable base fee counts as zero",
         "eth:eth",
         "1",
         {{"eth_getBlockByNumber", rpcResult(R"({"baseFeePerGas":"0xzz"})")},
          {"eth_maxPriorityFeePerGas", rpcResult(R"("0x2")")}},
         EVMTx::make(1, 7, "2", "2", std::nullopt, 21000, recipient, "1000000000000000000", "0x"),
         "up to 0 ETH"},
    };
    // Each case first restores the fixture's default replies, so an override from an earlier case
    // doesn't carry over.
    const std::map<std::string, Reply> defaults = nodeReplies;
    for (const auto& c : cases) {
        for (const auto& [method, reply] : defaults)
            answer(method, reply);
        // Replies for the case's own methods are then layered over the defaults.
        for (const auto& [method, reply] : c.replies)
            answer(method, reply);
        const Prepared prepared = ChainSend::prepareForBridge(catalogueAsset(c.id), evmRecipient, c.amount, sendingWallet);
        EXPECT_EQ(prepared.sign.kind, ChainSign::Kind::evmTx) << c.name;
        EXPECT_EQ(prepared.sign.evm, c.expected) << c.name;
        EXPECT_EQ(prepared.feeText, c.feeText) << c.name;
        EXPECT_EQ(prepared.note, std::nullopt) << c.name;
        EXPECT_EQ(prepared.relayToken, std::nullopt) << c.name;
        EXPECT_EQ(prepared.tronTx, std::nullopt) << c.name;
        EXPECT_EQ(prepared.expires, std::nullopt) << c.name;
    }
    // Across all the cases, nothing reaches the /unused path.
    EXPECT_TRUE(requestsTo("/unused").empty());
}

// A USDT send on Ethereum shows what each node call asks for and in which order.
TEST_F(EVMQuotes, DirectQuoteAsksTheNodeForThisWalletAndThisTransfer)
{
    ChainSend::prepareForBridge(catalogueAsset("eth:usdt"), evmRecipient, "2.5", sendingWallet);

    std::map<std::string, JSONValue> params;
    std::vector<std::string> order;
    for (const auto& request : requestsTo("/eth")) {
        order.push_back(testing::methodOf(request));
        params[order.back()] = paramsOf(request);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"eth_getTransactionCount", "eth_estimateGas", "eth_getBlockByNumber",
                                               "eth_maxPriorityFeePerGas"}));
    // The nonce counts pending transactions too.
    EXPECT_EQ(params["eth_getTransactionCount"], JSONValue(JSONValue::Array{sendingWallet.evm, "pending"}));
    // The estimate is for the token transfer itself: the contract as `to`, the transfer data, and
    // zero value.
    EXPECT_EQ(params["eth_estimateGas"], JSONValue(JSONValue::Array{JSONValue(JSONValue::Object{
                                             {"from", sendingWallet.evm},
                                             {"to", "0xdac17f958d2ee523a2206206994597c13d831ec7"},
                                             {"data", EVMCall::transferData(evmRecipient, UInt256(2500000))},
                                             {"value", "0x0"},
                                         })}));
    // Only the latest block header is needed, without full transactions, for its base fee.
    EXPECT_EQ(params["eth_getBlockByNumber"], JSONValue(JSONValue::Array{"latest", false}));
    EXPECT_EQ(params["eth_maxPriorityFeePerGas"], JSONValue(JSONValue::Array{}));
}

// Each case spoils one node answer, and the send must fail rather than wrap around.
TEST_F(EVMQuotes, BadNodeAnswersAndOverflowsAreRefusedNeverWrapped)
{
    // A quoted all-ones 256-bit hex string, the largest value rpcUInt256 accepts.
    const std::string allOnes = R"(")" + std::string("0x") + std::string(64, 'f') + R"(")";
    struct Case {
        const char* name;
        std::string id;
        std::string method;
        Reply reply;
        std::string sentence;
    };
    // The estimate of INT64_MAX reads fine, but adding the gas margin would overflow, so it is
    // refused. An all-ones gas price fits 256 bits, but gas times price doesn't, which gives its
    // own high-fee sentence. An all-ones base fee overflows when doubled.
    const Case cases[] = {
        {"nonce: bare prefix", "eth:eth", "eth_getTransactionCount", rpcResult(R"("0x")"), unexpected},
        {"nonce: a JSON number", "eth:eth", "eth_getTransactionCount", rpcResult("26"), unexpected},
        {"nonce: below zero", "eth:eth", "eth_getTransactionCount", rpcResult(R"("0x-1")"), unexpected},
        {"nonce: beyond 63 bits", "eth:eth", "eth_getTransactionCount", rpcResult(R"("0x8000000000000000")"),
         unexpected},
        {"nonce: no result", "eth:eth", "eth_getTransactionCount", rpcWithoutResult, unexpected},
        {"estimate: not hex", "arb:usdt", "eth_estimateGas", rpcResult(R"("0xzz")"), unexpected},
        {"estimate: no room for the margin", "arb:usdt", "eth_estimateGas", rpcResult(R"("0x7fffffffffffffff")"),
         unexpected},
        {"gas price: not hex", "bsc:bnb", "eth_gasPrice", rpcResult(R"("1 gwei")"), unexpected},
        {"gas price: fee beyond 256 bits", "bsc:bnb", "eth_gasPrice", rpcResult(allOnes),
         "The network fee is unusually high."},
        {"base fee: its double beyond 256 bits", "eth:eth", "eth_getBlockByNumber",
         rpcResult(R"({"baseFeePerGas":)" + allOnes + "}"), unexpected},
    };
    const std::map<std::string, Reply> defaults = nodeReplies;
    for (const auto& c : cases) {
        for (const auto& [method, reply] : defaults)
            answer(method, reply);
        answer(c.method, c.reply);
        EXPECT_EQ(sentenceOf([&] {
                      ChainSend::prepareForBridge(catalogueAsset(c.id), evmRecipient, "1", sendingWallet);
                  }),
                  c.sentence)
            << c.name;
    }
}

// Transport and JSON-RPC failures are not turned into sentences. They leave prepareForBridge as
// HTTP::Problem with the status kind.
TEST_F(EVMQuotes, NodeFailuresPassThroughAndTheSecondNodeIsNeverAsked)
{
    struct Case {
        const char* name;
        std::string method;
        Reply reply;
        std::int64_t code;
    };
    // A JSON-RPC error in a 200 reply carries code 200. A 502 from the node keeps 502.
    const Case cases[] = {
        {"nonce: JSON-RPC error", "eth_getTransactionCount", rpcError, 200},
        {"block: server error", "eth_getBlockByNumber", Reply{.status = 502, .body = R"({"error":"Bad gateway."})"}, 502},
    };
    const std::map<std::string, Reply> defaults = nodeReplies;
    for (const auto& c : cases) {
        for (const auto& [method, reply] : defaults)
            answer(method, reply);
        answer(c.method, c.reply);
        try {
            ChainSend::prepareForBridge(catalogueAsset("base:eth"), evmRecipient, "1", sendingWallet);
            // Reaching this line means a quote was produced where an exception was required.
            ADD_FAILURE() << c.name << ": quoted";
        } catch (const HTTP::Problem& problem) {
            EXPECT_EQ(problem.kind(), HTTP::Problem::Case::status) << c.name;
            EXPECT_EQ(problem.code(), c.code) << c.name;
        }
    }
    EXPECT_TRUE(requestsTo("/unused").empty());
}

} // namespace
} // namespace tarvel
