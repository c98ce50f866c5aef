/*
 * Tests the refresh of balances and prices against one loopback TestServer that plays every node
 * and service. The fixture builds EndpointSettings that point each chain at server paths and
 * installs them through an Endpoints test override. answerEverything then registers a healthy
 * reply on every first node, and each test replaces the reply on one path before reading. Results
 * are compared as whole BalanceMap and PriceMap values, where a failed read leaves its entries out
 * rather than adding zero. The server's request log shows which nodes were asked and how often.
 */
#include "TARVEL/Chain/Reads/Balances.hpp"

#include "TARVEL/Chain/Net/EndpointSettings.hpp"
#include "TarvelKit/Encoding/Base58.hpp"
#include "support/CatalogueAssets.hpp"
#include "support/JSONPrinting.hpp"
#include "support/RPCReplies.hpp"
#include "support/TestServer.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarvel {
namespace {

using testing::catalogueAsset;
using testing::dec;
using testing::methodOf;
using testing::rpcResult;
using testing::ScopedTrust;
using testing::TestServer;
using Reply = TestServer::Reply;
using Received = TestServer::Received;

// --- Canned replies ------------------------------------------------------------------------------

const Reply rpcError{.body = R"({"jsonrpc":"2.0","id":1,"error":{"code":-32005,"message":"Rate limited."}})"};
// A well-formed JSON-RPC reply that has neither a result nor an error.
const Reply rpcWithoutResult{.body = R"({"jsonrpc":"2.0","id":1})"};
// HTTP 500 with a JSON body, so the status alone must mark the failure.
const Reply serverError{.status = 500, .body = R"({"error":"Node is down."})"};
// A body that is not JSON, served with an HTML content type.
const Reply notJSON{.body = "<html>maintenance</html>", .contentType = "text/html"};

// Wraps an amount, given as raw JSON so that a test can pass text, a number or another kind, in
// one jsonParsed token account with 6 decimals.
std::string tokenAccount(const std::string& amountJSON)
{
    return R"({"pubkey":"9x","account":{"data":{"program":"spl-token","parsed":{"info":{"tokenAmount":{"amount":)" +
           amountJSON + R"(,"decimals":6}}}}}})";
}

// Joins the accounts with commas into the value array of a token-account result; an empty list
// gives an empty array.
std::string tokenAccounts(const std::vector<std::string>& accounts)
{
    std::string list;
    for (const auto& account : accounts)
        list += (list.empty() ? "" : ",") + account;
    return R"({"context":{"slot":1},"value":[)" + list + "]}";
}

// --- The wallet and its fake networks ----------------------------------------------------------

const std::string evmAddress = "0x52908400098527886E0F7030069857D2E4169EE7";
const ByteString tronAccount = {0x41, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f, 0x60, 0x71, 0x82, 0x93, 0xa4,
                                0xb5, 0xc6, 0xd7, 0xe8, 0xf9, 0x0a, 0x1b, 0x2c, 0x3d, 0x4e};
// The readers take the Base58Check text of these 21 bytes, so a test can build longer or broken
// addresses from the same bytes.
const std::string tronAddress = Base58Check::encode(tronAccount);
const std::string solanaAddress = "7xKXtg2CW87d97TXJSDpbD5jBkheTqA83TZRuJosgAsU";
const std::string bitcoinAddress = "bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq";
const WalletAddressBook wallet{evmAddress, tronAddress, solanaAddress, bitcoinAddress};

const std::string solanaUSDTMint = "Es9vMFrzaCERmJfrF4H2FYD4KCoNkY11McCe8BenwNYB";
// The ids are sorted and each is listed once; replies are registered only on this exact path, so
// any change to the list or its order breaks the price reads.
const std::string pricePath =
    "/price/prices/current/coingecko:binancecoin,coingecko:bitcoin,coingecko:ethereum,coingecko:solana,"
    "coingecko:tether,coingecko:tron";
const std::string tronAccountPath = "/tron/v1/accounts/" + tronAddress;
const std::string tronCallPath = "/tron/wallet/triggerconstantcontract";
const std::string bitcoinPath = "/btc/api/address/" + bitcoinAddress;

// What every network answers when all is well.
const BalanceMap everyBalance = {
    {"eth:eth", dec("2")},         {"eth:usdt", dec("50")},
    {"eth:usdc", dec("50")},       {"bsc:bnb", dec("2")},
    {"bsc:usdt", dec("5e-11")},    {"bsc:usdc", dec("5e-11")}, // these tokens carry 18 decimals
    {"base:eth", dec("2")},        {"base:usdc", dec("50")},
    {"arb:eth", dec("2")},         {"arb:usdc", dec("50")},
    {"arb:usdt", dec("50")},       {"tron:trx", dec("1.5")},
    {"tron:usdt", dec("12.345678")}, {"sol:sol", dec("0.25")},
    {"sol:usdt", dec("7")},        {"sol:usdc", dec("3.5")},
    {"btc:btc", dec("0.001")},
};
const PriceMap everyPrice = {
    {"coingecko:binancecoin", dec("612.4")}, {"coingecko:bitcoin", dec("97000.5")},
    {"coingecko:ethereum", dec("3400.12")},  {"coingecko:solana", dec("180")},
    {"coingecko:tether", dec("0.9998")},     {"coingecko:tron", dec("0.25")},
};

// One loopback server plays every node and service: each EVM chain and the Solana list have a
// first node under ".../1" and a second under ".../2".
class BalancesTest : public ::testing::Test {
protected:
    // Every test starts with the loopback settings installed; a test that needs other settings
    // calls use() again.
    BalancesTest() { use(loopbackSettings()); }

    EndpointSettings loopbackSettings() const
    {
        // Starts from the built-in settings and replaces only the URLs, so every other setting
        // keeps its built-in value.
        EndpointSettings s = EndpointSettings::builtIn();
        for (ChainID chain : {ChainID::eth, ChainID::bsc, ChainID::base, ChainID::arb}) {
            const std::string key(Chains::rawValue(chain));
            // Each EVM chain gets two nodes, "/eth/1" then "/eth/2" and so on, in the order they
            // are tried.
            s.evmRPCURLs[chain] = {server.url("/" + key + "/1"), server.url("/" + key + "/2")};
        }
        s.solanaRPCURLs = {server.url("/sol/1"), server.url("/sol/2")};
        s.tronGridBase = server.url("/tron");
        s.bitcoinExplorerBase = server.url("/btc");
        s.priceAPIBase = server.url("/price");
        return s;
    }

    void use(EndpointSettings settings)
    {
        // The old override is destroyed before the new one is built, so two overrides are never
        // alive at once.
        endpoints.reset();
        endpoints.emplace(std::move(settings));
    }

    // Every first node and service answers as `everyBalance` and `everyPrice` say.
    void answerEverything()
    {
        for (const char* chain : {"eth", "bsc", "base", "arb"})
            server.handle(std::string("/") + chain + "/1", [](const Received& request) {
                // eth_getBalance gets the value everyBalance expects as 2, and any eth_call gets
                // 0x2faf080, which is 50,000,000 base units: 50 for the 6-decimal tokens and 5e-11
                // for the 18-decimal BSC ones.
                return methodOf(request) == "eth_getBalance" ? rpcResult(R"("0x1bc16d674ec80000")")
                                                             : rpcResult(R"("0x2faf080")");
            });
        server.handle("/sol/1", [](const Received& request) {
            if (methodOf(request) == "getBalance")
                return rpcResult(R"({"context":{"slot":1},"value":250000000})");
            // The USDT read is recognised by its mint in the request body and gets 7,000,000, or 7
            // tokens. Every other mint gets 1,500,000 as text plus 2,000,000 as a number, which
            // sums to 3.5 USDC.
            if (request.body.find(solanaUSDTMint) != std::string::npos)
                return rpcResult(tokenAccounts({tokenAccount(R"("7000000")")}));
            return rpcResult(tokenAccounts({tokenAccount(R"("1500000")"), tokenAccount("2000000")}));
        });
        // 1,500,000 base units read as 1.5 TRX.
        server.reply(tronAccountPath, {.body = R"({"data":[{"balance":1500000,"address":"x"}],"success":true})"});
        // The constant result is one 64-digit hex word ending in bc614e, which is 12,345,678 base
        // units or 12.345678 USDT.
        server.reply(tronCallPath, {.body = R"({"result":{"result":true},"constant_result":[")" +
                                            std::string(58, '0') + R"(bc614e"]})"});
        // Confirmed funding of 150,000 less 50,000 spent, with an empty mempool, gives 100,000
        // satoshi, the 0.001 BTC expected.
        server.reply(bitcoinPath, {.body = R"({"chain_stats":{"funded_txo_sum":150000,"spent_txo_sum":50000},)"
                                           R"("mempool_stats":{"funded_txo_sum":0,"spent_txo_sum":0}})"});
        server.reply(pricePath, {.body = R"({"coins":{)"
                                         R"("coingecko:binancecoin":{"price":612.4,"symbol":"BNB"},)"
                                         R"("coingecko:bitcoin":{"price":97000.5},)"
                                         R"("coingecko:ethereum":{"price":3400.12},)"
                                         R"("coingecko:solana":{"price":180},)"
                                         R"("coingecko:tether":{"price":0.9998},)"
                                         R"("coingecko:tron":{"price":0.25}}})"});
    }

    // Counts recorded requests whose path matches exactly, whatever their method.
    std::size_t requestsTo(const std::string& path) const
    {
        std::size_t count = 0;
        for (const auto& request : server.requests())
            count += request.path == path;
        return count;
    }

    // Returns the first recorded request on the path, filtered by JSON-RPC method when one is
    // given, since one node path serves several methods.
    std::optional<Received> firstRequest(const std::string& path, const std::string& method = "") const
    {
        for (const auto& request : server.requests())
            if (request.path == path && (method.empty() || methodOf(request) == method))
                return request;
        return std::nullopt;
    }

    // Members are destroyed in reverse order, so the override in endpoints ends before trust and
    // server do.
    TestServer server;
    ScopedTrust trust;
    std::optional<Endpoints::TestOverride> endpoints;
};

BalanceMap without(BalanceMap balances, std::initializer_list<const char*> ids)
{
    for (const char* id : ids)
        balances.erase(id);
    return balances;
}

// --- The whole refresh ---------------------------------------------------------------------------

TEST_F(BalancesTest, OneRefreshReadsEveryNetworkAndEveryPrice)
{
    answerEverything();
    // With every first node healthy, the result must equal both expectation tables exactly, so any
    // extra or missing entry fails.
    const BalancesAndPrices refreshed = fetchBalancesAndPrices(wallet);
    EXPECT_EQ(refreshed.balances, everyBalance);
    EXPECT_EQ(refreshed.prices, everyPrice);
    // Every read answered on the first try: no second node was asked.
    for (const char* second : {"/eth/2", "/bsc/2", "/base/2", "/arb/2", "/sol/2"})
        EXPECT_EQ(requestsTo(second), 0u) << second;
}

TEST_F(BalancesTest, ABrokenServiceLeavesOutOnlyItsOwnCoins)
{
    // Each case starts from fresh settings and a healthy server, breaks one service, and expects
    // only that service's entries to be gone; expectedPrices defaults to the full price table.
    struct Case {
        const char* name;
        std::function<void()> breakIt;
        BalanceMap expected;
        PriceMap expectedPrices = everyPrice;
    };
    // An HTTPS URL on loopback port 1, used for both Base nodes, which the case expects to fail.
    const std::string unreachable = "https://127.0.0.1:1/rpc";
    const Case cases[] = {
        {"both Base nodes unreachable",
         [&] {
             EndpointSettings s = loopbackSettings();
             s.evmRPCURLs[ChainID::base] = {unreachable, unreachable};
             use(s);
         },
         without(everyBalance, {"base:eth", "base:usdc"})},
        {"first Ethereum node down, second answering",
         [this] {
             // The first node returns HTTP 500, so the read moves to the second node, whose
             // replies give 1 ETH and zero tokens; the changed values show which node answered.
             server.reply("/eth/1", serverError);
             server.handle("/eth/2", [](const Received& request) {
                 return methodOf(request) == "eth_getBalance" ? rpcResult(R"("0x0de0b6b3a7640000")")
                                                              : rpcResult(R"("0x0")");
             });
         },
         [] {
             BalanceMap b = everyBalance;
             b["eth:eth"] = dec("1");
             b["eth:usdt"] = dec("0");
             b["eth:usdc"] = dec("0");
             return b;
         }()},
        {"TronGrid account API failing, token read still made",
         [this] { server.reply(tronAccountPath, serverError); }, without(everyBalance, {"tron:trx"})},
        {"every Solana node failing",
         [this] {
             // A JSON-RPC error on the first node and HTTP 500 on the second remove all three
             // Solana entries.
             server.reply("/sol/1", rpcError);
             server.reply("/sol/2", serverError);
         },
         without(everyBalance, {"sol:sol", "sol:usdt", "sol:usdc"})},
        {"explorer failing", [this] { server.reply(bitcoinPath, notJSON); },
         without(everyBalance, {"btc:btc"})},
        {"price API failing", [this] { server.reply(pricePath, serverError); }, everyBalance, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Settings are reinstalled each round because the Base case replaced them, and
        // answerEverything restores any path an earlier case broke.
        use(loopbackSettings());
        answerEverything();
        c.breakIt();
        const BalancesAndPrices refreshed = fetchBalancesAndPrices(wallet);
        EXPECT_EQ(refreshed.balances, c.expected);
        EXPECT_EQ(refreshed.prices, c.expectedPrices);
    }
}

TEST_F(BalancesTest, RequestsCarryTheAddressesAndContractsAsTheNodesExpect)
{
    answerEverything();
    fetchBalances(wallet);
    // One 32-byte call-data word: the lower-cased address without 0x, left-padded with 24 zeros to
    // 64 hex digits.
    const std::string word = std::string(24, '0') + "52908400098527886e0f7030069857d2e4169ee7";

    struct Case {
        const char* path;
        const char* method;
        std::string params;
    };
    const Case cases[] = {
        // The native balance takes the address as stored; call data takes it lower-cased.
        {"/eth/1", "eth_getBalance", R"([")" + evmAddress + R"(","latest"])"},
        {"/base/1", "eth_call",
         R"([{"data":"0x70a08231)" + word + R"(","to":"0x833589fCD6eDb6E08f4c7C32D4f71b54bdA02913"},"latest"])"},
        {"/sol/1", "getBalance", R"([")" + solanaAddress + R"("])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + std::string(" ") + c.method);
        const auto request = firstRequest(c.path, c.method);
        ASSERT_TRUE(request);
        // params are compared as parsed JSON, so key order and spacing in the request body do not
        // matter.
        EXPECT_EQ(*JSONValue::parse(request->body)->find("params"), *JSONValue::parse(c.params));
    }

    const auto tokenRead = firstRequest("/sol/1", "getTokenAccountsByOwner");
    ASSERT_TRUE(tokenRead);
    // The third param of the token-account request asks for parsed output, which is the reply
    // shape tokenAccount builds.
    EXPECT_EQ(JSONValue::parse(tokenRead->body)->find("params")->array()->at(2),
              *JSONValue::parse(R"({"encoding":"jsonParsed"})"));

    const auto tronCall = firstRequest(tronCallPath);
    ASSERT_TRUE(tronCall);
    // The Tron contract call is a POST whose whole JSON body must match, with visible set to true
    // and the parameter as a left-padded 64-digit hex word.
    EXPECT_EQ(tronCall->method, "POST");
    EXPECT_EQ(*JSONValue::parse(tronCall->body),
              *JSONValue::parse(R"({"owner_address":"TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t",)"
                                R"("contract_address":"TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t",)"
                                R"x("function_selector":"balanceOf(address)",)x"
                                R"("parameter":")" + std::string(24, '0') + "1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e" +
                                R"(","visible":true})"));
    // In a full balance fetch each of these paths is asked exactly once.
    EXPECT_EQ(requestsTo(tronAccountPath), 1u);
    EXPECT_EQ(requestsTo(bitcoinPath), 1u);
}

// --- EVM node lists ------------------------------------------------------------------------------

TEST_F(BalancesTest, EVMReadTriesTheSecondNodeOnlyWhenTheFirstGivesNoAcceptableAnswer)
{
    // 0x0f4240 is 1,000,000 base units, or 1 USDC at 6 decimals.
    const Reply oneUSDC = rpcResult(R"("0x0f4240")");
    struct Case {
        const char* name;
        Reply first;
        Reply second;
        std::optional<const char*> expected;
        bool secondAsked;
    };
    // A reply is accepted when its result is a string starting with 0x and no longer than 66
    // characters; bare "0x" and even non-hex digits read as zero without asking the second node.
    // HTTP errors, JSON-RPC errors, bodies that are not JSON and results of the wrong shape pass
    // to the second node. When both nodes fail, the read returns an empty map.
    const Case cases[] = {
        {"first answers", oneUSDC, serverError, "1", false},
        {"bare 0x is zero", rpcResult(R"("0x")"), oneUSDC, "0", false},
        {"a non-hex digit reads as zero", rpcResult(R"("0xzz")"), oneUSDC, "0", false},
        {"66 characters accepted", rpcResult('"' + std::string("0x") + std::string(58, '0') + "0f4240" + '"'), serverError,
         "1", false},
        {"68 characters passed over", rpcResult('"' + std::string("0x") + std::string(60, '0') + "0f4240" + '"'), oneUSDC,
         "1", true},
        {"HTTP status", serverError, oneUSDC, "1", true},
        {"JSON-RPC error", rpcError, oneUSDC, "1", true},
        {"not JSON", notJSON, oneUSDC, "1", true},
        {"no result member", rpcWithoutResult, oneUSDC, "1", true},
        {"result not a string", rpcResult("1000000"), oneUSDC, "1", true},
        {"result without 0x", rpcResult(R"("0f4240")"), oneUSDC, "1", true},
        {"both fail", serverError, rpcError, std::nullopt, true},
    };
    const Asset usdc = catalogueAsset("eth:usdc");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply("/eth/1", c.first);
        server.reply("/eth/2", c.second);
        // Requests accumulate across cases, so the second node's count is measured as a difference
        // from before this read.
        const std::size_t secondBefore = requestsTo("/eth/2");
        const BalanceMap read = BalanceReads::evm(usdc, evmAddress);
        if (c.expected)
            EXPECT_EQ(read, (BalanceMap{{"eth:usdc", dec(*c.expected)}}));
        else
            EXPECT_TRUE(read.empty());
        EXPECT_EQ(requestsTo("/eth/2") - secondBefore, c.secondAsked ? 1u : 0u);
    }
}

TEST_F(BalancesTest, EVMNodeThatIsNotAnHTTPSURLIsPassedOver)
{
    EndpointSettings s = loopbackSettings();
    // An entry that is not an HTTPS URL is skipped without failing the read, and the next node
    // answers with 2 ETH.
    s.evmRPCURLs[ChainID::arb] = {"not a url", server.url("/arb/2")};
    use(s);
    server.reply("/arb/2", rpcResult(R"("0x1bc16d674ec80000")"));
    EXPECT_EQ(BalanceReads::evm(catalogueAsset("arb:eth"), evmAddress), (BalanceMap{{"arb:eth", dec("2")}}));
}

// --- Solana node list ----------------------------------------------------------------------------

TEST_F(BalancesTest, SolanaReadEndsAtTheFirstNodeThatAnswersEvenWhenItsAnswerIsUnusable)
{
    // 250,000,000 lamports are 0.25 SOL.
    const Reply quarterSOL = rpcResult(R"({"context":{"slot":1},"value":250000000})");
    struct Case {
        const char* name;
        Reply first;
        Reply second;
        std::optional<const char*> expected;
        bool secondAsked;
    };
    // Only an HTTP error status or a JSON-RPC error moves the read to the second node. A reply
    // that parses but lacks a numeric value ends the read with no entry, and the second node is
    // never asked.
    const Case cases[] = {
        {"first answers", quarterSOL, serverError, "0.25", false},
        {"JSON-RPC error passes to the second", rpcError, quarterSOL, "0.25", true},
        {"HTTP status passes to the second", serverError, quarterSOL, "0.25", true},
        {"result without value ends the read", rpcResult(R"({"context":{"slot":1}})"), quarterSOL, std::nullopt, false},
        {"value as text ends the read", rpcResult(R"({"value":"250000000"})"), quarterSOL, std::nullopt, false},
        {"reply without result ends the read", rpcWithoutResult, quarterSOL, std::nullopt, false},
        {"every node failing", rpcError, notJSON, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply("/sol/1", c.first);
        server.reply("/sol/2", c.second);
        const std::size_t secondBefore = requestsTo("/sol/2");
        const BalanceMap read = BalanceReads::solanaSOL(solanaAddress);
        if (c.expected)
            EXPECT_EQ(read, (BalanceMap{{"sol:sol", dec(*c.expected)}}));
        else
            EXPECT_TRUE(read.empty());
        EXPECT_EQ(requestsTo("/sol/2") - secondBefore, c.secondAsked ? 1u : 0u);
    }
}

TEST_F(BalancesTest, SolanaTokenSumsTheFirstTwentyAccountsOfItsMint)
{
    const std::string oneToken = tokenAccount(R"("1000000")");
    struct Case {
        const char* name;
        Reply reply;
        std::optional<const char*> expected;
    };
    // Amounts may be text or numbers. Accounts past the 20th are skipped, so 25 accounts of one
    // token each give 20. Accounts lacking a step of the path, or holding a boolean, null or
    // non-digit amount, are also skipped. Fifty ones are cut to their first 40 digits before the 6
    // decimals apply, which leaves 34 integer digits and 6 fractional ones.
    const Case cases[] = {
        {"string and number amounts", rpcResult(tokenAccounts({oneToken, tokenAccount("2500000")})), "3.5"},
        {"no account for the mint", rpcResult(tokenAccounts({})), "0"},
        {"only the first 20 of 25 accounts", rpcResult(tokenAccounts(std::vector<std::string>(25, oneToken))), "20"},
        {"accounts missing a step or with an odd amount are skipped",
         rpcResult(tokenAccounts({oneToken, R"({"account":{"data":"base64"}})", tokenAccount("true"),
                                  tokenAccount("null"), tokenAccount(R"("12x")")})),
         "1"},
        {"amount text cut to 40 characters", rpcResult(tokenAccounts({tokenAccount('"' + std::string(50, '1') + '"')})),
         "1111111111111111111111111111111111.111111"},
        {"value not an array", rpcResult(R"({"value":{}})"), std::nullopt},
        {"value holding a non-object", rpcResult(R"({"value":[1]})"), std::nullopt},
        {"every node failing", serverError, std::nullopt},
    };
    const Asset usdc = catalogueAsset("sol:usdc");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply("/sol/1", c.reply);
        // Both nodes give the same reply, so the result does not depend on which replies move the
        // read on.
        server.reply("/sol/2", c.reply);
        const BalanceMap read = BalanceReads::solanaToken(usdc, solanaAddress);
        if (c.expected)
            EXPECT_EQ(read, (BalanceMap{{"sol:usdc", dec(*c.expected)}}));
        else
            EXPECT_TRUE(read.empty());
    }
}

// --- Tron ----------------------------------------------------------------------------------------

TEST_F(BalancesTest, TronReadsEachLeaveOutOnlyTheirOwnEntry)
{
    struct Case {
        const char* name;
        std::string path;
        Reply reply;
        std::function<BalanceMap()> read;
        const char* id;
        std::optional<const char*> expected;
    };
    // Each case names the read to run and the entry it fills, so the TRX and USDT rows share one
    // loop.
    const auto trx = [] { return BalanceReads::tronTRX(tronAddress); };
    const auto usdt = [] { return BalanceReads::tronUSDT(tronAddress); };
    // 58 zeros followed by 0f4240 make a 64-digit word of 1,000,000 base units, or 1 USDT.
    const std::string word = std::string(58, '0') + "0f4240";
    // TRX uses 6 decimals, so 2,500,000 gives 2.5. An empty data array, a missing balance or a
    // balance given as text reads as 0, while a missing data member or a non-object entry gives
    // nothing. The USDT word must be exactly 64 digits, and one two digits longer gives nothing,
    // as do an empty or non-text result and a refused call.
    const Case cases[] = {
        {"TRX balance", tronAccountPath, {.body = R"({"data":[{"balance":2500000}]})"}, trx, "tron:trx", "2.5"},
        {"account never activated", tronAccountPath, {.body = R"({"data":[]})"}, trx, "tron:trx", "0"},
        {"account without balance", tronAccountPath, {.body = R"({"data":[{"address":"x"}]})"}, trx, "tron:trx", "0"},
        {"balance as text counts as none", tronAccountPath, {.body = R"({"data":[{"balance":"9"}]})"}, trx, "tron:trx",
         "0"},
        {"no data member", tronAccountPath, {.body = R"({"success":false})"}, trx, "tron:trx", std::nullopt},
        {"data holding a non-object", tronAccountPath, {.body = R"({"data":[7]})"}, trx, "tron:trx", std::nullopt},
        {"account API failing", tronAccountPath, serverError, trx, "tron:trx", std::nullopt},
        {"USDT balance", tronCallPath, {.body = R"({"constant_result":[")" + word + R"("]})"}, usdt, "tron:usdt", "1"},
        {"USDT zero word", tronCallPath, {.body = R"({"constant_result":[")" + std::string(64, '0') + R"("]})"}, usdt,
         "tron:usdt", "0"},
        {"USDT word too long", tronCallPath, {.body = R"({"constant_result":["00)" + word + R"("]})"}, usdt,
         "tron:usdt", std::nullopt},
        {"USDT empty result", tronCallPath, {.body = R"({"constant_result":[]})"}, usdt, "tron:usdt", std::nullopt},
        {"USDT result not text", tronCallPath, {.body = R"({"constant_result":[15]})"}, usdt, "tron:usdt", std::nullopt},
        {"USDT node refusing the call", tronCallPath, {.body = R"({"result":{"code":"CONTRACT_VALIDATE_ERROR"}})"}, usdt,
         "tron:usdt", std::nullopt},
        {"USDT node failing", tronCallPath, serverError, usdt, "tron:usdt", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the path under test gets a reply, since this test does not call answerEverything.
        server.reply(c.path, c.reply);
        const BalanceMap read = c.read();
        if (c.expected)
            EXPECT_EQ(read, (BalanceMap{{c.id, dec(*c.expected)}}));
        else
            EXPECT_TRUE(read.empty());
    }
}

TEST_F(BalancesTest, TronTokenReadNeedsAnAddressOfTwentyOneBytes)
{
    answerEverything();
    // A 22-byte account, one byte longer than the valid one, properly encoded so that only its
    // length is wrong.
    ByteString longer = tronAccount;
    longer.push_back(0);
    for (const std::string& address : {std::string("TNotBase58Check0OIl"), Base58Check::encode(longer)}) {
        SCOPED_TRACE(address);
        EXPECT_TRUE(BalanceReads::tronUSDT(address).empty());
    }
    // Both addresses are refused before any request is sent, so the contract-call path stays
    // unasked even though answerEverything set it up.
    EXPECT_EQ(requestsTo(tronCallPath), 0u);
}

// --- Bitcoin -------------------------------------------------------------------------------------

TEST_F(BalancesTest, BitcoinBalanceCountsUnconfirmedFundsAndNeverGoesNegative)
{
    // Builds an explorer reply from the given chain_stats and mempool_stats objects as raw JSON.
    const auto stats = [](const std::string& chain, const std::string& mempool) {
        return Reply{.body = R"({"address":"bc1q","chain_stats":)" + chain + R"(,"mempool_stats":)" + mempool + "}"};
    };
    struct Case {
        const char* name;
        Reply reply;
        std::optional<const char*> expected;
    };
    // The balance is funded minus spent on chain, plus funded minus spent in the mempool, divided
    // by 10^8: 200,000 plus 4,000 gives 204,000 satoshi, which is 0.00204 BTC. An unconfirmed
    // spend of 120,000 against a confirmed 100,000 is clamped to 0, and sums that overflow a
    // signed 64-bit total give nothing. Missing sums count as zero, but a missing mempool_stats
    // object does not.
    const Case cases[] = {
        {"confirmed and unconfirmed",
         stats(R"({"funded_txo_sum":300000,"spent_txo_sum":100000})", R"({"funded_txo_sum":5000,"spent_txo_sum":1000})"),
         "0.00204"},
        {"unconfirmed spend beyond the confirmed balance",
         stats(R"({"funded_txo_sum":150000,"spent_txo_sum":50000})", R"({"funded_txo_sum":0,"spent_txo_sum":120000})"),
         "0"},
        {"missing sums count as zero", stats(R"({"funded_txo_sum":100000000})", "{}"), "1"},
        {"sums beyond 64 bits", stats(R"({"funded_txo_sum":9223372036854775807})", R"({"funded_txo_sum":1})"),
         std::nullopt},
        {"no mempool stats", {.body = R"({"chain_stats":{"funded_txo_sum":1}})"}, std::nullopt},
        {"stats not objects", stats("1", "2"), std::nullopt},
        {"not an object", {.body = "[]"}, std::nullopt},
        {"explorer failing", serverError, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply(bitcoinPath, c.reply);
        const BalanceMap read = BalanceReads::bitcoin(bitcoinAddress);
        if (c.expected)
            EXPECT_EQ(read, (BalanceMap{{"btc:btc", dec(*c.expected)}}));
        else
            EXPECT_TRUE(read.empty());
    }
}

// --- Prices --------------------------------------------------------------------------------------

TEST_F(BalancesTest, PricesKeepOnlyNumbersBetweenZeroAndTenMillion)
{
    // Wraps the given members in the coins object of a price reply.
    const auto coins = [](const std::string& members) { return Reply{.body = R"({"coins":{)" + members + "}}"}; };
    struct Case {
        const char* name;
        Reply reply;
        PriceMap expected;
    };
    // Only numbers strictly between 0 and 10,000,000 are kept, so 0, -1 and exactly 10,000,000 are
    // dropped while 9,999,999.99 and 1e-8 stay. A price given as text, a missing price and an id
    // that was not requested are left out. A failing service or a reply without coins gives an
    // empty map.
    const Case cases[] = {
        {"one price zero, others kept",
         coins(R"("coingecko:solana":{"price":0},"coingecko:tron":{"price":0.25},"coingecko:bitcoin":{"price":97000})"),
         {{"coingecko:tron", dec("0.25")}, {"coingecko:bitcoin", dec("97000")}}},
        {"bounds are strict",
         coins(R"("coingecko:bitcoin":{"price":10000000},"coingecko:ethereum":{"price":9999999.99},)"
               R"("coingecko:tron":{"price":-1},"coingecko:solana":{"price":1e-8})"),
         {{"coingecko:ethereum", dec("9999999.99")}, {"coingecko:solana", dec("0.00000001")}}},
        {"price as text or missing ignored",
         coins(R"("coingecko:bitcoin":{"price":"97000"},"coingecko:tron":{},"coingecko:tether":{"price":1.0001})"),
         {{"coingecko:tether", dec("1.0001")}}},
        {"ids it did not ask for ignored", coins(R"("coingecko:dogecoin":{"price":0.1})"), {}},
        {"no coins object", {.body = R"({"prices":[]})"}, {}},
        {"service failing", serverError, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply(pricePath, c.reply);
        // Each call to fetchPrices sends one request, which the count after the loop checks.
        EXPECT_EQ(fetchPrices(), c.expected);
    }
    // The request asks for the sorted, de-duplicated price ids of the catalogue and the stable coins.
    EXPECT_EQ(requestsTo(pricePath), std::size(cases));
}

} // namespace
} // namespace tarvel
