/*
 * Tests the readers that turn explorer and node replies into TokenTx history lines, and the date
 * parser they share. Each test points the endpoints at loopback TestServers and serves fixture
 * files or inline JSON. It then compares the returned lines with expected ones and checks the
 * request targets or RPC parameters the server recorded. HistoryTest gives all the HTTP explorers
 * one server. SolanaHistoryTest has two nodes and swaps the node list between calls, so the order
 * of fallback can be seen in what each node received.
 */
#include "TARVEL/Chain/Reads/History.hpp"

#include "TARVEL/Chain/Send/ChainSend.hpp"
#include "TARVEL/Chain/Net/EndpointSettings.hpp"
#include "TARVEL/Chain/Net/HTTP.hpp"
#include "TarvelKit/Solana/SolanaTx.hpp"
#include "support/JSONPrinting.hpp"
#include "support/TestServer.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace tarvel {
namespace {

using namespace std::chrono;
using testing::ScopedTrust;
using testing::TestServer;
using Date = system_clock::time_point;

// Reads a file under TARVEL_TEST_DATA/history. A file that cannot be opened gives no characters,
// so it fails here with its name instead of later as an empty reply.
std::string fixture(const std::string& name)
{
    std::ifstream file(std::string(TARVEL_TEST_DATA) + "/history/" + name);
    std::stringstream text;
    text << file.rdbuf();
    if (text.str().empty())
        throw std::runtime_error("missing fixture " + name);
    return text.str();
}

// Linear search of the catalogue by id; an unknown id throws, so a mistyped asset fails the test
// instead of reading an unrelated chain.
const Asset& asset(std::string_view id)
{
    for (const auto& row : Asset::catalogue())
        if (row.id == id)
            return row;
    throw std::runtime_error("no asset " + std::string(id));
}

// The parsed optional is dereferenced directly, so only literal decimals known to parse belong
// here.
Decimal amount(const char* text) { return *Decimal::parse(text); }
// Date() is the clock's epoch, 1970, which the expectations use for missing or unreadable times.
Date atSeconds(std::int64_t seconds) { return Date(std::chrono::seconds(seconds)); }
Date atMilliseconds(std::int64_t milliseconds) { return Date(std::chrono::milliseconds(milliseconds)); }
// Midnight of the given day plus a time of day, e.g. on(2024y / May / 1, 12h + 30min) is 12:30 on
// that date in system_clock time.
Date on(year_month_day day, system_clock::duration time = {}) { return sys_days(day) + time; }

// Fields are passed in TokenTx's declaration order. A nullopt counterparty and an empty-string
// counterparty are different values, and the readers produce each in different cases.
TokenTx line(std::string id, Date date, const char* value, std::optional<std::string> counterparty, std::string hash,
             std::optional<std::string> url, bool failed = false, std::optional<std::string> note = std::nullopt)
{
    return {std::move(id), date, amount(value), std::move(counterparty), std::move(hash), std::move(url),
            failed, std::move(note)};
}

// Every reader's endpoints on one loopback server; explorer links keep their built-in bases.
EndpointSettings settingsOn(const TestServer& server)
{
    // Only the reader endpoints are replaced, which is why expected URLs still name etherscan,
    // basescan, tronscan and solscan.
    auto settings = EndpointSettings::builtIn();
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    // Blockscout hosts are bare host:port without a scheme, unlike the other bases, which come
    // from server.url.
    settings.blockscoutHosts = {{ChainID::eth, host}, {ChainID::base, host}, {ChainID::arb, host}};
    settings.tronGridBase = server.url("");
    settings.bitcoinExplorerBase = server.url("");
    settings.solanaRPCURLs = {server.url("/rpc")};
    return settings;
}

// Members are built in declaration order, so server must come before endpoints, whose initializer
// reads the server's port.
class HistoryTest : public ::testing::Test {
protected:
    TestServer server;
    ScopedTrust trust;
    Endpoints::TestOverride endpoints{settingsOn(server)};
};

const std::string evmWallet = "0xabcdef0000000000000000000000000000000001";
const std::string evmOther = "0x2222222222222222222222222222222222222222";
const std::string longHash = "0x" + std::string(78, 'c'); // the reply's 100 characters, cut to 80

TEST_F(HistoryTest, BlockscoutTokenTransfers)
{
    // The token reader asks for ERC-20 transfers of the catalogue contract; the expected query
    // below pins that filter.
    const std::string path = "/api/v2/addresses/" + evmWallet + "/token-transfers";
    server.reply(path, {.body = fixture("blockscout-token-transfers.json")});
    const auto lines = fetchEVMHistory(asset("eth:usdc"), evmWallet);

    const std::vector<TokenTx> expected = {
        // Catalogue decimals (6), not the reply's 18; the id carries the log index.
        line("0xt13", on(2024y / May / 1, 12h + 30min + 250ms), "1.5", "0xaaaa000000000000000000000000000000000002",
             "0xt1", "https://etherscan.io/tx/0xt1"),
        // Sent from the wallet written in mixed case: negative, the recipient as counterparty.
        line("0xt2", on(2024y / May / 1, 12h), "-2", evmOther, "0xt2", "https://etherscan.io/tx/0xt2"),
        line(longHash + "0", Date(), "0.25", evmOther, longHash, "https://etherscan.io/tx/" + longHash),
        line("0xt4", Date(), "0.000001", "", "0xt4", "https://etherscan.io/tx/0xt4"),
    };
    EXPECT_EQ(lines, expected);
    // Exactly one request: the reader does not follow further pages.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target,
              path + "?type=ERC-20&token=0xA0b86991c6218b36c1d19D4a2e9Eb0cE3606eB48");
}

TEST_F(HistoryTest, BlockscoutNativeTransactionsWithFailures)
{
    server.reply("/api/v2/addresses/" + evmWallet + "/transactions", {.body = fixture("blockscout-transactions.json")});
    // The base chain's asset picks basescan links for every line.
    const auto lines = fetchEVMHistory(asset("base:eth"), evmWallet);

    // Builds the expected explorer link from a hash.
    const auto url = [](const std::string& hash) { return "https://basescan.org/tx/" + hash; };
    const std::vector<TokenTx> expected = {
        line("0xn1", on(2024y / May / 2, 8h), "1", evmOther, "0xn1", url("0xn1")),
        // A received item of zero value gives no line; a sent one is a contract call costing its fee.
        line("0xn3", on(2024y / May / 2, 9h), "-0.00005", evmOther, "0xn3", url("0xn3"), false, "Contract call"),
        // A failed send moved no coin: only the fee left the wallet.
        line("0xn4", on(2024y / May / 2, 10h), "-0.0001", evmOther, "0xn4", url("0xn4"), true),
        // A failed receipt brought nothing.
        line("0xn5", on(2024y / May / 2, 11h), "0", evmOther, "0xn5", url("0xn5"), true),
        line("0xn6", on(2024y / May / 2, 12h), "-0.25001", evmOther, "0xn6", url("0xn6")),
        // Value, fee, recipient and time all missing.
        line("0xn8", Date(), "0", "", "0xn8", url("0xn8"), false, "Contract call"),
    };
    EXPECT_EQ(lines, expected);
}

// 150 received items are served, each 1 from 0x9, to show the reader's cap.
TEST_F(HistoryTest, BlockscoutReadsOnlyTheFirstHundredItems)
{
    std::string items;
    for (int i = 0; i < 150; ++i)
        items += std::string(i ? "," : "") + R"({"hash":"0x)" + std::to_string(i) + R"(","value":"1","from":{"hash":"0x9"}})";
    server.reply("/api/v2/addresses/" + evmWallet + "/transactions", {.body = R"({"items":[)" + items + "]}"});
    const auto lines = fetchEVMHistory(asset("arb:eth"), evmWallet);
    // Items beyond the hundredth are dropped, keeping reply order, so the last line is item 99.
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_EQ(lines.back().hash, "0x99");
}

TEST_F(HistoryTest, BlockscoutServesOnlyItsChains)
{
    // A chain with no Blockscout host is refused before any request is made.
    EXPECT_THROW(fetchEVMHistory(asset("bsc:bnb"), evmWallet), ChainSend::Problem);
    EXPECT_TRUE(server.requests().empty());
}

const std::string tronWallet = "TWalletOwner1111111111111111111111";
const std::string tronOther = "TOtherParty22222222222222222222222";

// Tron links use this explorer page whatever the reply says.
std::string tronURL(const std::string& id) { return "https://tronscan.org/#/transaction/" + id; }

TEST_F(HistoryTest, TronTokenTransfers)
{
    // Token reads go to the trc20 listing, filtered by the catalogue contract, with a limit of 50.
    const std::string path = "/v1/accounts/" + tronWallet + "/transactions/trc20";
    server.reply(path, {.body = fixture("trongrid-trc20.json")});
    const auto lines = fetchTronHistory(asset("tron:usdt"), tronWallet);

    const std::string longId(80, 'f');
    const std::vector<TokenTx> expected = {
        line("tr1", atMilliseconds(1714566600000), "12.5", tronOther, "tr1", tronURL("tr1")),
        // Sent with no recipient in the reply: an empty counterparty.
        line("tr2", atMilliseconds(1714566700000), "-3", "", "tr2", tronURL("tr2")),
        // Letter case counts: the lower-cased wallet address is someone else.
        line("tr3", atMilliseconds(1714566800000), "1", "twalletowner1111111111111111111111", "tr3", tronURL("tr3")),
        // A value that is not whole base units reads as zero; a time given as text as 1970.
        line("tr4", Date(), "0", tronOther, "tr4", tronURL("tr4")),
        line(longId, Date(), "0.000001", tronOther, longId, tronURL(longId)),
    };
    EXPECT_EQ(lines, expected);
    // at(0) throws if no request was recorded, instead of indexing an empty list.
    EXPECT_EQ(server.requests().at(0).target,
              path + "?limit=50&contract_address=TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t");
}

TEST_F(HistoryTest, TronAccountTransactions)
{
    const std::string path = "/v1/accounts/" + tronWallet + "/transactions";
    server.reply(path, {.body = fixture("trongrid-transactions.json")});
    // The native TRX asset switches the reader to the account's transaction listing.
    const auto lines = fetchTronHistory(asset("tron:trx"), tronWallet);

    // Contract calls, empty contract lists and items without a transfer value are left out.
    const std::vector<TokenTx> expected = {
        line("tx1", atMilliseconds(1714566600000), "2", tronOther, "tx1", tronURL("tx1")),
        line("tx2", atMilliseconds(1714566500000), "-1.5", tronWallet, "tx2", tronURL("tx2")),
        line("tx5", atMilliseconds(1714566200000), "0", tronOther, "tx5", tronURL("tx5")),
        line("tx8", Date(), "-7", "", "tx8", tronURL("tx8")),
    };
    EXPECT_EQ(lines, expected);
    // Native reads ask only for confirmed transactions and for addresses in their visible form.
    EXPECT_EQ(server.requests().at(0).target, path + "?limit=50&only_confirmed=true&visible=true");
}

const std::string bitcoinWallet = "bc1qwalletowner0000000000000000000000000";

TEST_F(HistoryTest, BitcoinTransactions)
{
    server.reply("/api/address/" + bitcoinWallet + "/txs", {.body = fixture("bitcoin-txs.json")});
    // before and after bracket the read, so the reading-time dates of unconfirmed lines can be
    // checked.
    const auto before = system_clock::now();
    auto lines = fetchBitcoinHistory(bitcoinWallet);
    const auto after = system_clock::now();

    // Unconfirmed transactions are dated at the moment of reading.
    for (auto& line : lines)
        if (line.note) {
            EXPECT_TRUE(line.date >= before && line.date <= after) << line.id;
            line.date = Date();
        }
    // The explorer's pages share its base with its API.
    const auto url = [&](const std::string& id) { return server.url("/tx/" + id); };
    const std::string longId(80, 'e');
    const std::vector<TokenTx> expected = {
        // 0.001 BTC paid with 0.0001 BTC of fee from one 0.01 BTC coin, the change coming back.
        line("b1", atSeconds(1714566600), "-0.0011", std::nullopt, "b1", url("b1")),
        line("b2", Date(), "0.0005", std::nullopt, "b2", url("b2"), false, "Unconfirmed"),
        line("b3", Date(), "0.00007", std::nullopt, "b3", url("b3"), false, "Unconfirmed"),
        // Nothing of the wallet's moved: still a line.
        line("b4", atSeconds(1714560000), "0", std::nullopt, "b4", url("b4")),
        line(longId, atSeconds(1714550000), "0.000003", std::nullopt, longId, url(longId)),
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(HistoryTest, BitcoinTurnsAtMostFiftyTransactionsIntoLines)
{
    std::string items;
    for (int i = 0; i < 70; ++i)
        items += std::string(i ? "," : "") + R"({"txid":"t)" + std::to_string(i) + R"("})";
    server.reply("/api/address/" + bitcoinWallet + "/txs", {.body = "[" + items + "]"});
    const auto lines = fetchBitcoinHistory(bitcoinWallet);
    // Only the first 50 become lines, still in reply order, so the last is t49. A bare txid is
    // enough for a line.
    ASSERT_EQ(lines.size(), 50u);
    EXPECT_EQ(lines.back().id, "t49");
}

// A reply that is not the expected shape gives no lines at all, not an error. This includes a
// reply where a single element of an otherwise good list is the wrong type.
TEST_F(HistoryTest, RepliesOfAnotherShapeGiveAnEmptyHistory)
{
    struct Case {
        const char* body;
        std::function<std::vector<TokenTx>()> read;
        std::string path;
    };
    const std::string blockscout = "/api/v2/addresses/" + evmWallet + "/transactions";
    const std::string tron = "/v1/accounts/" + tronWallet + "/transactions";
    const std::string bitcoin = "/api/address/" + bitcoinWallet + "/txs";
    // Each reader call is wrapped so the table can pair it with the path it reads.
    const auto evm = [] { return fetchEVMHistory(asset("eth:eth"), evmWallet); };
    const auto trx = [] { return fetchTronHistory(asset("tron:trx"), tronWallet); };
    const auto btc = [] { return fetchBitcoinHistory(bitcoinWallet); };
    // Blockscout: no items, items not a list, a non-object element, a bare list. Tron: null data,
    // a non-object element, a bare string. Bitcoin: an object instead of a list, a null element.
    const Case cases[] = {
        {"{}", evm, blockscout},
        {R"({"items":{"hash":"0x1"}})", evm, blockscout},
        {R"({"items":[{"hash":"0x1","value":"1"},2]})", evm, blockscout},
        {R"([{"hash":"0x1","value":"1"}])", evm, blockscout},
        {R"({"data":null})", trx, tron},
        {R"({"data":[{"txID":"a"},"b"]})", trx, tron},
        {R"("data")", trx, tron},
        {R"({"txs":[]})", btc, bitcoin},
        {R"([{"txid":"a"},null])", btc, bitcoin},
    };
    for (const auto& c : cases) {
        server.reply(c.path, {.body = c.body});
        EXPECT_TRUE(c.read().empty()) << c.body;
    }
}

TEST_F(HistoryTest, HTTPFailuresReachTheCaller)
{
    // All three readers get the same 502 reply with a JSON error body. The Tron one is the token
    // path, since tron:usdt is read below.
    for (const std::string& path : {"/api/v2/addresses/" + evmWallet + "/transactions",
                                   "/v1/accounts/" + tronWallet + "/transactions/trc20",
                                   "/api/address/" + bitcoinWallet + "/txs"})
        server.reply(path, {.status = 502, .body = R"({"error":"Explorer is down."})"});
    // Each read must throw HTTP::Problem carrying the body's error message.
    const std::function<void()> reads[] = {
        [] { fetchEVMHistory(asset("eth:eth"), evmWallet); },
        [] { fetchTronHistory(asset("tron:usdt"), tronWallet); },
        [] { fetchBitcoinHistory(bitcoinWallet); },
    };
    for (const auto& read : reads) {
        try {
            read();
            // Reached only when the read returned normally. Any exception of another type escapes
            // the loop and fails the test.
            ADD_FAILURE() << "no error";
        } catch (const HTTP::Problem& problem) {
            EXPECT_EQ(std::string(problem.what()), "Explorer is down.");
        }
    }
}

// Solana: two loopback nodes answering getSignaturesForAddress and getTransaction from a fixture
// ({"signatures": [...], "transactions": {signature: result}}). A signature missing from the
// fixture is one no node returns.
class SolanaHistoryTest : public ::testing::Test {
protected:
    // Two nodes, so tests can show the reader moving from one to the next.
    TestServer first;
    TestServer second;
    ScopedTrust trust;
    // Held in an optional so useNodes can replace the override after the servers exist.
    std::optional<Endpoints::TestOverride> endpoints;

    // The previous override is reset before the new one is emplaced, so the old one is destroyed
    // before its replacement is built and two never exist at once.
    void useNodes(std::vector<std::string> nodes)
    {
        auto settings = EndpointSettings::builtIn();
        settings.solanaRPCURLs = std::move(nodes);
        endpoints.reset();
        endpoints.emplace(settings);
    }

    // Answers one JSON-RPC call. getSignaturesForAddress returns the fixture's signature list. Any
    // other method whose first parameter is a string returns transactions[that string]. Anything
    // else, and a signature not in the fixture, returns error -32004. The fixture must contain a
    // transactions object, since it is dereferenced without a check.
    static TestServer::Reply answer(const JSONValue& fixture, const TestServer::Received& request)
    {
        const auto call = JSONValue::parse(request.body);
        const JSONValue* method = call ? call->find("method") : nullptr;
        const JSONValue* params = call ? call->find("params") : nullptr;
        const JSONValue* result = nullptr;
        if (method && *method == JSONValue("getSignaturesForAddress"))
            result = fixture.find("signatures");
        else if (method && params && params->array() && !params->array()->empty())
            if (const std::string* signature = params->array()->front().string())
                result = fixture.find("transactions")->find(*signature);
        if (!result)
            return {.body = R"({"jsonrpc":"2.0","id":1,"error":{"code":-32004,"message":"Transaction not found."}})"};
        // The reply always carries id 1, whatever id the request used.
        return {.body = JSONValue(JSONValue::Object{{"jsonrpc", "2.0"}, {"id", 1}, {"result", *result}}).dump()};
    }

    // The first node fails every call; the second answers from the fixture.
    JSONValue serve(const std::string& name)
    {
        // The parsed fixture is captured by value in the handler, so it stays alive after serve
        // returns. The caller also gets a copy to read fields such as owner.
        auto fixtureValue = *JSONValue::parse(fixture(name));
        first.reply("/rpc", {.status = 503});
        second.handle("/rpc", [fixtureValue](const TestServer::Received& request) { return answer(fixtureValue, request); });
        useNodes({first.url("/rpc"), second.url("/rpc")});
        return fixtureValue;
    }

    // Returns the params of every recorded call to the named method, in arrival order. Bodies that
    // do not parse are skipped, and each parsed body is assumed to have a method key.
    std::vector<JSONValue> callsTo(const TestServer& server, const std::string& method) const
    {
        std::vector<JSONValue> calls;
        for (const auto& request : server.requests())
            if (auto call = JSONValue::parse(request.body); call && *call->find("method") == JSONValue(method))
                calls.push_back(*call->find("params"));
        return calls;
    }
};

std::string solanaURL(const std::string& signature) { return "https://solscan.io/tx/" + signature; }

TEST_F(SolanaHistoryTest, SOLChangesNewestFirst)
{
    const auto fixtureValue = serve("solana-sol.json");
    const std::string owner = *fixtureValue.find("owner")->string();
    // The listing and transaction reads are made for the fixture's owner, the wallet whose balance
    // changes are summed.
    const auto lines = fetchSolanaHistory(asset("sol:sol"), owner);

    const std::string longSignature(100, 'L');
    // Lines are ordered newest block time first.
    const std::vector<TokenTx> expected = {
        // Failed: only the fee left; shown even when nothing moved.
        line("sigB", atSeconds(1714570000), "-0.000005", std::nullopt, "sigB", solanaURL("sigB"), true),
        line("sigF", atSeconds(1714568000), "0", std::nullopt, "sigF", solanaURL("sigF"), true),
        // Equal dates keep the order of the signature list.
        line("sigA", atSeconds(1714566600), "1.5", std::nullopt, "sigA", solanaURL("sigA")),
        line("sigI", atSeconds(1714566600), "2", std::nullopt, "sigI", solanaURL("sigI")),
        line(longSignature, atSeconds(1714565000), "0.000001", std::nullopt, longSignature, solanaURL(longSignature)),
        // No block time: 1970, after every other line.
        line("sigE", Date(), "-1.000005", std::nullopt, "sigE", solanaURL("sigE")),
    };
    // Left out: sigC (wallet not among the keys), sigD (no node returns it), sigG (nothing
    // moved), sigH (no meta) and the entry without a signature.
    EXPECT_EQ(lines, expected);

    // One listing call, to the owner itself for SOL, with a limit of 25.
    const auto listings = callsTo(second, "getSignaturesForAddress");
    ASSERT_EQ(listings.size(), 1u);
    EXPECT_EQ(listings[0], *JSONValue::parse(R"([")" + owner + R"(",{"limit":25}])"));
    const auto reads = callsTo(second, "getTransaction");
    // Ten reads: every listed signature is fetched, including sigD, which no node returns. The
    // entry without a signature is not fetched.
    EXPECT_EQ(reads.size(), 10u);
    // Transactions are requested in parsed form and with version 0 allowed.
    EXPECT_EQ(reads.at(0).array()->at(1), *JSONValue::parse(R"({"encoding":"jsonParsed","maxSupportedTransactionVersion":0})"));
    EXPECT_EQ(callsTo(first, "getTransaction").size(), 10u); // every read tried the first node first
}

TEST_F(SolanaHistoryTest, TokenChangesOfTheWalletsMint)
{
    const auto fixtureValue = serve("solana-token.json");
    const std::string owner = *fixtureValue.find("owner")->string();
    // A reference into the catalogue, whose contract supplies the mint for the expected listing
    // address.
    const auto& usdc = asset("sol:usdc");
    const auto lines = fetchSolanaHistory(usdc, owner);

    const std::vector<TokenTx> expected = {
        // Other mints and other owners do not count.
        line("tok1", atSeconds(1714566600), "1.5", std::nullopt, "tok1", solanaURL("tok1")),
        // Two token accounts of the wallet summed; an entry without an owner does not count.
        line("tok2", atSeconds(1714566500), "-3.5", std::nullopt, "tok2", solanaURL("tok2")),
        // No balance of the wallet's: left out unless the transaction failed (tok3).
        line("tok4", atSeconds(1714566300), "0", std::nullopt, "tok4", solanaURL("tok4"), true),
        // A balance entry without an amount counts as zero.
        line("tok5", atSeconds(1714566200), "4", std::nullopt, "tok5", solanaURL("tok5")),
    };
    EXPECT_EQ(lines, expected);
    // The signatures listed are those of the wallet's token account for the mint.
    const auto listings = callsTo(second, "getSignaturesForAddress");
    ASSERT_EQ(listings.size(), 1u);
    // The listed address is the associated token account derived from the owner and the catalogue
    // mint, not the owner.
    EXPECT_EQ(listings[0].array()->at(0), JSONValue(SolanaTx::associatedTokenAccount(owner, *usdc.contract)));
}

TEST_F(SolanaHistoryTest, AnAddressWithoutATokenAccountListsItself)
{
    // Every call, listing or read, gets an empty result list.
    second.reply("/rpc", {.body = R"({"result":[]})"});
    useNodes({second.url("/rpc")});
    // No token account can be derived from this text, so the reader lists the text itself and
    // finds nothing.
    EXPECT_TRUE(fetchSolanaHistory(asset("sol:usdt"), "not-an-address").empty());
    const auto listings = callsTo(second, "getSignaturesForAddress");
    ASSERT_EQ(listings.size(), 1u);
    EXPECT_EQ(listings[0].array()->at(0), JSONValue("not-an-address"));
}

TEST_F(SolanaHistoryTest, ReadsOnlyTheFirstTwentyFiveTransactions)
{
    // 30 entries with block times falling by one second each, so the listed order is also newest
    // first.
    std::string entries;
    for (int i = 0; i < 30; ++i)
        entries += std::string(i ? "," : "") + R"({"signature":"s)" + std::to_string(i) + R"(","blockTime":)" +
                   std::to_string(1714566600 - i) + "}";
    second.handle("/rpc", [&](const TestServer::Received& request) -> TestServer::Reply {
        if (request.body.find("getSignaturesForAddress") != std::string::npos)
            return {.body = R"({"result":[)" + entries + "]}"};
        // Every read shows wallet W's balance going from 1 to 2, so each transaction yields a
        // line.
        return {.body = R"({"result":{"meta":{"preBalances":[1],"postBalances":[2]},)"
                        R"("transaction":{"message":{"accountKeys":[{"pubkey":"W"}]}}}})"};
    });
    useNodes({second.url("/rpc")});
    const auto lines = fetchSolanaHistory(asset("sol:sol"), "W");
    // Only the first 25 listed signatures are read, so the lines run from s0 to s24 and no read is
    // made for the rest.
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines.front().id, "s0");
    EXPECT_EQ(lines.back().id, "s24");
    EXPECT_EQ(callsTo(second, "getTransaction").size(), 25u);
}

TEST_F(SolanaHistoryTest, ListingFailsOnlyWhenEveryNodeFails)
{
    // The first node fails with an HTTP status and the second with a JSON-RPC error. The caller
    // sees the error of the last node tried.
    first.reply("/rpc", {.status = 503, .body = R"({"error":"First node is down."})"});
    second.reply("/rpc", {.body = R"({"error":{"code":-32005,"message":"Second node is behind."}})"});
    useNodes({first.url("/rpc"), second.url("/rpc")});
    try {
        fetchSolanaHistory(asset("sol:sol"), "W");
        ADD_FAILURE() << "no error";
    } catch (const HTTP::Problem& problem) {
        EXPECT_EQ(std::string(problem.what()), "Second node is behind.");
    }

    // With no nodes at all, the error is of the badJSON kind.
    useNodes({});
    try {
        fetchSolanaHistory(asset("sol:sol"), "W");
        ADD_FAILURE() << "no error";
    } catch (const HTTP::Problem& problem) {
        EXPECT_EQ(problem.kind(), HTTP::Problem::Case::badJSON);
    }
}

TEST_F(SolanaHistoryTest, AnUnusableFirstAnswerEndsTheSearch)
{
    // The first node answers with something that is not a list: an empty history, the second
    // node never asked.
    first.reply("/rpc", {.body = R"({"result":null})"});
    // This reply would give a line if the second node were asked.
    second.reply("/rpc", {.body = R"({"result":[{"signature":"x"}]})"});
    useNodes({first.url("/rpc"), second.url("/rpc")});
    // A successful answer of the wrong shape is taken as final, so the reader does not fall back.
    EXPECT_TRUE(fetchSolanaHistory(asset("sol:sol"), "W").empty());
    EXPECT_TRUE(second.requests().empty());
}

TEST(History, OnlyTheOwnChainAndBNBChainHaveNone)
{
    // Every chain reports history except the own chain and BNB Chain.
    for (auto chain : Chains::allCases)
        EXPECT_EQ(Chains::hasHistory(chain), chain != ChainID::tarvel && chain != ChainID::bsc)
            << Chains::rawValue(chain);
}

TEST(History, InternetDates)
{
    struct Case {
        std::optional<std::string> text;
        Date date;
    };
    // Offsets are subtracted to reach UTC: 12:30:00.5+02:00 is 10:30:00.5, and 00:15-01:30 is
    // 01:45. Fractions are kept down to microseconds.
    const Case cases[] = {
        {"2024-05-01T12:30:00Z", on(2024y / May / 1, 12h + 30min)},
        {"2024-05-01T12:30:00.123456Z", on(2024y / May / 1, 12h + 30min + 123456us)},
        {"2024-05-01T12:30:00.5+02:00", on(2024y / May / 1, 10h + 30min + 500ms)},
        {"2024-05-01T00:15:00-01:30", on(2024y / May / 1, 1h + 45min)},
        {"2024-02-29T00:00:00Z", on(2024y / February / 29)},
        // Unreadable: the reference moment.
        {std::nullopt, Date()},
        {"", Date()},
        {"2024-05-01", Date()},
        {"2024-05-01 12:30:00Z", Date()},
        {"2024-05-01T12:30:00", Date()},
        {"2024-05-01T12:30:00.Z", Date()},
        {"2024-05-01T12:30:00Zjunk", Date()},
        {"2023-02-29T00:00:00Z", Date()},
        {"2024-05-01T24:00:00Z", Date()},
        {"2024-05-01T12:30:00+2:00", Date()},
        {"9999-12-31T23:59:59Z", Date()}, // beyond what the clock holds
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseISODate(c.text), c.date) << c.text.value_or("(none)");
}

} // namespace
} // namespace tarvel
