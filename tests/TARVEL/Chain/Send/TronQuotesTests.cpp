/*
 * Tests the Tron side of ChainSend: the node client's retry on rate limits, the chain-parameter
 * lookup, building and checking TRX and USDT quotes, and the fee estimate. The TronQuotes fixture
 * points the Tron endpoint at a loopback server that plays a node. Its build endpoints rebuild
 * exactly the transfer they were asked for, passed first through an optional test edit, and the
 * four fee-read endpoints answer from a reply map guarded by a mutex. Table-driven tests call
 * serveDefaults before each case to restore the honest node, then override one reply or handler.
 * Retry pauses are recorded into a vector rather than slept, so tests can check how many retries
 * ran and how long each wait was.
 */
#include "TARVEL/Chain/Send/ChainSend.hpp"

#include "TARVEL/Chain/Net/HTTP.hpp"
#include "TARVEL/Chain/Net/StoppableWait.hpp"
#include "TarvelKit/Encoding/Base58.hpp"
#include "TarvelKit/Signing/ChainPolicy.hpp"
#include "TarvelKit/Tron/TronTx.hpp"
#include "TarvelKit/support/TronRawData.hpp"
#include "support/CatalogueAssets.hpp"
#include "support/FakeSendNetwork.hpp"
#include "support/HangLimit.hpp"
#include "support/JSONPrinting.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tarvel {
namespace {

using testing::catalogueAsset;
using testing::dec;
using testing::secondsNow;
using testing::sendingWallet;
using Reply = testing::TestServer::Reply;
using Received = testing::TestServer::Received;

// The quote's destination. Every quote in the fixture sends here, and the default getaccount reply
// names it so that it counts as an existing account.
const std::string recipient = Base58Check::encode(ByteString{0x41, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22,
                                                             0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22});
// A second address built from different bytes. Edits swap it in for the recipient to check that a
// node's substitution is caught.
const std::string stranger = Base58Check::encode(ByteString{0x41, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66,
                                                            0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66});
// The sentence the node client throws when a reply parses but is not a JSON object, as the "an
// array" and "a string" cases expect.
const std::string busy = "The Tron node is busy. Try again in a moment.";

// Throws on malformed JSON through value(), so a test fails loudly instead of comparing against an
// empty value.
JSONValue parsed(const std::string& text)
{
    return JSONValue::parse(text).value();
}

// Gives a member as text whether the node sent it as a string or as a number, such as "amount":
// 1500000 read as "1500000". Gives "" when the key is absent.
std::string member(const JSONValue& body, const char* key)
{
    const JSONValue* value = body.find(key);
    return value ? (value->string() ? *value->string() : *value->numberText()) : "";
}

// The transaction object a node returns for raw data it laid out.
JSONValue nodeTransaction(const ByteString& raw)
{
    // Wraps the raw bytes with an id computed from them, so id checks pass unless a case supplies
    // its own mismatched id. raw_data carries only an expiration, enough for the test that checks
    // raw_data is kept.
    return JSONValue(JSONValue::Object{
        {"visible", true},
        {"txID", fixtures::idOf(raw)},
        {"raw_data", JSONValue::Object{{"expiration", 1760000060000}}},
        {"raw_data_hex", Bytes::hex(raw)},
    });
}

// A Tron node on the loopback server under "/tron". It builds exactly the transfer it is asked
// for (through `editTransfer` first, so a test can make it build another one) and answers the
// fee estimate's reads from `replies`.
class TronQuotes : public testing::FakeSendNetwork {
protected:
    // Changes what the node is asked to build: owner, recipient, and amount or call parameter.
    struct Transfer {
        // For a token call this holds the contract address instead of the recipient, as buildToken
        // reads it from "contract_address".
        std::string owner;
        std::string to;
        // For TRX this is the amount in the smallest unit. For USDT it is the hex call parameter
        // without its selector.
        std::string amount;
    };
    using TransferEdit = std::function<void(Transfer&)>;

    // Constructs a fresh endpoint settings object rather than editing the live one, so only the
    // Tron base URL changes. It prices TRX at 0.25 USD, so every expected feeUSD is the TRX fee
    // times 0.25.
    TronQuotes()
    {
        EndpointSettings settings = Endpoints::settings();
        settings.tronGridBase = server.url("/tron");
        endpoints.reset();
        endpoints.emplace(std::move(settings));
        prices->replace({{"coingecko:tron", dec("0.25")}});
        // Installs the handlers last, after the endpoints and prices they serve are in place.
        serveDefaults();
    }

    // An honest node, an account with its free bandwidth untouched, and a recipient that exists.
    void serveDefaults()
    {
        {
            // The reply map and the edit are shared with server threads, so they are replaced
            // under the lock. Clearing the edit keeps one case's tampering out of the next.
            std::lock_guard lock(mutex);
            transferEdit = nullptr;
            // Defaults that make each fee part plain: 600 free bytes covers a TRX transfer, the
            // recipient exists so there is no activation, and the energy estimate succeeds with
            // 64285. The empty parameter list leaves every price at its default.
            replies = {
                {"/wallet/getchainparameters", {.body = R"({"chainParameter":[]})"}},
                {"/wallet/getaccountresource", {.body = R"({"freeNetLimit":600})"}},
                {"/wallet/getaccount", {.body = R"({"address":")" + recipient + R"("})"}},
                {"/wallet/triggerconstantcontract", {.body = R"({"energy_used":64285,"result":{"result":true}})"}},
            };
        }
        // Both build endpoints reply from the request itself rather than from a fixed body, so the
        // node's transaction always matches what the quote asked for unless a test edits it.
        server.handle("/tron/wallet/createtransaction", [this](const Received& r) { return buildNative(r); });
        server.handle("/tron/wallet/triggersmartcontract", [this](const Received& r) { return buildToken(r); });
        // Each read handler looks its reply up at request time, so answer() can change a reply
        // after the handlers are installed. at() throws for a path the map lacks.
        for (const char* path : {"/wallet/getchainparameters", "/wallet/getaccountresource", "/wallet/getaccount",
                                 "/wallet/triggerconstantcontract"})
            server.handle(std::string("/tron") + path, [this, path](const Received&) {
                std::lock_guard lock(mutex);
                return replies.at(path);
            });
    }

    // Keyed without the "/tron" prefix, matching the keys serveDefaults registers, for example
    // "/wallet/getaccount".
    void answer(const std::string& path, Reply reply)
    {
        std::lock_guard lock(mutex);
        replies[path] = std::move(reply);
    }

    // Installs an edit that runs on every later build request until serveDefaults clears it.
    void editTransfer(TransferEdit edit)
    {
        std::lock_guard lock(mutex);
        transferEdit = std::move(edit);
    }

    Prepared quote(const std::string& id, const std::string& amount)
    {
        return ChainSend::prepare(catalogueAsset(id), recipient, amount, sendingWallet, prices);
    }

    // The sentence of whatever the quote throws; "" when it returns.
    std::string failureOf(const std::string& id, const std::string& amount)
    {
        // Only std::exception is caught. Any other thrown type escapes and fails the test.
        try {
            quote(id, amount);
        } catch (const std::exception& error) {
            return error.what();
        }
        return "";
    }

    // Shared with ChainSend::prepare, so the price set in the constructor is the one every quote
    // converts with.
    std::shared_ptr<PriceTable> prices = std::make_shared<PriceTable>();
    // Each retry wait the client asked for, in order. Tests clear it before a case.
    std::vector<std::chrono::milliseconds> pauses;
    // Records the wait instead of sleeping, so retry tests run at once and can compare waits
    // against 1200ms. The stop token is ignored here.
    ChainSend::TronPauseOverride pause{
        [this](std::chrono::milliseconds wait, std::stop_token) { pauses.push_back(wait); }};

private:
    // Rebuilds the native transfer from the request's owner, to_address and amount. std::stoull
    // throws if an edit leaves the amount non-numeric.
    Reply buildNative(const Received& request)
    {
        Transfer transfer = asked(request, "to_address", "amount");
        const auto raw = fixtures::rawData(
            {fixtures::nativeTransfer(transfer.owner, transfer.to, std::stoull(transfer.amount))});
        return {.body = nodeTransaction(raw).dump()};
    }

    // Rebuilds the token call from the request: owner in field 1, contract in field 2, and in
    // field 4 the parameter with its hex selector put back in front. The transaction is nested
    // under "transaction", next to a successful "result", as the quote expects from this endpoint.
    Reply buildToken(const Received& request)
    {
        Transfer transfer = asked(request, "contract_address", "parameter");
        const ByteString parameter = concat({
            fixtures::bytesField(1, fixtures::hexBytes(TronTx::addressHex(transfer.owner))),
            fixtures::bytesField(2, fixtures::hexBytes(TronTx::addressHex(transfer.to))),
            fixtures::bytesField(4, fixtures::hexBytes("a9059cbb" + transfer.amount)),
        });
        const auto raw = fixtures::rawData({fixtures::tokenContract(parameter)});
        const JSONValue reply(JSONValue::Object{{"result", JSONValue::Object{{"result", true}}},
                                                {"transaction", nodeTransaction(raw)}});
        return {.body = reply.dump()};
    }

    // The request is parsed outside the lock. Only the edit, which a test may replace, is read
    // under it.
    Transfer asked(const Received& request, const char* to, const char* amount)
    {
        const JSONValue body = parsed(request.body);
        Transfer transfer{member(body, "owner_address"), member(body, to), member(body, amount)};
        std::lock_guard lock(mutex);
        if (transferEdit)
            transferEdit(transfer);
        return transfer;
    }

    std::mutex mutex;
    TransferEdit transferEdit;
    std::map<std::string, Reply> replies;
};

// --- Node client ---------------------------------------------------------------------------------

TEST_F(TronQuotes, NodeIsAskedAgainOnlyWhenItIsRateLimited)
{
    using namespace std::chrono_literals;
    // One case per sequence of node answers, with the failure sentence expected ("" for success),
    // how many requests reached the node, and how many pauses came between them.
    struct Case {
        const char* name;
        std::vector<Reply> replies; // the node's answers in turn; the last one repeats
        std::string failure;
        std::size_t attempts;
        std::size_t pauses;
    };
    // The reply that ends a case successfully. tronRequest must then return it parsed.
    const Reply object{.body = R"({"ok":true})"};
    // The client makes at most three attempts with two 1200ms pauses, and retries only status 429.
    // A 500 fails at once, and a 502 after one 429 fails on the second attempt. An "error" member
    // in the body replaces the generic status sentence. A body that is not an object fails without
    // any retry.
    const Case cases[] = {
        {"busy once", {{.status = 429}, object}, "", 2, 1},
        {"busy twice", {{.status = 429}, {.status = 429}, object}, "", 3, 2},
        {"busy every time", {{.status = 429}}, "The server answered 429.", 3, 2},
        {"busy every time, with a reason", {{.status = 429, .body = R"({"error":"slow down"})"}}, "slow down", 3, 2},
        {"a server fault", {{.status = 500}, object}, "The server answered 500.", 1, 0},
        {"busy, then a fault", {{.status = 429}, {.status = 502}, object}, "The server answered 502.", 2, 1},
        {"an array", {{.body = R"([{"ok":true}])"}, object}, busy, 1, 0},
        {"a string", {{.body = R"("ok")"}, object}, busy, 1, 0},
    };
    const JSONValue body(JSONValue::Object{{"address", recipient}, {"visible", true}});
    // The same fixture serves every case. The probe handler is replaced per case and the pauses
    // are cleared, so counts do not carry over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pauses.clear();
        auto served = std::make_shared<std::vector<std::string>>();
        server.handle("/tron/wallet/probe", [c, served](const Received& request) {
            served->push_back(request.body);
            // Answers with the n-th reply for the n-th request, repeating the last one once the
            // list runs out. For "busy once", request 1 takes index 0 (429) and request 2 takes
            // index 1 (the object).
            return c.replies[std::min(served->size(), c.replies.size()) - 1];
        });
        std::string failure;
        try {
            // The success check sits inside the try, so a case that throws skips it and is judged
            // only by the failure text.
            EXPECT_EQ(ChainSend::tronRequest(server.url("/tron"), "/wallet/probe", body), parsed(object.body));
        } catch (const std::exception& error) {
            failure = error.what();
        }
        EXPECT_EQ(failure, c.failure);
        ASSERT_EQ(served->size(), c.attempts);
        // A retry resends the identical body. Each attempt is compared with what was asked.
        for (const auto& sent : *served)
            EXPECT_EQ(parsed(sent), body);
        // c.pauses waits of 1200ms each. For "busy twice" that is two waits between three
        // attempts.
        EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(c.pauses, 1200ms));
    }
}

// The caller drops the request while it waits to ask again: the wait ends, nothing more is sent.
TEST_F(TronQuotes, ADroppedRequestStopsWaitingToAskAgain)
{
    // A wait as long as a hang, which only a stop can end.
    const ChainSend::TronPauseOverride untilStopped{
        [](std::chrono::milliseconds, std::stop_token stop) { waitUnlessStopped(testing::hangLimit, stop); }};
    // Fulfilled once the first 429 has been served, so the stop is requested only after the client
    // has entered its retry wait. Shared pointers keep the handler's state alive for as long as
    // the server may still call it.
    auto asked = std::make_shared<std::promise<void>>();
    auto served = std::make_shared<std::atomic<int>>(0);
    server.handle("/tron/wallet/probe", [asked, served](const Received&) {
        if (++*served == 1)
            asked->set_value();
        return Reply{.status = 429};
    });
    std::stop_source stop;
    // Runs on its own thread, because the retry wait blocks until stopped and the main thread must
    // be free to stop it.
    auto request = std::async(std::launch::async, [&]() -> std::string {
        try {
            ChainSend::tronRequest(server.url("/tron"), "/wallet/probe", parsed("{}"), stop.get_token());
        } catch (const std::exception& error) {
            return error.what();
        }
        return "";
    });
    asked->get_future().wait();
    stop.request_stop();
    // Cancellation surfaces as the exception sentence "Cancelled.". Exactly one request proves the
    // stopped wait was not followed by another attempt.
    EXPECT_EQ(request.get(), "Cancelled.");
    EXPECT_EQ(*served, 1);
}

// Looks up the first entry whose key matches exactly, letter case included. Entries that are
// empty, lack a key or have a non-string key are skipped. A value may be a number or numeric text.
// A missing or non-numeric value on the first matching entry gives the default, 1000 here, without
// looking further.
TEST(TronParameter, FirstEntryWithTheKeyDecides)
{
    const auto entries = [](const char* json) { return *parsed(json).array(); };
    struct Case {
        const char* entries;
        std::int64_t expected;
    };
    const Case cases[] = {
        {R"([{"key":"getTransactionFee","value":420}])", 420},
        {R"([{"key":"getTransactionFee","value":"420"}])", 420},
        {R"([{},{"value":7},{"key":5,"value":7},{"key":"getTransactionFee","value":420}])", 420},
        // An entry without a usable value gives the default, even before a good one.
        {R"([{"key":"getTransactionFee"},{"key":"getTransactionFee","value":420}])", 1000},
        {R"([{"key":"getTransactionFee","value":"lots"}])", 1000},
        {R"([{"key":"gettransactionfee","value":420}])", 1000},
        {R"([])", 1000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChainSend::tronParameter("getTransactionFee", 1000, entries(c.entries)), c.expected) << c.entries;
}

// --- Quotes --------------------------------------------------------------------------------------

TEST_F(TronQuotes, TRXSendCarriesTheNodesTransactionAndPassesTheSignersCheck)
{
    // Taken before the quote so the expiry can be bounded on both sides: about 50 seconds after
    // the quote, whenever within the call it was set.
    const auto before = Prepared::Clock::now();
    const Prepared prepared = quote("tron:trx", "1.5");

    const auto built = requestsTo("/tron/wallet/createtransaction");
    ASSERT_EQ(built.size(), 1u);
    // 1.5 TRX is sent as 1500000 of the smallest unit, with owner, recipient and visible=true.
    EXPECT_EQ(parsed(built[0].body), JSONValue(JSONValue::Object{
                                         {"owner_address", sendingWallet.tron},
                                         {"to_address", recipient},
                                         {"amount", 1500000},
                                         {"visible", true},
                                     }));
    // The node's whole reply is the transaction, kept for the broadcast as it came.
    EXPECT_EQ(prepared.sign.kind, ChainSign::Kind::tron);
    EXPECT_EQ(prepared.sign.to, recipient);
    EXPECT_EQ(prepared.sign.units, "1500000");
    // The signing request takes its id and raw hex straight from the kept transaction, so what is
    // signed and what is broadcast cannot drift apart.
    EXPECT_EQ(prepared.sign.tronID, member(*prepared.tronTx, "txID"));
    EXPECT_EQ(prepared.sign.tronRaw, member(*prepared.tronTx, "raw_data_hex"));
    EXPECT_NE(prepared.tronTx->find("raw_data"), nullptr);
    EXPECT_EQ(prepared.sign.evm, std::nullopt);
    EXPECT_EQ(prepared.relayToken, std::nullopt);
    EXPECT_EQ(prepared.feeText, "Free (your bandwidth covers it)");
    EXPECT_EQ(prepared.note, std::nullopt);
    EXPECT_EQ(prepared.feeUSD, dec("0"));
    ASSERT_TRUE(prepared.expires);
    EXPECT_GE(*prepared.expires, before + std::chrono::seconds(50));
    EXPECT_LE(*prepared.expires, Prepared::Clock::now() + std::chrono::seconds(50));

    const ChainPolicy::Own own(sendingWallet.evm, sendingWallet.tron, sendingWallet.solana, sendingWallet.bitcoin);
    // The quote must pass the same policy check the signer applies, against the wallet's own
    // addresses. The JSON round trip checks that the signing request survives serialisation
    // unchanged.
    EXPECT_EQ(ChainPolicy::check(prepared.sign, own, secondsNow()), std::nullopt);
    EXPECT_EQ(ChainSign::fromJSON(prepared.sign.toJSON()), prepared.sign);
}

TEST_F(TronQuotes, USDTSendCallsTheTokenContractAndPassesTheSignersCheck)
{
    const Prepared prepared = quote("tron:usdt", "25");

    // 25 USDT is 25000000 units. Dropping the first 8 hex characters, the function selector,
    // leaves the 128-character parameter, two 32-byte words.
    const std::string parameter = TronTx::transferData(recipient, UInt256(25000000)).substr(8);
    ASSERT_EQ(parameter.size(), 128u);
    const auto built = requestsTo("/tron/wallet/triggersmartcontract");
    ASSERT_EQ(built.size(), 1u);
    // The build call carries a fixed fee limit and no TRX value. The energy estimate below is sent
    // the same contract, selector and parameter, without those two.
    EXPECT_EQ(parsed(built[0].body), JSONValue(JSONValue::Object{
                                         {"owner_address", sendingWallet.tron},
                                         {"contract_address", TronTx::usdtContract},
                                         {"function_selector", "transfer(address,uint256)"},
                                         {"parameter", parameter},
                                         {"fee_limit", 60000000},
                                         {"call_value", 0},
                                         {"visible", true},
                                     }));
    const auto estimated = requestsTo("/tron/wallet/triggerconstantcontract");
    ASSERT_EQ(estimated.size(), 1u);
    EXPECT_EQ(parsed(estimated[0].body), JSONValue(JSONValue::Object{
                                             {"owner_address", sendingWallet.tron},
                                             {"contract_address", TronTx::usdtContract},
                                             {"function_selector", "transfer(address,uint256)"},
                                             {"parameter", parameter},
                                             {"visible", true},
                                         }));

    // The reply's "transaction" object alone is kept.
    ASSERT_TRUE(prepared.tronTx);
    EXPECT_EQ(prepared.tronTx->find("transaction"), nullptr);
    EXPECT_EQ(prepared.sign.kind, ChainSign::Kind::tron);
    EXPECT_EQ(prepared.sign.token, std::string(TronTx::usdtContract));
    EXPECT_EQ(prepared.sign.tronID, member(*prepared.tronTx, "txID"));
    // 64285 energy at the default 100 sun each is 6428500 sun, 6.4285 TRX. The text cuts it to two
    // decimals, "6.42", and 6.4285 × 0.25 gives 1.607125 USD.
    EXPECT_EQ(prepared.feeText, "about 6.42 TRX");
    EXPECT_EQ(prepared.note, "64285 energy, burned as TRX");
    EXPECT_EQ(prepared.feeUSD, dec("1.607125"));

    const ChainPolicy::Own own(sendingWallet.evm, sendingWallet.tron, sendingWallet.solana, sendingWallet.bitcoin);
    EXPECT_EQ(ChainPolicy::check(prepared.sign, own, secondsNow()), std::nullopt);
}

TEST_F(TronQuotes, TransactionTheNodeGotWrongIsRefused)
{
    // Each case sets up one way the node's reply goes wrong and expects the quote to throw a given
    // sentence.
    struct Case {
        const char* name;
        std::string id;
        std::function<void()> setUp;
        std::string failure;
    };
    const std::string notConfirmed = "The transaction isn't the one you confirmed.";
    // Returns a setup that makes the given build endpoint answer with a fixed body, replacing the
    // echoing handler.
    const auto node = [this](const char* path, std::string body) {
        return [this, path, body] { server.reply(std::string("/tron/wallet/") + path, {.body = body}); };
    };
    // The first three cases get a well-formed transaction for a different transfer and must be
    // caught by comparing it with the request. The rest send malformed or refused replies. A 400
    // with an "error" member surfaces that text.
    const Case cases[] = {
        {"TRX to someone else", "tron:trx", [&] { editTransfer([&](Transfer& t) { t.to = stranger; }); }, notConfirmed},
        {"TRX of another amount", "tron:trx", [&] { editTransfer([](Transfer& t) { t.amount = "15000000"; }); },
         notConfirmed},
        {"USDT to someone else", "tron:usdt",
         [&] {
             // Changes only the recipient inside the call parameter. 1500000 units is the same 1.5
             // USDT the quote asks for, so the recipient alone differs.
             editTransfer([&](Transfer& t) { t.amount = TronTx::transferData(stranger, UInt256(1500000)).substr(8); });
         },
         notConfirmed},
        {"TRX without an id", "tron:trx", node("createtransaction", R"({"Error":"account not found"})"),
         "The Tron node didn't build a transaction."},
        {"TRX with an id that is not its data's", "tron:trx",
         node("createtransaction", R"({"txID":")" + std::string(64, 'a') + R"(","raw_data_hex":"0a02ab12"})"),
         "The transaction doesn't match its id."},
        {"USDT without a transaction", "tron:usdt",
         node("triggersmartcontract", R"({"result":{"result":true},"txid":"ab"})"),
         "The Tron node couldn't build the transfer."},
        {"USDT whose transaction lacks its data", "tron:usdt",
         node("triggersmartcontract", R"({"transaction":{"txID":")" + std::string(64, 'a') + R"("}})"),
         "The Tron node didn't build a transaction."},
        {"node refuses", "tron:trx",
         [&] { server.reply("/tron/wallet/createtransaction", {.status = 400, .body = R"({"error":"No."})"}); },
         "No."},
    };
    // serveDefaults runs before each setup, so one case's replaced handler or edit never reaches
    // the next.
    for (const auto& c : cases) {
        serveDefaults();
        c.setUp();
        EXPECT_EQ(failureOf(c.id, "1.5"), c.failure) << c.name;
    }
    // Nothing that failed went on to estimate a fee.
    EXPECT_TRUE(requestsTo("/tron/wallet/getaccount").empty());
}

TEST_F(TronQuotes, AmountsTheTransferCannotCarryAreRefusedBeforeTheNodeIsAsked)
{
    // 9223372036854.775808 TRX is 9223372036854775808 units, one more than the largest signed
    // 64-bit value. 72 nines plus six decimals makes 78 digits, past the 256-bit range. Both are
    // refused before any request is sent.
    EXPECT_EQ(failureOf("tron:trx", "9223372036854.775808"), "Bad amount.");
    EXPECT_EQ(failureOf("tron:usdt", std::string(72, '9')), "Bad amount.");
    EXPECT_TRUE(server.requests().empty());
}

// --- Fee estimate --------------------------------------------------------------------------------

TEST_F(TronQuotes, FeeBurnsWhatTheAccountCannotPayFromItsOwn)
{
    // Each case overrides some read replies on top of the defaults and expects the fee text, the
    // note and the TRX fee, or no fee when the estimate gives up.
    struct Case {
        const char* name;
        std::string id;
        std::map<std::string, std::string> replies; // by path, over the fixture's own
        std::string feeText;
        std::optional<std::string> note;
        std::optional<Decimal> fee;
    };
    const std::string usdtNote = "64285 energy, burned as TRX";
    const std::string fallbackNote = "131000 energy, burned as TRX";
    const std::string activation = "Includes activating a new Tron address";
    const std::string free = "Free (your bandwidth covers it)";
    // A TRX transfer counts as 268 bytes at 1000 sun each by default, and the whole size is burned
    // when the bandwidth left falls short: 200 free bytes give 0.268 TRX. Free and staked
    // bandwidth add up: 100 + 168 covers 268. Free use above its limit counts as zero, and a
    // missing limit counts as 600. A new address adds 1.1 TRX by default, or 0.2 + 1.5 = 1.7 with
    // the node's prices.
    const Case cases[] = {
        {"TRX, bandwidth enough", "tron:trx", {}, free, std::nullopt, dec("0")},
        {"TRX, 200 bytes left", "tron:trx", {{"getaccountresource", R"({"freeNetLimit":600,"freeNetUsed":400})"}},
         "about 0.26 TRX", std::nullopt, dec("0.268")},
        {"TRX, free and staked together enough", "tron:trx",
         {{"getaccountresource", R"({"freeNetLimit":600,"freeNetUsed":500,"NetLimit":400,"NetUsed":232})"}}, free,
         std::nullopt, dec("0")},
        {"TRX, overdrawn free bandwidth counts as none", "tron:trx",
         {{"getaccountresource", R"({"freeNetLimit":600,"freeNetUsed":800,"NetLimit":268})"}}, free, std::nullopt,
         dec("0")},
        {"TRX, no free bandwidth given counts 600", "tron:trx", {{"getaccountresource", "{}"}}, free, std::nullopt,
         dec("0")},
        {"TRX, node's bandwidth price", "tron:trx",
         {{"getaccountresource", R"({"freeNetUsed":"600"})"},
          {"getchainparameters", R"({"chainParameter":[{"key":"getTransactionFee","value":2000}]})"}},
         "about 0.53 TRX", std::nullopt, dec("0.536")},
        {"TRX to a new address", "tron:trx", {{"getaccount", "{}"}}, "about 1.1 TRX", activation, dec("1.1")},
        {"TRX to a new address, node's prices", "tron:trx",
         {{"getaccount", R"({"balance":0})"},
          {"getchainparameters", R"({"chainParameter":[{"key":"getCreateAccountFee","value":200000},)"
                                 R"({"key":"getCreateNewAccountFeeInSystemContract","value":"1500000"}]})"}},
         "about 1.7 TRX", activation, dec("1.7")},
        {"USDT, estimated energy burned", "tron:usdt", {}, "about 6.42 TRX", usdtNote, dec("6.4285")},
        {"USDT, node's energy price", "tron:usdt",
         {{"getchainparameters", R"({"chainParameter":[{"key":"getEnergyFee","value":210}]})"}}, "about 13.49 TRX",
         usdtNote, dec("13.49985")},
        {"USDT, energy estimate fails", "tron:usdt", {{"triggerconstantcontract", "!500"}}, "about 13.1 TRX",
         fallbackNote, dec("13.1")},
        {"USDT, energy estimate did not run", "tron:usdt",
         {{"triggerconstantcontract", R"({"energy_used":64285,"result":{"result":false}})"}}, "about 13.1 TRX",
         fallbackNote, dec("13.1")},
        {"USDT, energy estimate of nothing", "tron:usdt",
         {{"triggerconstantcontract", R"({"energy_used":0,"result":{"result":true}})"}}, "about 13.1 TRX",
         fallbackNote, dec("13.1")},
        {"USDT, energy partly staked", "tron:usdt", {{"getaccountresource", R"({"EnergyLimit":64000})"}},
         "about 0.02 TRX", usdtNote, dec("0.0285")},
        {"USDT, a fee below a hundredth", "tron:usdt", {{"getaccountresource", R"({"EnergyLimit":64280})"}},
         "about 0 TRX", usdtNote, dec("0.0005")},
        {"USDT, everything staked", "tron:usdt",
         {{"getaccountresource", R"({"EnergyLimit":70000,"EnergyUsed":5715,"NetLimit":345,"freeNetLimit":0})"}}, free,
         usdtNote, dec("0")},
        {"USDT, bandwidth short too", "tron:usdt", {{"getaccountresource", R"({"freeNetLimit":344})"}},
         "about 6.77 TRX", usdtNote, dec("6.7735")},
        {"USDT to a new address adds no activation", "tron:usdt", {{"getaccount", "{}"}}, "about 6.42 TRX", usdtNote,
         dec("6.4285")},
        // Whatever ends the estimate, the send can still be reviewed.
        {"recipient read fails", "tron:trx", {{"getaccount", "!500"}}, "a little TRX", std::nullopt, std::nullopt},
        {"parameter read fails", "tron:usdt", {{"getchainparameters", "!500"}}, "a little TRX", std::nullopt,
         std::nullopt},
        {"resource read is no object", "tron:trx", {{"getaccountresource", "[]"}}, "a little TRX", std::nullopt,
         std::nullopt},
        {"energy price overflows", "tron:usdt",
         {{"getchainparameters", R"({"chainParameter":[{"key":"getEnergyFee","value":9223372036854775807}]})"}},
         "a little TRX", std::nullopt, std::nullopt},
        {"bandwidth overflows", "tron:trx",
         {{"getaccountresource", R"({"freeNetLimit":9223372036854775807,"NetLimit":9223372036854775807})"}},
         "a little TRX", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serveDefaults();
        for (const auto& [path, body] : c.replies)
            answer("/wallet/" + path, body == "!500" ? Reply{.status = 500} : Reply{.body = body});
        const Prepared prepared = quote(c.id, "1.5");
        EXPECT_EQ(prepared.feeText, c.feeText);
        EXPECT_EQ(prepared.note, c.note);
        // With a known fee, the USD value is the fee times the 0.25 price set in the constructor,
        // for example 0.268 × 0.25 = 0.067.
        EXPECT_EQ(prepared.feeUSD, c.fee ? std::optional(*c.fee * dec("0.25")) : std::nullopt);
        if (c.fee) {
            // Calls the fee function directly with the same inputs the quote used, "1500000" units
            // either way, and expects the same TRX amount.
            EXPECT_EQ(ChainSend::tronFee(sendingWallet.tron, recipient, c.id == "tron:usdt", "1500000").trx, *c.fee);
        }
    }
}

// One read of the estimate fails while another is still going on: that one is cancelled, whether
// it waits to ask a busy node again or waits for a node that says nothing, and the quote goes on
// with "a little TRX" without waiting for it.
TEST_F(TronQuotes, OneFailedFeeReadCancelsTheOthers)
{
    // Held for this test so a retry wait ends only on a stop. The busy case thus hangs until the
    // quote cancels it.
    const ChainSend::TronPauseOverride untilStopped{
        [](std::chrono::milliseconds, std::stop_token stop) { waitUnlessStopped(testing::hangLimit, stop); }};
    const struct {
        const char* name;
        // Status 0 makes the handler block until released and then answer 200, standing in for a
        // node that does not reply.
        int status; // of the recipient read, which a silent node never answers (0)
    } cases[] = {
        {"busy node", 429},
        {"silent node", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serveDefaults();
        auto reach = std::make_shared<std::promise<void>>();
        std::shared_future<void> reached = reach->get_future().share();
        auto served = std::make_shared<std::atomic<int>>(0);
        auto answered = std::make_shared<std::atomic<bool>>(false);
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        // Counts requests and signals the first one. It records whether it ever answered, so the
        // test can tell the quote returned before a blocked reply went out.
        server.handle("/tron/wallet/getaccount", [reach, served, answered, released, status = c.status](const Received&) {
            if (++*served == 1)
                reach->set_value();
            if (status == 0)
                released.wait_for(testing::hangLimit);
            *answered = true;
            return Reply{.status = status == 0 ? 200 : status, .body = "{}"};
        });
        // The parameter read fails only once the recipient read is under way.
        server.handle("/tron/wallet/getchainparameters", [reached](const Received&) {
            // Waits until the recipient read has reached the server before failing, so the failure
            // always lands while that read is still in progress.
            reached.wait_for(testing::hangLimit);
            return Reply{.status = 500};
        });

        const Prepared prepared = quote("tron:trx", "1.5");
        EXPECT_EQ(prepared.feeText, "a little TRX");
        // One request only: the busy read was cancelled during its pause instead of retrying.
        EXPECT_EQ(*served, 1);
        if (c.status == 0) {
            EXPECT_FALSE(*answered); // the quote did not wait for the silent node
        }
        // Set after the checks to unblock the silent handler's server thread, so the next case and
        // teardown do not wait out the hang limit.
        release.set_value();
    }
}

} // namespace
} // namespace tarvel
