/*
 * Checks how ChainSend prepares Solana sends against a fake network: native SOL asks Solana RPC
 * nodes for a blockhash, the recipient's account and the rent minimum, while relayed tokens turn
 * the relay's quote into a sponsored transfer for the signer. The SolanaQuotes fixture points the
 * endpoint settings at two fake nodes and a fake relay quote. Each node answers an RPC method from
 * its own reply if a test set one, else from the shared one, else with 404. One mutex guards those
 * replies and the relay edit, which tests write and the server handlers read. Tests check the
 * prepared result, the order of node calls and the exact request bodies.
 */
#include "TARVEL/Chain/Send/ChainSend.hpp"

#include "TARVEL/Chain/Net/HTTP.hpp"
#include "TARVEL/Chain/Reads/PriceSource.hpp"
#include "TarvelKit/Encoding/Base58.hpp"
#include "TarvelKit/Signing/ChainPolicy.hpp"
#include "support/CatalogueAssets.hpp"
#include "support/FakeSendNetwork.hpp"
#include "support/JSONPrinting.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvel {
namespace {

using testing::catalogueAsset;
using testing::dec;
using testing::methodOf;
using testing::paramsOf;
using testing::rpcResult;
using testing::secondsNow;
using testing::sendingWallet;
using testing::sentenceOf;
using Reply = testing::TestServer::Reply;

const std::string recipient = "586Z7H2vpX9qNhN2T4e9Utugie3ogjbxzGaMtM3E6HR5";
// Two blockhashes from different 32-byte fills, so a test can tell which node's answer the quote
// used.
const std::string firstBlockhash = Base58::encode(ByteString(32, 0x11));
const std::string secondBlockhash = Base58::encode(ByteString(32, 0x22));
const std::string sponsor = Base58::encode(ByteString(32, 0x07));
const std::string quoteMismatch = "The relay's quote doesn't match this send.";
const std::string firstSOL = "First SOL this address receives";
// 890880 lamports ÷ 1,000,000,000 lamports per SOL = 0.00089088 SOL, the figure rent890880 yields.
const std::string rentShort = "A new Solana address needs at least 0.00089088 SOL.";

// Three kinds of node failure: a JSON-RPC error inside a 200 reply, a 502 and a 503.
const Reply rpcError{.body = R"({"jsonrpc":"2.0","id":1,"error":{"code":-32005,"message":"Node is behind."}})"};
const Reply badGateway{.status = 502, .body = R"({"error":"Bad gateway."})"};
const Reply unavailable{.status = 503, .body = R"({"error":"Unavailable."})"};

Reply blockhashReply(const std::string& blockhash)
{
    // Only the blockhash varies; the slot and lastValidBlockHeight are fixed.
    return rpcResult(R"({"context":{"slot":9},"value":{"blockhash":")" + blockhash +
                     R"(","lastValidBlockHeight":300}})");
}

const Reply existingAccount =
    rpcResult(R"({"context":{"slot":9},"value":{"lamports":5000,"owner":"11111111111111111111111111111111"}})");
// A null value is how the node reports that the account does not exist.
const Reply noAccount = rpcResult(R"({"context":{"slot":9},"value":null})");
const Reply rent890880 = rpcResult("890880");

// At 150 per SOL, a 0.000005 SOL fee is worth 0.000005 × 150 = 0.00075, the feeUSD the first SOL
// test expects.
std::shared_ptr<PriceTable> solanaPrices()
{
    auto prices = std::make_shared<PriceTable>();
    prices->replace({{"coingecko:solana", dec("150")}});
    return prices;
}

// The fake network with two Solana nodes ("1" and "2") and the relay's Solana quote. Each node
// answers a method with its own reply when a test gave one, else with the shared one.
class SolanaQuotes : public testing::FakeSendNetwork {
protected:
    using RelayEdit = std::function<void(JSONValue::Object& reply, JSONValue::Object& params)>;

    SolanaQuotes()
    {
        // Starts from the current settings and swaps only the Solana node list, so the other
        // endpoints stay as they were.
        EndpointSettings settings = Endpoints::settings();
        settings.solanaRPCURLs = {server.url("/sol/1"), server.url("/sol/2")};
        // Cleared before emplace, so the old settings are dropped first.
        endpoints.reset();
        endpoints.emplace(std::move(settings));
        // node is a copy, so each handler captures its own "1" or "2".
        for (const std::string node : {"1", "2"})
            server.handle("/sol/" + node, [this, node](const Received& request) { return nodeReply(node, request); });
        server.handle("/relay/solana/quote", [this](const Received& request) { return relayQuote(request); });
    }

    // What every node answers to `method`.
    void answerAll(const std::string& method, Reply reply)
    {
        // Held because the server's handlers read shared under the same mutex.
        std::lock_guard lock(solanaMutex);
        shared[method] = std::move(reply);
    }

    // What node "1" or "2" answers to `method`, in place of the shared reply.
    void answerOn(const std::string& node, const std::string& method, Reply reply)
    {
        std::lock_guard lock(solanaMutex);
        perNode[{node, method}] = std::move(reply);
    }

    void editSolanaQuote(RelayEdit edit)
    {
        std::lock_guard lock(solanaMutex);
        relayEdit = std::move(edit);
    }

    // The calls the Solana nodes received, in order, as "<node>:<method>".
    std::vector<std::string> solanaCalls() const
    {
        std::vector<std::string> calls;
        for (const auto& request : server.requests())
            if (request.path.starts_with("/sol/"))
                calls.push_back(request.path.substr(5) + ":" + methodOf(request));
        return calls;
    }

    // Returns "" on success, so a table row with an empty failure means the quote went through.
    std::string quoteFailure(const Asset& asset, const std::string& amount)
    {
        try {
            ChainSend::prepareForBridge(asset, recipient, amount, sendingWallet);
        } catch (const std::exception& error) {
            return error.what();
        }
        // An empty string is the success marker the rent table compares against.
        return "";
    }

private:
    Reply nodeReply(const std::string& node, const Received& request)
    {
        std::lock_guard lock(solanaMutex);
        const std::string method = methodOf(request);
        // A per-node reply wins over the shared one for the same method.
        if (const auto own = perNode.find({node, method}); own != perNode.end())
            return own->second;
        const auto reply = shared.find(method);
        // A method no test set up gets a 404, which shows up as an HTTP failure rather than a
        // made-up answer.
        return reply != shared.end() ? reply->second : Reply{.status = 404};
    }

    // A relay that quotes exactly the send it was asked for, charging 0.25 of the token.
    Reply relayQuote(const Received& request)
    {
        // Unparsable bodies become an empty JSONValue, and absent keys become empty values through
        // member(), so echoing never throws.
        const auto asked = JSONValue::parse(request.body).value_or(JSONValue());
        const auto member = [&](const char* key) { return asked.find(key) ? *asked.find(key) : JSONValue(); };
        // from, to, mint and amount echo the request, so by default the quote matches the send; in
        // the token tests the fee of "250000" is 0.25 at six decimals, the same scale that turns
        // "12.5" into "12500000".
        JSONValue::Object params{
            {"v", 1},
            {"from", member("from")},
            {"to", member("to")},
            {"mint", member("mint")},
            {"amount", member("amount")},
            {"fee", "250000"},
            {"sponsor", sponsor},
            {"blockhash", firstBlockhash},
            {"createTo", false},
            {"createFee", false},
            {"cuLimit", 60000},
            {"cuPrice", 100000},
            {"exp", secondsNow() + 90},
        };
        JSONValue::Object reply{{"token", "relay-token-2"}, {"fee", "0.25"}};
        std::lock_guard lock(solanaMutex);
        // The edit runs under the lock and may change the reply or the params; if it sets params
        // itself, the ones built above are not used.
        if (relayEdit)
            relayEdit(reply, params);
        if (!reply.contains("params"))
            reply.emplace("params", JSONValue(std::move(params)));
        return {.body = JSONValue(std::move(reply)).dump()};
    }

    std::mutex solanaMutex;
    // Defaults: the recipient exists, so a plain SOL quote never asks for rent.
    std::map<std::string, Reply> shared{
        {"getLatestBlockhash", blockhashReply(firstBlockhash)},
        {"getAccountInfo", existingAccount},
        {"getMinimumBalanceForRentExemption", rent890880},
    };
    std::map<std::pair<std::string, std::string>, Reply> perNode;
    RelayEdit relayEdit;
};

// The wallet's own addresses for each chain, which ChainPolicy::check takes alongside the prepared
// transaction.
const ChainPolicy::Own own(sendingWallet.evm, sendingWallet.tron, sendingWallet.solana, sendingWallet.bitcoin);

// --- SOL -----------------------------------------------------------------------------------------

TEST_F(SolanaQuotes, SOLToAnExistingAccountCarriesTheBlockhashAndRunsOutAfterAMinute)
{
    // before and after bracket the call, so the expiry can be checked as one minute from the
    // moment of preparing.
    const auto before = Prepared::Clock::now();
    const Prepared prepared = ChainSend::prepare(catalogueAsset("sol:sol"), recipient, "1.5", sendingWallet,
                                                 solanaPrices());
    const auto after = Prepared::Clock::now();

    EXPECT_EQ(prepared.sign.kind, ChainSign::Kind::solNative);
    EXPECT_EQ(prepared.sign.blockhash, firstBlockhash);
    EXPECT_EQ(prepared.sign.to, recipient);
    // 1.5 SOL × 1,000,000,000 = 1,500,000,000 lamports.
    EXPECT_EQ(prepared.sign.units, "1500000000");
    EXPECT_EQ(prepared.feeText, "0.000005 SOL");
    EXPECT_EQ(prepared.note, std::nullopt);
    EXPECT_EQ(prepared.feeUSD, dec("0.00075"));
    EXPECT_EQ(prepared.relayToken, std::nullopt);
    EXPECT_EQ(prepared.tronTx, std::nullopt);
    ASSERT_TRUE(prepared.expires.has_value());
    EXPECT_GE(*prepared.expires, before + std::chrono::seconds(60));
    EXPECT_LE(*prepared.expires, after + std::chrono::seconds(60));
    // No refusal from the policy: the prepared transaction passes the same check the signer
    // applies.
    EXPECT_EQ(ChainPolicy::check(prepared.sign, own, secondsNow()), std::nullopt);
    // The transaction must survive a JSON round trip unchanged.
    EXPECT_EQ(ChainSign::fromJSON(prepared.sign.toJSON()), prepared.sign);

    // An existing account needs no rent check.
    EXPECT_EQ(solanaCalls(), (std::vector<std::string>{"1:getLatestBlockhash", "1:getAccountInfo"}));
    const auto asked = server.requests();
    // The blockhash is asked at "confirmed" commitment, and the account is read with base64
    // encoding.
    EXPECT_EQ(paramsOf(asked.at(0)), JSONValue(JSONValue::Array{JSONValue(JSONValue::Object{{"commitment", "confirmed"}})}));
    EXPECT_EQ(paramsOf(asked.at(1)),
              JSONValue(JSONValue::Array{recipient, JSONValue(JSONValue::Object{{"encoding", "base64"}})}));
}

TEST_F(SolanaQuotes, EveryCallStartsAgainFromTheFirstNodeAndTakesTheFirstAnswer)
{
    // Node 1 fails each method in a different way: an HTTP error, an RPC error and an unavailable
    // status.
    answerOn("1", "getLatestBlockhash", badGateway);
    answerOn("2", "getLatestBlockhash", blockhashReply(secondBlockhash));
    answerOn("1", "getAccountInfo", rpcError);
    answerOn("2", "getAccountInfo", noAccount);
    answerOn("1", "getMinimumBalanceForRentExemption", unavailable);

    // prepareForBridge takes no price table, which is why feeUSD comes back empty.
    const Prepared prepared = ChainSend::prepareForBridge(catalogueAsset("sol:sol"), recipient, "1", sendingWallet);

    EXPECT_EQ(prepared.sign.blockhash, secondBlockhash);
    // Node 2 reports no account, so the quote carries the first-SOL note and asks for rent.
    EXPECT_EQ(prepared.note, firstSOL);
    EXPECT_EQ(prepared.feeUSD, std::nullopt);
    // Each method starts again at node 1 and moves to node 2 only after node 1 fails.
    EXPECT_EQ(solanaCalls(), (std::vector<std::string>{"1:getLatestBlockhash", "2:getLatestBlockhash",
                                                       "1:getAccountInfo", "2:getAccountInfo",
                                                       "1:getMinimumBalanceForRentExemption",
                                                       "2:getMinimumBalanceForRentExemption"}));
    // The rent request asks for a data length of 0.
    EXPECT_EQ(paramsOf(server.requests().back()), JSONValue(JSONValue::Array{0}));
}

TEST_F(SolanaQuotes, BlockhashFailingOnEveryNodeReportsTheLastNodesError)
{
    answerOn("1", "getLatestBlockhash", badGateway);
    answerOn("2", "getLatestBlockhash", unavailable);
    try {
        ChainSend::prepareForBridge(catalogueAsset("sol:sol"), recipient, "1", sendingWallet);
        ADD_FAILURE() << "quoted without a blockhash";
    } catch (const HTTP::Problem& problem) {
        // The problem raised is node 2's 503, not node 1's 502: the last failure is the one
        // reported.
        EXPECT_EQ(problem.kind(), HTTP::Problem::Case::status);
        EXPECT_EQ(problem.code(), 503);
    }
    EXPECT_EQ(solanaCalls(), (std::vector<std::string>{"1:getLatestBlockhash", "2:getLatestBlockhash"}));
}

// No node to ask is an unexpected answer, as for every other Solana read.
TEST_F(SolanaQuotes, WithoutAUsableNodeTheQuoteGetsNoAnswer)
{
    // An empty node list, and one address nothing in the test serves; both end the same way.
    const std::vector<std::string> lists[] = {{}, {"http://127.0.0.1:1/"}};
    for (const auto& nodes : lists) {
        SCOPED_TRACE(nodes.size());
        EndpointSettings settings = Endpoints::settings();
        settings.solanaRPCURLs = nodes;
        // Replaces the fixture's settings, so neither fake node is in the list.
        endpoints.reset();
        endpoints.emplace(std::move(settings));
        try {
            ChainSend::prepareForBridge(catalogueAsset("sol:sol"), recipient, "1", sendingWallet);
            ADD_FAILURE() << "quoted without a node";
        } catch (const HTTP::Problem& problem) {
            EXPECT_EQ(problem.kind(), HTTP::Problem::Case::badJSON);
            EXPECT_STREQ(problem.what(), "The server sent something unexpected.");
        }
    }
    // Neither fake node was called in either case.
    EXPECT_TRUE(solanaCalls().empty());
}

TEST_F(SolanaQuotes, AnAnswerWithoutABlockhashEndsTheQuoteWithoutAskingTheNextNode)
{
    // Each result is a successful RPC reply that holds no usable string blockhash.
    const char* results[] = {
        "null",
        R"("11111111111111111111111111111111")",
        R"({"context":{"slot":9}})",
        R"({"value":null})",
        R"({"value":{"lastValidBlockHeight":300}})",
        R"({"value":{"blockhash":{"hash":"x"}}})",
    };
    for (const char* result : results) {
        // Only the calls made by this result's attempt are compared, by slicing from this count.
        const std::size_t before = solanaCalls().size();
        answerOn("1", "getLatestBlockhash", rpcResult(result));
        // A malformed answer ends the quote at once; unlike a failed call, it does not move on to
        // node 2.
        EXPECT_EQ(quoteFailure(catalogueAsset("sol:sol"), "1"), "Solana didn't answer.") << result;
        const auto calls = solanaCalls();
        EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end()),
                  std::vector<std::string>{"1:getLatestBlockhash"})
            << result;
    }
}

TEST_F(SolanaQuotes, ANewAccountMustReceiveAtLeastItsRent)
{
    struct Case {
        const char* name;
        Reply account;
        std::optional<Reply> rent; // on both nodes; none leaves the shared 890880 lamports
        std::string amount;
        std::string failure;
        std::optional<std::string> note;
    };
    // 0.0005 is below 0.00089088 and fails; exactly 0.00089088 passes, so the rent is a minimum
    // the amount may equal. When the rent cannot be read, or the account read fails or is
    // malformed, no rent check is made.
    const Case cases[] = {
        {"below the rent", noAccount, std::nullopt, "0.0005", rentShort, std::nullopt},
        {"exactly the rent", noAccount, std::nullopt, "0.00089088", "", firstSOL},
        {"above the rent", noAccount, std::nullopt, "2", "", firstSOL},
        {"rent failing on every node", noAccount, badGateway, "0.0005", "", firstSOL},
        {"rent that is no number", noAccount, rpcResult(R"("890880")"), "0.0005", "", firstSOL},
        {"an account under value", existingAccount, std::nullopt, "0.0005", "", std::nullopt},
        {"account failing on every node", rpcError, std::nullopt, "0.0005", "", std::nullopt},
        {"no value member", rpcResult(R"({"context":{"slot":9}})"), std::nullopt, "0.0005", "", std::nullopt},
        {"a result that is no object", rpcResult("null"), std::nullopt, "0.0005", "", std::nullopt},
    };
    for (const auto& c : cases) {
        answerAll("getAccountInfo", c.account);
        // Rows without their own rent restore the shared 890880, so no row keeps the previous
        // row's answer.
        answerAll("getMinimumBalanceForRentExemption", c.rent.value_or(rent890880));
        EXPECT_EQ(quoteFailure(catalogueAsset("sol:sol"), c.amount), c.failure) << c.name;
        if (c.failure.empty()) {
            // A second prepare reads the note, since quoteFailure only reports the error text.
            EXPECT_EQ(ChainSend::prepareForBridge(catalogueAsset("sol:sol"), recipient, c.amount, sendingWallet).note,
                      c.note)
                << c.name;
        }
    }
}

// --- Relayed tokens ------------------------------------------------------------------------------

TEST_F(SolanaQuotes, RelayQuoteBecomesTheSponsoredTransferTheSignerChecks)
{
    struct Case {
        std::string id;
        bool createTo;
        std::string feeText;
        std::string note;
    };
    // createTo chooses the note: false gives the gas note, true says the recipient's token account
    // is opened.
    const Case cases[] = {
        {"sol:usdc", false, "0.25 USDC", "Gas paid by Tarvel in SOL, charged in USDC"},
        {"sol:usdt", true, "0.25 USDT", "Includes opening the recipient's USDT account"},
    };
    for (const auto& c : cases) {
        // Changes only createTo and memo; every other param still echoes the request.
        editSolanaQuote([&](JSONValue::Object&, JSONValue::Object& params) {
            params["createTo"] = JSONValue(c.createTo);
            params["memo"] = JSONValue("thanks");
        });
        const Asset asset = catalogueAsset(c.id);
        const std::size_t before = requestsTo("/relay/solana/quote").size();
        const Prepared prepared = ChainSend::prepare(asset, recipient, "12.5", sendingWallet, solanaPrices());

        const auto asked = requestsTo("/relay/solana/quote");
        ASSERT_EQ(asked.size(), before + 1) << c.id;
        // The relay receives exactly four fields, with 12.5 in base units: 12.5 × 10^6 = 12500000.
        EXPECT_EQ(JSONValue::parse(asked.back().body), JSONValue(JSONValue::Object{
                                                           {"from", sendingWallet.solana},
                                                           {"to", recipient},
                                                           {"mint", *asset.contract},
                                                           {"amount", "12500000"},
                                                       }))
            << c.id;

        SolanaTx::SPLSend expected;
        expected.v = 1;
        expected.from = sendingWallet.solana;
        expected.to = recipient;
        expected.mint = *asset.contract;
        expected.amount = "12500000";
        expected.fee = "250000";
        expected.sponsor = sponsor;
        expected.blockhash = firstBlockhash;
        expected.createTo = c.createTo;
        expected.cuLimit = 60000;
        expected.cuPrice = 100000;
        expected.memo = "thanks";
        ASSERT_TRUE(prepared.sign.spl.has_value()) << c.id;
        // exp comes from the relay's clock at quote time, so it is copied from the result rather
        // than predicted.
        expected.exp = prepared.sign.spl->exp;
        EXPECT_EQ(prepared.sign.kind, ChainSign::Kind::solSPL) << c.id;
        EXPECT_EQ(prepared.sign.spl, expected) << c.id;
        EXPECT_EQ(prepared.sign.token, asset.contract) << c.id;
        EXPECT_EQ(prepared.feeText, c.feeText) << c.id;
        EXPECT_EQ(prepared.note, c.note) << c.id;
        // The USD fee equals the relay's 0.25, not a value worked out from the SOL price.
        EXPECT_EQ(prepared.feeUSD, dec("0.25")) << c.id;
        EXPECT_EQ(prepared.relayToken, "relay-token-2") << c.id;
        EXPECT_EQ(prepared.tronTx, std::nullopt) << c.id;
        // Token sends carry no expiry of their own.
        EXPECT_EQ(prepared.expires, std::nullopt) << c.id;
        EXPECT_EQ(ChainPolicy::check(prepared.sign, own, secondsNow()), std::nullopt) << c.id;
        EXPECT_EQ(ChainSign::fromJSON(prepared.sign.toJSON()), prepared.sign) << c.id;
    }
    // The blockhash came from the relay's params: no Solana node was asked.
    EXPECT_TRUE(solanaCalls().empty());
}

TEST_F(SolanaQuotes, RelayQuoteThatIsNotThisSendIsRefused)
{
    // "586z...": the recipient with one letter in the other case.
    std::string otherCase = recipient;
    otherCase[3] = 'z';

    using Edit = std::function<void(JSONValue::Object&, JSONValue::Object&)>;
    struct Case {
        const char* name;
        Edit edit;
    };
    // Each row breaks one thing: the reply's shape, its token or fee, or one param that must match
    // the send, such as the recipient, wallet, mint, amount and its type, the sponsor, createTo's
    // type or a negative compute limit.
    const Case cases[] = {
        {"params a string", [](auto& reply, auto&) { reply["params"] = JSONValue("{}"); }},
        {"params a number", [](auto& reply, auto&) { reply["params"] = JSONValue(7); }},
        {"no token", [](auto& reply, auto&) { reply.erase("token"); }},
        {"token a number", [](auto& reply, auto&) { reply["token"] = JSONValue(7); }},
        {"no fee", [](auto& reply, auto&) { reply.erase("fee"); }},
        {"fee an object", [](auto& reply, auto&) { reply["fee"] = JSONValue(JSONValue::Object{}); }},
        {"recipient in other letter case", [&](auto&, auto& params) { params["to"] = JSONValue(otherCase); }},
        {"from another wallet", [](auto&, auto& params) { params["from"] = JSONValue(recipient); }},
        {"another mint", [](auto&, auto& params) { params["mint"] = JSONValue(sponsor); }},
        {"another amount", [](auto&, auto& params) { params["amount"] = JSONValue("12500001"); }},
        {"amount as a number", [](auto&, auto& params) { params["amount"] = JSONValue(12500000); }},
        {"no sponsor", [](auto&, auto& params) { params.erase("sponsor"); }},
        {"createTo as text", [](auto&, auto& params) { params["createTo"] = JSONValue("false"); }},
        {"compute limit below zero", [](auto&, auto& params) { params["cuLimit"] = JSONValue(-1); }},
    };
    for (const auto& c : cases) {
        // Each row's edit replaces the previous one, so only one change is in force at a time.
        editSolanaQuote(c.edit);
        // Every broken quote is refused with the same sentence.
        EXPECT_EQ(sentenceOf([&] {
                      ChainSend::prepareForBridge(catalogueAsset("sol:usdc"), recipient, "12.5", sendingWallet);
                  }),
                  quoteMismatch)
            << c.name;
    }
}

} // namespace
} // namespace tarvel
