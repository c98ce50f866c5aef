/*
 * Tests ChainSend::send, which checks a Prepared quote, asks the Signer over SignerClient to sign
 * the quote's ChainSign record, and broadcasts the signed result according to the record's kind.
 * EVM transactions go to the chain's first node, relayed USDC and SPL sends to the relay, Solana
 * transfers to the Solana nodes in order, Tron transactions to the Tron node, and Bitcoin hex to
 * the explorer. The ChainBroadcast fixture adds Solana, Tron and Bitcoin endpoints to
 * FakeSendNetwork's loopback server and runs a FakeSigner whose reply each test sets. Most quotes
 * are built by hand from a record carrying every payload, with the chain key and kind changed.
 * Later tests cover refusals before broadcast and the sentences failures reach the user as.
 */
#include "TARVEL/Chain/Send/ChainSend.hpp"

#include "TARVEL/Chain/Send/SignerClient.hpp"
#include "TarvelKit/Encoding/Bytes.hpp"
#include "support/CatalogueAssets.hpp"
#include "support/FakeSendNetwork.hpp"
#include "support/FakeSigner.hpp"
#include "support/JSONPrinting.hpp"
#include "TarvelKit/support/RecordFixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvel {
namespace {

using nlohmann::json;
using testing::catalogueAsset;
using testing::evmRecipient;
using testing::methodOf;
using testing::paramsOf;
using testing::rpcResult;
using testing::sendingWallet;
using Reply = testing::TestServer::Reply;

// The sentence thrown when the quote or the Signer's reply lacks what the record's kind needs.
const std::string nothingSigned = "Nothing was signed.";
const std::string solanaRecipient = "586Z7H2vpX9qNhN2T4e9Utugie3ogjbxzGaMtM3E6HR5";
// The txID the Tron node's transaction carries; a Tron send reports this id rather than the one in
// the broadcast reply.
const std::string tronID(64, 'c');

// A JSON-RPC error reply; the message is spliced in as raw text, so it must not contain quotes.
Reply rpcError(const std::string& message)
{
    return {.body = R"({"jsonrpc":"2.0","id":1,"error":{"code":-32002,"message":")" + message + R"("}})"};
}

// Unparseable text turns into a placeholder string, so a bad body fails the comparison instead of
// throwing.
JSONValue parsed(const std::string& text)
{
    return JSONValue::parse(text).value_or(JSONValue("<not JSON>"));
}

// A quote made by hand, for the networks whose quotes are built elsewhere and for quotes that
// lack what their kind needs.
Prepared quoteFor(ChainSign sign)
{
    // Only the signing record is set; relay token, node transaction and expiry start empty so each
    // test adds just what its path needs.
    return Prepared{
        .sign = std::move(sign),
        .feeText = "",
        .note = std::nullopt,
        .feeUSD = std::nullopt,
        .relayToken = std::nullopt,
        .tronTx = std::nullopt,
        .expires = std::nullopt,
    };
}

// Starts from a record holding every payload, so only the chain key and kind steer the send.
ChainSign record(const std::string& chain, ChainSign::Kind kind)
{
    ChainSign sign = fixtures::chainSignWithEveryPayload();
    sign.chain = chain;
    sign.kind = kind;
    return sign;
}

// The node's transaction as a Tron node builds it, carrying a stale signature member.
JSONValue tronTransaction()
{
    // Carries a stale signature array, which the broadcast must replace with the Signer's
    // signature.
    return JSONValue(JSONValue::Object{
        {"txID", tronID},
        {"visible", true},
        {"raw_data", JSONValue(JSONValue::Object{{"expiration", 1767225600000}, {"ref_block_bytes", "c1e4"}})},
        {"raw_data_hex", "0a02c1e42208"},
        {"signature", JSONValue(JSONValue::Array{"stale"})},
    });
}

// A relayed USDC quote: the relay's own quote travels in the tronTx field and is posted back
// unchanged as `params`.
Prepared relayedUSDC()
{
    Prepared prepared = quoteFor(record("base", ChainSign::Kind::usdcAuth));
    prepared.relayToken = "relay-token-1";
    prepared.tronTx = JSONValue(JSONValue::Object{{"chain", "base"}, {"fee", "12000"}});
    return prepared;
}

// A relayed SPL quote needs only the relay token; the posted params come from the record's spl
// payload.
Prepared relayedSPL()
{
    Prepared prepared = quoteFor(record("sol", ChainSign::Kind::solSPL));
    prepared.relayToken = "relay-token-2";
    return prepared;
}

Prepared tronSend()
{
    Prepared prepared = quoteFor(record("tron", ChainSign::Kind::tron));
    prepared.tronTx = tronTransaction();
    return prepared;
}

// A Signer success reply with one signed transaction, the shape the raw-transaction kinds use.
json signedReply(const std::string& signedTx)
{
    return {{"v", 1}, {"ok", true}, {"signed", signedTx}};
}

json signaturesReply(std::vector<std::string> signatures)
{
    return {{"v", 1}, {"ok", true}, {"signatures", std::move(signatures)}};
}

// The EVM chains' nodes and the relay of FakeSendNetwork, plus two Solana nodes, a Tron node and
// a Bitcoin explorer on the same loopback server, and a Signer on a real socket.
class ChainBroadcast : public testing::FakeSendNetwork {
protected:
    // Replaces the endpoints with copies pointing two Solana nodes, the Tron node and the Bitcoin
    // explorer at loopback paths, leaving the EVM and relay endpoints from FakeSendNetwork.
    ChainBroadcast()
    {
        EndpointSettings settings = Endpoints::settings();
        settings.solanaRPCURLs = {server.url("/sol/1"), server.url("/sol/2")};
        settings.tronGridBase = server.url("/tron");
        settings.bitcoinExplorerBase = server.url("/btc");
        endpoints.reset();
        endpoints.emplace(std::move(settings));
    }

    // Sets the Signer's reply as serialised JSON.
    void signerAnswers(const json& reply) { signer.reply(reply.dump()); }

    SentTx send(const Prepared& prepared) { return ChainSend::send(prepared, client); }

    // The sentence of whatever `send` throws; "" when it returns.
    std::string failureOf(const Prepared& prepared)
    {
        try {
            send(prepared);
        } catch (const std::exception& error) {
            return error.what();
        }
        return "";
    }

    // Declared before `client` so it is constructed first and its endpoint exists when the client
    // is built.
    testing::FakeSigner signer;
    SignerClient client{signer.endpoint()};
    // A rate-limited node is asked again at once instead of after a real pause.
    ChainSend::TronPauseOverride noPause{[](std::chrono::milliseconds, std::stop_token) {}};
};

// --- EVM chains ----------------------------------------------------------------------------------

TEST_F(ChainBroadcast, EVMSendGoesFromQuoteThroughTheSignerToTheChainsFirstNode)
{
    // The node answers every raw-transaction broadcast with hash 0xfeed.
    answer("eth_sendRawTransaction", rpcResult(R"("0xfeed")"));
    signerAnswers(signedReply("0x02f8aa"));
    // A real EVM quote, so the record sent to the Signer is the one prepare built.
    const Prepared prepared = ChainSend::prepare(catalogueAsset("eth:eth"), evmRecipient, "0.5", sendingWallet, {});

    const SentTx sent = send(prepared);

    EXPECT_EQ(sent, (SentTx{"0xfeed", "https://etherscan.io/tx/0xfeed", ChainID::eth}));
    const auto asked = signer.requests();
    ASSERT_EQ(asked.size(), 1u);
    // The Signer receives exactly one request of kind signChain carrying the record's JSON.
    EXPECT_EQ(asked[0], (json{{"v", 1}, {"kind", "signChain"}, {"chainTx", prepared.sign.toJSON()}}));
    std::vector<JSONValue> broadcasts;
    // Keeps only raw-transaction calls, since the EVM quote may also have sent other calls to the
    // node.
    for (const auto& request : requestsTo("/eth"))
        if (methodOf(request) == "eth_sendRawTransaction")
            broadcasts.push_back(paramsOf(request));
    // The node receives the Signer's signed hex as the single parameter.
    EXPECT_EQ(broadcasts, std::vector<JSONValue>{JSONValue(JSONValue::Array{"0x02f8aa"})});
    // Nothing reached the fake network's /unused path.
    EXPECT_TRUE(requestsTo("/unused").empty());
}

TEST_F(ChainBroadcast, RelayedUSDCSendHandsTheQuoteBackWithEverySignature)
{
    // Adds an extra member to the relay's quote; the check below shows the send posts it back
    // untouched.
    editRelayQuote([](JSONValue::Object&, JSONValue::Object& params) {
        params["deadlineHint"] = JSONValue("kept for the relay");
    });
    server.reply("/relay/evm/send", {.body = R"({"hash":"0xabc","status":"queued"})"});
    signerAnswers(signaturesReply({"0xs1", "0xs2"}));
    const Prepared prepared = ChainSend::prepare(catalogueAsset("arb:usdc"), evmRecipient, "2.5", sendingWallet, {});

    const SentTx sent = send(prepared);

    EXPECT_EQ(sent, (SentTx{"0xabc", "https://arbiscan.io/tx/0xabc", ChainID::arb}));
    const auto posted = requestsTo("/relay/evm/send");
    ASSERT_EQ(posted.size(), 1u);
    // The post holds exactly three members: the relay's quote, the relay token and every signature
    // in the Signer's order.
    EXPECT_EQ(parsed(posted[0].body), JSONValue(JSONValue::Object{
                                          {"params", prepared.tronTx.value()},
                                          {"token", "relay-token-1"},
                                          {"sigs", JSONValue(JSONValue::Array{"0xs1", "0xs2"})},
                                      }));
    EXPECT_NE(posted[0].body.find("kept for the relay"), std::string::npos);
}

TEST_F(ChainBroadcast, EVMNetworkComesFromTheRecordsChainKey)
{
    struct Case {
        std::string key;
        std::string nodePath;
        ChainID chain;
        std::optional<std::string> url;
    };
    // Each known key routes to its own node path and explorer link. The own chain's key,
    // upper-case ETH and unknown keys all fall back to Ethereum.
    const Case cases[] = {
        {"eth", "/eth", ChainID::eth, "https://etherscan.io/tx/0x01"},
        {"bsc", "/bsc", ChainID::bsc, "https://bscscan.com/tx/0x01"},
        {"base", "/base", ChainID::base, "https://basescan.org/tx/0x01"},
        {"arb", "/arb", ChainID::arb, "https://arbiscan.io/tx/0x01"},
        // The own chain and unknown keys fall back to Ethereum rather than failing.
        {"tarvel", "/eth", ChainID::eth, "https://etherscan.io/tx/0x01"},
        {"ETH", "/eth", ChainID::eth, "https://etherscan.io/tx/0x01"},
        {"polygon", "/eth", ChainID::eth, "https://etherscan.io/tx/0x01"},
    };
    // One node answer and one Signer reply serve every case, since each case differs only in the
    // record's chain key.
    answer("eth_sendRawTransaction", rpcResult(R"("0x01")"));
    signerAnswers(signedReply("0x02f8"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Counts requests on the expected node path before the send, since requests pile up across
        // cases.
        const std::size_t before = requestsTo(c.nodePath).size();
        EXPECT_EQ(send(quoteFor(record(c.key, ChainSign::Kind::evmTx))), (SentTx{"0x01", c.url, c.chain}));
        EXPECT_EQ(requestsTo(c.nodePath).size(), before + 1);
        // chainByKey is checked directly as well as through the send.
        EXPECT_EQ(ChainSend::chainByKey(c.key), c.chain);
    }
    // Each non-EVM key maps to a ChainID whose raw value is the key itself.
    for (const char* key : {"sol", "tron", "btc"})
        EXPECT_EQ(Chains::rawValue(ChainSend::chainByKey(key)), key);
}

TEST_F(ChainBroadcast, NodeResultThatIsNoTextGivesASendWithoutHashOrLink)
{
    signerAnswers(signedReply("0x02f8"));
    // A null, numeric or object result is accepted but yields an empty hash and no link, without
    // throwing.
    for (const char* result : {"null", "17", R"({"hash":"0x01"})"}) {
        answer("eth_sendRawTransaction", rpcResult(result));
        EXPECT_EQ(send(quoteFor(record("eth", ChainSign::Kind::evmTx))), (SentTx{"", std::nullopt, ChainID::eth}))
            << result;
    }
}

// --- Solana --------------------------------------------------------------------------------------

TEST_F(ChainBroadcast, SolanaTransferTriesTheNodesInOrderUntilOneAnswers)
{
    struct Case {
        const char* name;
        Reply first;
        Reply second;
        SentTx sent;
        std::string failure;
        std::size_t secondAsked;
    };
    // The second node is tried only after a JSON-RPC error or an HTTP failure. A null result
    // counts as an answer and ends the search. When both fail, the second node's message is the
    // one thrown.
    const Case cases[] = {
        {"first answers", rpcResult(R"("5sig1")"), rpcResult(R"("5sig2")"),
         {"5sig1", "https://solscan.io/tx/5sig1", ChainID::sol}, "", 0},
        {"failed preflight, then the second", rpcError("Transaction simulation failed"), rpcResult(R"("5sig2")"),
         {"5sig2", "https://solscan.io/tx/5sig2", ChainID::sol}, "", 1},
        {"a node down, then the second", {.status = 502}, rpcResult(R"("5sig2")"),
         {"5sig2", "https://solscan.io/tx/5sig2", ChainID::sol}, "", 1},
        {"an answer without a signature ends the search", rpcResult("null"), rpcResult(R"("5sig2")"),
         {"", std::nullopt, ChainID::sol}, "", 0},
        {"both fail: the last node's error", rpcError("Blockhash not found"), rpcError("Insufficient funds"),
         {}, "Insufficient funds", 1},
    };
    // The same signed base64 transaction serves every case.
    signerAnswers(signedReply("AQID"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply("/sol/1", c.first);
        server.reply("/sol/2", c.second);
        // Counts the second node's requests so each case can tell whether it was tried.
        const std::size_t before = requestsTo("/sol/2").size();
        const Prepared prepared = quoteFor(record("sol", ChainSign::Kind::solNative));
        if (c.failure.empty())
            EXPECT_EQ(send(prepared), c.sent);
        else
            EXPECT_EQ(failureOf(prepared), c.failure);
        EXPECT_EQ(requestsTo("/sol/2").size(), before + c.secondAsked);
    }

    // The very first Solana request sends the signed base64 transaction with these exact preflight
    // and retry options.
    const auto request = requestsTo("/sol/1").at(0);
    EXPECT_EQ(methodOf(request), "sendTransaction");
    EXPECT_EQ(paramsOf(request), parsed(R"(["AQID",{"encoding":"base64","preflightCommitment":"confirmed","maxRetries":5}])"));
}

TEST_F(ChainBroadcast, RelayedSolanaTokenSendPostsTheTransferRecordAndTheFirstSignature)
{
    server.reply("/relay/solana/send", {.body = R"({"signature":"4vJ9"})"});
    signerAnswers(signaturesReply({"sigA", "sigB"}));
    const Prepared prepared = relayedSPL();

    EXPECT_EQ(send(prepared), (SentTx{"4vJ9", "https://solscan.io/tx/4vJ9", ChainID::sol}));

    const auto posted = requestsTo("/relay/solana/send");
    ASSERT_EQ(posted.size(), 1u);
    const JSONValue body = parsed(posted[0].body);
    // The relay gets only the Signer's first signature, under `sig`, alongside the relay token.
    EXPECT_EQ(body.find("token") ? *body.find("token") : JSONValue(), JSONValue("relay-token-2"));
    EXPECT_EQ(body.find("sig") ? *body.find("sig") : JSONValue(), JSONValue("sigA"));
    ASSERT_TRUE(body.find("params") && body.find("params")->isObject());
    // The record the user confirmed, field by field, as the relay rebuilds the transaction from it.
    EXPECT_EQ(json::parse(body.find("params")->dump()), prepared.sign.spl->toJSON());
    // Exactly token, sig and params, nothing more.
    EXPECT_EQ(body.object()->size(), 3u);
}

// --- Tron ----------------------------------------------------------------------------------------

TEST_F(ChainBroadcast, TronBroadcastSignsTheNodesOwnTransaction)
{
    // The reply's txid is deliberately different from the quote's, since the send reports the node
    // transaction's own txID.
    server.reply("/tron/wallet/broadcasttransaction", {.body = R"({"result":true,"txid":"not read"})"});
    // Only the first signature is used; the second must not appear in the broadcast.
    signerAnswers(signaturesReply({"51a9", "unused"}));

    EXPECT_EQ(send(tronSend()),
              (SentTx{tronID, "https://tronscan.org/#/transaction/" + tronID, ChainID::tron}));

    const auto posted = requestsTo("/tron/wallet/broadcasttransaction");
    ASSERT_EQ(posted.size(), 1u);
    // The broadcast is the node's transaction unchanged except for its signature array, which now
    // holds only the Signer's first signature.
    JSONValue::Object expected = *tronTransaction().object();
    expected["signature"] = JSONValue(JSONValue::Array{"51a9"});
    EXPECT_EQ(parsed(posted[0].body), JSONValue(expected));
}

TEST_F(ChainBroadcast, TronRefusalShowsTheNodesReason)
{
    const std::string reason = "Validate signature error";
    struct Case {
        std::string reply;
        std::string failure;
    };
    // A hex message is decoded when it decodes to text, otherwise kept as it came. Without a
    // message the code is shown, and without either "rejected". A result that is the string "true"
    // is not success, an array reply reads as a busy node, and long messages are cut to 400
    // characters.
    const Case cases[] = {
        {R"({"result":false,"code":"SIGERROR","message":")" + Bytes::hex(ByteString(reason.begin(), reason.end())) + R"("})",
         "Tron refused it: " + reason},
        {R"({"code":"SIGERROR","message":"not hex at all"})", "Tron refused it: not hex at all"},
        // Hex that is no text stays as it came.
        {R"({"message":"ff80"})", "Tron refused it: ff80"},
        {R"({"code":"TAPOS_ERROR"})", "Tron refused it: TAPOS_ERROR"},
        {R"({})", "Tron refused it: rejected"},
        {R"({"result":"true"})", "Tron refused it: rejected"},
        {R"([{"result":true}])", "The Tron node is busy. Try again in a moment."},
        {R"({"result":false,"message":")" + std::string(500, 'x') + R"("})", "Tron refused it: " + std::string(400, 'x')},
    };
    signerAnswers(signaturesReply({"51a9"}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        server.reply("/tron/wallet/broadcasttransaction", {.body = c.reply});
        EXPECT_EQ(failureOf(tronSend()), c.failure);
    }
}

TEST_F(ChainBroadcast, TronNodeIsAskedAgainOnlyWhenItIsRateLimited)
{
    struct Case {
        const char* name;
        // An empty list is never used here: the turn index below subtracts one from the size.
        std::vector<int> statuses; // the node's answers in turn; the last one repeats
        std::string failure;
        std::size_t attempts;
    };
    // Only 429 is retried, for at most three attempts in all; a 500 fails on the first attempt.
    const Case cases[] = {
        {"busy once", {429, 200}, "", 2},
        {"busy every time", {429}, "The server answered 429.", 3},
        {"a server fault", {500, 200}, "The server answered 500.", 1},
    };
    signerAnswers(signaturesReply({"51a9"}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Shared and atomic because the handler is copied into the server and may run on its own
        // thread while the test reads the count.
        auto served = std::make_shared<std::atomic<std::size_t>>(0);
        server.handle("/tron/wallet/broadcasttransaction", [c, served](const testing::TestServer::Received&) {
            // Clamps the turn to the last status so it repeats, e.g. with {429} every turn reads
            // index 0.
            const std::size_t turn = std::min(served->fetch_add(1), c.statuses.size() - 1);
            return Reply{.status = c.statuses[turn], .body = R"({"result":true})"};
        });
        EXPECT_EQ(failureOf(tronSend()), c.failure);
        EXPECT_EQ(served->load(), c.attempts);
    }
}

// --- Bitcoin -------------------------------------------------------------------------------------

TEST_F(ChainBroadcast, BitcoinBroadcastPostsTheRawHexAndReadsTheIdAsText)
{
    const std::string id(64, 'd');
    const std::string longRefusal = "sendrawtransaction RPC error: " + std::string(270, 'e');
    struct Case {
        const char* name;
        Reply reply;
        std::optional<SentTx> sent;
        std::string failure;
    };
    // A 200 body is trimmed of its newline and read as the id, with the link built from the
    // explorer base. Any other status, even 201, is a refusal whose text is cut to 120 characters.
    const Case cases[] = {
        {"accepted", {.body = id + "\n", .contentType = "text/plain"},
         SentTx{id, server.url("/btc") + "/tx/" + id, ChainID::btc}, ""},
        {"refused", {.status = 400, .body = longRefusal, .contentType = "text/plain"}, std::nullopt,
         "Bitcoin refused it: " + longRefusal.substr(0, 120)},
        {"only 200 counts", {.status = 201, .body = id, .contentType = "text/plain"}, std::nullopt,
         "Bitcoin refused it: " + id},
    };
    signerAnswers(signedReply("0200000001abcd"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply("/btc/api/tx", c.reply);
        const Prepared prepared = quoteFor(record("btc", ChainSign::Kind::btc));
        if (c.sent)
            EXPECT_EQ(send(prepared), *c.sent);
        else
            EXPECT_EQ(failureOf(prepared), c.failure);
    }

    // The first broadcast is a POST whose body is the Signer's hex exactly as signed.
    const auto posted = requestsTo("/btc/api/tx");
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted[0].method, "POST");
    EXPECT_EQ(posted[0].body, "0200000001abcd");
}

// --- Refusals before the broadcast ---------------------------------------------------------------

TEST_F(ChainBroadcast, ExpiredQuoteIsRefusedBeforeTheSignerIsAsked)
{
    answer("eth_sendRawTransaction", rpcResult(R"("0x01")"));
    signerAnswers(signedReply("0x02f8"));
    // Taken once, so the expired and future cases are measured against the same moment.
    const auto now = Prepared::Clock::now();
    struct Case {
        const char* name;
        std::optional<Prepared::Clock::time_point> expires;
        std::string failure;
        std::size_t signerAsked;
    };
    // Only an expiry already past is refused; a future expiry or none lets the send through.
    const Case cases[] = {
        {"a second ago", now - std::chrono::seconds(1), "The quote ran out. Review it again.", 0},
        {"in a minute", now + std::chrono::minutes(1), "", 1},
        {"never", std::nullopt, "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = signer.requests().size();
        // The signer count also serves as the expected broadcast count, since an accepted quote
        // broadcasts once.
        const std::size_t broadcastsBefore = requestsTo("/eth").size();
        Prepared prepared = quoteFor(record("eth", ChainSign::Kind::evmTx));
        prepared.expires = c.expires;
        EXPECT_EQ(failureOf(prepared), c.failure);
        EXPECT_EQ(signer.requests().size(), before + c.signerAsked);
        EXPECT_EQ(requestsTo("/eth").size(), broadcastsBefore + c.signerAsked);
    }
}

TEST_F(ChainBroadcast, ReplyOrQuoteWithoutWhatTheKindNeedsReachesNoNetwork)
{
    // Takes the quote by value and returns the changed copy, so each case removes one thing from a
    // fresh quote.
    const auto without = [](Prepared prepared, const std::function<void(Prepared&)>& change) {
        change(prepared);
        return prepared;
    };
    struct Case {
        const char* name;
        Prepared prepared;
        json reply;
    };
    // Each case pairs a quote with a Signer reply of the wrong shape for its kind, or removes
    // something the kind needs from the quote itself.
    const Case cases[] = {
        {"EVM without the transaction", quoteFor(record("eth", ChainSign::Kind::evmTx)), signaturesReply({"0xs1"})},
        {"SOL without the transaction", quoteFor(record("sol", ChainSign::Kind::solNative)), signaturesReply({"s"})},
        {"Bitcoin without the transaction", quoteFor(record("btc", ChainSign::Kind::btc)), signaturesReply({"s"})},
        {"USDC without signatures", relayedUSDC(), signedReply("0x02f8")},
        {"USDC with an empty signature list", relayedUSDC(), signaturesReply({})},
        {"USDC without the relay token", without(relayedUSDC(), [](Prepared& p) { p.relayToken.reset(); }),
         signaturesReply({"0xs1"})},
        {"USDC without the relay's quote", without(relayedUSDC(), [](Prepared& p) { p.tronTx.reset(); }),
         signaturesReply({"0xs1"})},
        {"SPL with an empty signature list", relayedSPL(), signaturesReply({})},
        {"SPL without the relay token", without(relayedSPL(), [](Prepared& p) { p.relayToken.reset(); }),
         signaturesReply({"s"})},
        {"SPL without the transfer record", without(relayedSPL(), [](Prepared& p) { p.sign.spl.reset(); }),
         signaturesReply({"s"})},
        {"Tron without signatures", tronSend(), signedReply("0a02")},
        {"Tron with an empty signature list", tronSend(), signaturesReply({})},
        {"Tron without the node's transaction", without(tronSend(), [](Prepared& p) { p.tronTx.reset(); }),
         signaturesReply({"51a9"})},
        {"Tron with a transaction that is no object",
         without(tronSend(), [](Prepared& p) { p.tronTx = JSONValue(JSONValue::Array{}); }), signaturesReply({"51a9"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        signerAnswers(c.reply);
        EXPECT_EQ(failureOf(c.prepared), nothingSigned);
    }
    // Every case still asks the Signer once, so these missing parts are found after signing, yet
    // no case reaches the server.
    EXPECT_EQ(signer.requests().size(), std::size(cases));
    EXPECT_TRUE(server.requests().empty());
}

// --- Failures passed through ---------------------------------------------------------------------

TEST_F(ChainBroadcast, SignerAndNetworkFailuresReachTheUserAsTheirOwnSentences)
{
    // Each failure is seeded on its own path, so every case reaches a different network or the
    // Signer.
    answer("eth_sendRawTransaction", rpcError("nonce too low"));
    server.reply("/relay/evm/send", {.status = 503, .body = "{}"});
    // A relay reply that is a JSON array, not an object, gives the relay-unavailable sentence.
    server.reply("/relay/solana/send", {.body = R"(["queued"])"});
    // A Tron 500 whose body carries an error gives that error's text.
    server.reply("/tron/wallet/broadcasttransaction", {.status = 500, .body = R"({"error":"Node is syncing."})"});
    struct Case {
        const char* name;
        Prepared prepared;
        json reply;
        std::string failure;
    };
    const Case cases[] = {
        {"the Signer refuses", quoteFor(record("eth", ChainSign::Kind::evmTx)),
         {{"v", 1}, {"ok", false}, {"error", "That fee is unusually high."}}, "That fee is unusually high."},
        {"the node refuses", quoteFor(record("eth", ChainSign::Kind::evmTx)), signedReply("0x02f8"), "nonce too low"},
        {"the relay is down", relayedUSDC(), signaturesReply({"0xs1"}), "The server answered 503."},
        {"the relay answers no object", relayedSPL(), signaturesReply({"s"}), "The relay is unavailable."},
        {"the Tron node fails", tronSend(), signaturesReply({"51a9"}), "Node is syncing."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        signerAnswers(c.reply);
        EXPECT_EQ(failureOf(c.prepared), c.failure);
    }
}

// With the Signer stopped, the send fails at the signing step and never reaches any network.
TEST_F(ChainBroadcast, SendWithoutARunningSignerContactsNoNetwork)
{
    signer.stop();
    EXPECT_EQ(failureOf(quoteFor(record("eth", ChainSign::Kind::evmTx))), "The Signer isn't running.");
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
} // namespace tarvel
