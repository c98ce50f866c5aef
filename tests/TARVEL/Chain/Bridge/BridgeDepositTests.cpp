/*
 * Runs Bridge::deposit against a loopback fake server and a fake Signer, and checks what each coin
 * of Bridge::vaultTable asks the Signer to sign, which bridge endpoints it calls and which SentTx
 * it returns. The BridgeDeposit fixture serves a vault list, a quote that echoes the move it was
 * asked for, and a send endpoint. editQuote alters each later quote before it goes out, and
 * lastQuotedParams reads back exactly what was sent. A quote or reply differing in one field must
 * fail with the mismatch sentence before anything is signed. Other tests cover refusals before any
 * quote, closed networks, empty Signer replies, bridge errors and the fresh nonce of each
 * authorization.
 */
#include "TARVEL/Chain/Bridge/Bridge.hpp"

#include "TARVEL/Chain/Send/SignerClient.hpp"
#include "TarvelKit/Encoding/ASCII.hpp"
#include "support/CatalogueAssets.hpp"
#include "support/FakeSendNetwork.hpp"
#include "support/FakeSigner.hpp"
#include "support/JSONPrinting.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace tarvel {

// Lets test failures show a SentTx as its three fields.
inline void PrintTo(const SentTx& sent, std::ostream* out)
{
    *out << "{" << sent.hash << ", " << sent.url.value_or("no link") << ", " << Chains::rawValue(sent.chain) << "}";
}

namespace {

using nlohmann::json;
using testing::catalogueAsset;
using testing::nonceA;
using testing::rpcResult;
using testing::secondsNow;
using testing::sendingWallet;
using Reply = testing::TestServer::Reply;
using Received = testing::TestServer::Received;

// Failures are compared by their exact what() text, so these sentences must match the Bridge's
// word for word.
const std::string mismatch = "The bridge's quote doesn't match this move.";
const std::string nothingSigned = "Nothing was signed.";
// Written into every Solana quote as its sponsor; the mutation tests also use it as a wrong "from"
// or "to".
const std::string sponsor = "586Z7H2vpX9qNhN2T4e9Utugie3ogjbxzGaMtM3E6HR5";
// The sending wallet's EVM address in capitals.
const std::string evmInCapitals = "0x52908400098527886E0F7030069857D2E4169EE7";
// Fixed text copied into each Solana quote; the test only needs it to come back unchanged in the
// signed transfer.
const std::string blockhash = "GHtXQBsoZHVnNFa9YevAzFr17DJjgHXk3ycTKD5xD3Zi";

// The bridge's vault on each network, EVM vaults in their checksum capitals, as a server writes them.
const std::map<std::string, std::string> vaultOn{
    {"solana", "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM"},
    {"ethereum", "0xeeeE00000000000000000000000000000000ee01"},
    {"base", "0xbBbB00000000000000000000000000000000Bb02"},
    {"arbitrum", "0xAAAA00000000000000000000000000000000aa03"},
    {"bnb", "0xBCBC00000000000000000000000000000000bC04"},
    {"tron", "TJRabPrwbZy45sbavfcjinPJC18kjpRTv8"},
};

// The USDC the bridge authorizes on each EVM network.
const std::map<std::string, std::string> usdcOn{
    {"ethereum", "eth:usdc"},
    {"base", "base:usdc"},
    {"arbitrum", "arb:usdc"},
};

// Text that does not parse becomes the string "<not JSON>", so a comparison fails visibly instead
// of throwing.
JSONValue parsed(const std::string& text)
{
    return JSONValue::parse(text).value_or(JSONValue("<not JSON>"));
}

// std::map walks its keys in order, so the list always reads arbitrum, base, bnb, ethereum,
// solana, tron; a comma goes before every entry but the first.
std::string vaultList()
{
    std::string list;
    for (const auto& [chain, address] : vaultOn)
        list += std::string(list.empty() ? "" : ",") + R"({"chain":")" + chain + R"(","vault":")" + address + R"("})";
    return R"({"vaults":[)" + list + "]}";
}

// The EVM nodes of FakeSendNetwork, a well-behaved bridge under "/api" of the same loopback
// server, and a Signer on a real socket that signs whatever it is asked.
class BridgeDeposit : public testing::FakeSendNetwork {
protected:
    // Changes the bridge's quote (the reply and its "params") before it is sent.
    using QuoteEdit = std::function<void(JSONValue::Object& reply, JSONValue::Object& params)>;

    // The vault list is a fixed reply, while quote and send are handlers. Send answers "signature"
    // for Solana and "hash" otherwise, which the tests expect back as "5Sig" and "0xdep". Coins
    // sent directly get "0xdirect" from eth_sendRawTransaction.
    BridgeDeposit()
    {
        server.reply("/api/bridge", {.body = vaultList()});
        // The handler touches quoteEdit and lastParams, which the test body also reaches through
        // editQuote and lastQuotedParams, so all of them take the same mutex.
        server.handle("/api/bridge/deposit/quote", [this](const Received& request) { return quote(request); });
        server.handle("/api/bridge/deposit/send", [](const Received& request) {
            const JSONValue body = parsed(request.body);
            const bool solana = body.find("chain") && *body.find("chain") == JSONValue("solana");
            return Reply{.body = solana ? R"({"signature":"5Sig"})" : R"({"hash":"0xdep"})"};
        });
        answer("eth_sendRawTransaction", rpcResult(R"("0xdirect")"));
        // An evmTx request gets one signed transaction; every other kind gets a signatures list
        // holding "sig-1", which the send bodies must carry as "sig".
        signer.answerWith([](const json& request) {
            if (request.at("chainTx").at("kind") == "evmTx")
                return json{{"v", 1}, {"ok", true}, {"signed", "0x02f8aa"}}.dump();
            return json{{"v", 1}, {"ok", true}, {"signatures", {"sig-1"}}}.dump();
        });
    }

    // The edit stays in force for every later quote until it is replaced, so each round of a
    // mutation loop sees only its own edit.
    void editQuote(QuoteEdit edit)
    {
        std::lock_guard lock(mutex);
        quoteEdit = std::move(edit);
    }

    // The "params" of the bridge's latest quote, exactly as it went out.
    JSONValue lastQuotedParams()
    {
        std::lock_guard lock(mutex);
        return lastParams;
    }

    // With the default amount, a 6-decimal coin should come to 12500000 base units.
    SentTx deposit(const std::string& assetID, const std::string& amount = "12.5")
    {
        return Bridge::deposit(catalogueAsset(assetID), amount, sendingWallet, network, client, random);
    }

    // Returns the what() text of any std::exception, or "" when the deposit succeeds, so an
    // expected failure of "" counts as success.
    std::string failureOf(const std::string& assetID, const std::string& amount = "12.5")
    {
        try {
            deposit(assetID, amount);
        } catch (const std::exception& error) {
            return error.what();
        }
        return "";
    }

    // The bodies of the requests to one path, parsed.
    std::vector<JSONValue> posted(const std::string& path) const
    {
        std::vector<JSONValue> bodies;
        // requestsTo holds every request seen so far, so a count is meaningful only against one
        // taken earlier.
        for (const auto& request : requestsTo(path))
            bodies.push_back(parsed(request.body));
        return bodies;
    }

    // What the Signer was asked to sign, in order.
    std::vector<ChainSign> signingRecords() const
    {
        // Each Signer request carries its transaction under "chainTx"; reading it back as a
        // ChainSign lets tests compare whole records.
        std::vector<ChainSign> records;
        for (const auto& request : signer.requests())
            records.push_back(ChainSign::fromJSON(request.at("chainTx")));
        return records;
    }

    testing::FakeSigner signer;
    SignerClient client{signer.endpoint()};
    // The API and explorer both point at the loopback server, and the bridge contract is the
    // network's default.
    TarvelNetwork network{TarvelNetwork::ID::mainnet,
                          server.url("/api"),
                          server.url("/explorer"),
                          "tarvel-1",
                          false,
                          std::string(TarvelNetwork::defaultBridge)};
    // Tests swap this before a deposit to fix the authorization's own nonce or to make drawing it
    // fail.
    Bridge::RandomSource random = SecureRandom::fill;

private:
    // A well-behaved bridge: it quotes exactly the move it was asked for.
    Reply quote(const Received& request)
    {
        const JSONValue asked = parsed(request.body);
        // A missing or non-string member reads as "", so a malformed request still gets a quote,
        // which the checks then refuse.
        const auto text = [&](const char* key) {
            const JSONValue* member = asked.find(key);
            return member && member->string() ? *member->string() : std::string();
        };
        const std::string chain = text("chain");
        JSONValue::Object params;
        if (chain == "solana") {
            // "USDT" selects sol:usdt and any other asset sol:usdc. Solana amounts always use 6
            // decimals, so "12.5" becomes "12500000"; an amount that will not convert gives "?".
            const Asset coin = catalogueAsset(text("asset") == "USDT" ? "sol:usdt" : "sol:usdc");
            params = {
                {"v", 1},
                {"from", text("from")},
                {"to", vaultOn.at("solana")},
                {"mint", *coin.contract},
                {"amount", ChainSend::baseUnits(text("amount"), 6).value_or("?")},
                {"fee", "0"},
                {"sponsor", sponsor},
                {"blockhash", blockhash},
                {"createTo", true},
                {"createFee", false},
                {"cuLimit", 200000},
                {"cuPrice", 5000},
                // Half seconds, so the number reads back in the same text after a round trip.
                {"exp", JSONValue::number(std::to_string(secondsNow() + 60) + ".5").value()},
                {"memo", "tarvel:" + text("to")},
            };
        } else {
            // usdcOn.at throws for any chain without USDC, such as bnb. The vault is sent
            // lower-cased while the vault list writes it in capitals, so the Bridge has to match
            // addresses regardless of case.
            const Asset coin = catalogueAsset(usdcOn.at(chain));
            params = {
                {"chain", chain},
                {"token", *coin.contract},
                {"from", text("from")},
                {"to", ASCII::lowercased(vaultOn.at(chain))},
                {"amount", ChainSend::baseUnits(text("amount"), coin.decimals).value_or("?")},
                {"validBefore", secondsNow() + 600},
                {"nonce", nonceA},
            };
        }
        // The edit runs after the reply is built, under the lock, so it may drop "token" or set
        // "params" itself. The built params are added only when the edit left none, which keeps a
        // "params" of null or text as the edit wrote it.
        JSONValue::Object reply{{"token", "bridge-token-1"}};
        std::lock_guard lock(mutex);
        if (quoteEdit)
            quoteEdit(reply, params);
        if (!reply.contains("params"))
            reply.emplace("params", JSONValue(std::move(params)));
        lastParams = reply.at("params");
        return {.body = JSONValue(std::move(reply)).dump()};
    }

    std::mutex mutex;
    QuoteEdit quoteEdit;
    JSONValue lastParams;
};

// --- Every coin of the vault table -------------------------------------------------------------

TEST_F(BridgeDeposit, EveryVaultRowTakesItsRoadToTheEnd)
{
    // A road with no sent result is one the Bridge must refuse with the failure sentence.
    struct Road {
        std::string id;
        // The Signer's record kind and the send's outcome; no kind for a coin the bridge refuses.
        std::optional<std::string> kind;
        std::optional<SentTx> sent;
        std::string failure = "";
    };
    const std::string tronSentence =
        "Moving from Tron works through its deposit address: open Receive → Tron → Tarvel deposit address.";
    const std::vector<Road> roads = {
        {"sol:usdc", "solSPL", SentTx{"5Sig", "https://solscan.io/tx/5Sig", ChainID::sol}},
        {"sol:usdt", "solSPL", SentTx{"5Sig", "https://solscan.io/tx/5Sig", ChainID::sol}},
        {"eth:usdc", "usdcAuth", SentTx{"0xdep", "https://etherscan.io/tx/0xdep", ChainID::eth}},
        {"base:usdc", "usdcAuth", SentTx{"0xdep", "https://basescan.org/tx/0xdep", ChainID::base}},
        {"arb:usdc", "usdcAuth", SentTx{"0xdep", "https://arbiscan.io/tx/0xdep", ChainID::arb}},
        {"eth:usdt", "evmTx", SentTx{"0xdirect", "https://etherscan.io/tx/0xdirect", ChainID::eth}},
        {"bsc:usdt", "evmTx", SentTx{"0xdirect", "https://bscscan.com/tx/0xdirect", ChainID::bsc}},
        {"bsc:usdc", "evmTx", SentTx{"0xdirect", "https://bscscan.com/tx/0xdirect", ChainID::bsc}},
        {"arb:usdt", "evmTx", SentTx{"0xdirect", "https://arbiscan.io/tx/0xdirect", ChainID::arb}},
        {"tron:usdt", std::nullopt, std::nullopt, tronSentence},
    };
    // A row added to vaultTable without a road here fails this check until the test learns about
    // it.
    std::set<std::string> covered;
    for (const auto& road : roads)
        covered.insert(road.id);
    for (const auto& [id, route] : Bridge::vaultTable())
        EXPECT_TRUE(covered.contains(id)) << id << " has no road in this test";

    for (const auto& road : roads) {
        SCOPED_TRACE(road.id);
        // The fixture keeps every request across roads, so each road counts only what it adds to
        // these.
        const std::size_t signedBefore = signer.requests().size();
        const std::size_t quotesBefore = requestsTo("/api/bridge/deposit/quote").size();
        const std::size_t sendsBefore = requestsTo("/api/bridge/deposit/send").size();
        const Bridge::Route& route = Bridge::vaultTable().at(road.id);

        // A refused coin must fail before any quote is asked and before the Signer is called.
        if (!road.sent) {
            EXPECT_EQ(failureOf(road.id), road.failure);
            EXPECT_EQ(signer.requests().size(), signedBefore);
            EXPECT_EQ(requestsTo("/api/bridge/deposit/quote").size(), quotesBefore);
            continue;
        }
        EXPECT_EQ(deposit(road.id), *road.sent);

        const auto records = signingRecords();
        ASSERT_EQ(records.size(), signedBefore + 1);
        const ChainSign& record = records.back();
        EXPECT_EQ(record.toJSON().at("kind"), *road.kind);
        // Every road pays the network's vault, whatever the Signer is asked to sign.
        EXPECT_EQ(record.to, vaultOn.at(route.chain));
        // evmTx roads skip the bridge's quote and send and go straight to eth_sendRawTransaction,
        // hence "0xdirect"; solSPL and usdcAuth roads each make one quote and one send.
        const bool quoted = *road.kind != "evmTx";
        EXPECT_EQ(requestsTo("/api/bridge/deposit/quote").size(), quotesBefore + (quoted ? 1 : 0));
        EXPECT_EQ(requestsTo("/api/bridge/deposit/send").size(), sendsBefore + (quoted ? 1 : 0));
    }
}

// --- The two exchanges in detail ---------------------------------------------------------------

TEST_F(BridgeDeposit, SolanaDepositSignsTheCheckedTransferAndSendsOnlyItBack)
{
    // A field the transfer type does not know, added to check that the signed transfer and the
    // send both leave it out.
    editQuote([](JSONValue::Object&, JSONValue::Object& params) { params["hint"] = JSONValue("not a field"); });

    deposit("sol:usdt", "12.5");

    const Asset usdt = catalogueAsset("sol:usdt");
    // The Solana quote request names the coin as "USDT" and carries the amount as typed, not in
    // base units.
    EXPECT_EQ(posted("/api/bridge/deposit/quote"), std::vector<JSONValue>{JSONValue(JSONValue::Object{
                                                       {"chain", "solana"},
                                                       {"from", sendingWallet.solana},
                                                       {"to", sendingWallet.evm},
                                                       {"amount", "12.5"},
                                                       {"asset", "USDT"},
                                                   })});
    // The transfer signed and sent back is the quoted one, without what SPLSend does not know.
    JSONValue::Object transfer = *lastQuotedParams().object();
    // The expected transfer is the quoted params minus the unknown field.
    transfer.erase("hint");
    const auto records = signingRecords();
    ASSERT_EQ(records.size(), 1u);
    const ChainSign& record = records[0];
    ASSERT_TRUE(record.spl);
    // Both sides go through text and back, so the comparison does not depend on how either was
    // built.
    EXPECT_EQ(parsed(record.spl->toJSON().dump()), JSONValue(transfer));
    // "12500000" is 12.5 at 6 decimals; spl is copied from the record so this compares the
    // remaining fields.
    ChainSign expected("sol", ChainSign::Kind::solSPL, ChainSign::Purpose::send, vaultOn.at("solana"), "12500000",
                       "USDT", 6, usdt.contract);
    expected.spl = record.spl;
    EXPECT_EQ(record, expected);

    // The send returns the trimmed transfer with the bridge's token and the fake Signer's "sig-1".
    EXPECT_EQ(posted("/api/bridge/deposit/send"), std::vector<JSONValue>{JSONValue(JSONValue::Object{
                                                      {"chain", "solana"},
                                                      {"params", JSONValue(transfer)},
                                                      {"token", "bridge-token-1"},
                                                      {"sig", "sig-1"},
                                                  })});
}

TEST_F(BridgeDeposit, AuthorizationDepositSignsTheQuotedTermsAndHandsTheQuoteBackWhole)
{
    // The extra field and the capitalized vault must both pass the checks and be handed back
    // unchanged.
    editQuote([](JSONValue::Object&, JSONValue::Object& params) {
        params["relayHint"] = JSONValue("kept for the bridge");
        // The vault in capitals is still the vault.
        params["to"] = JSONValue("0xAAAA00000000000000000000000000000000AA03");
    });
    // Filling every byte with 0x5a makes the own nonce exactly "0x" followed by 32 "5a" pairs, 66
    // characters.
    random = [](std::span<std::uint8_t> out) {
        std::fill(out.begin(), out.end(), std::uint8_t{0x5a});
        return true;
    };

    deposit("arb:usdc", "12.5");

    // An EVM quote request carries no "to" or "asset", unlike the Solana one.
    EXPECT_EQ(posted("/api/bridge/deposit/quote"), std::vector<JSONValue>{JSONValue(JSONValue::Object{
                                                       {"chain", "arbitrum"},
                                                       {"from", sendingWallet.evm},
                                                       {"amount", "12.5"},
                                                   })});
    const auto records = signingRecords();
    ASSERT_EQ(records.size(), 1u);
    const ChainSign& record = records[0];
    ASSERT_TRUE(record.auth);
    ChainSign expected("arb", ChainSign::Kind::usdcAuth, ChainSign::Purpose::send, vaultOn.at("arbitrum"),
                       "12500000", "USDC", 6, catalogueAsset("arb:usdc").contract);
    std::string ownNonce = "0x";
    for (int i = 0; i < 32; ++i)
        ownNonce += "5a";
    // validBefore is copied from the record because the quote sets it from the clock; nonceA comes
    // from the quote and nonceB from the random source.
    expected.auth = ChainSign::USDCAuth(vaultOn.at("arbitrum"), "0", record.auth->validBefore, nonceA, ownNonce);
    EXPECT_EQ(record, expected);
    EXPECT_GT(record.auth->validBefore, secondsNow());

    // Unlike Solana, the send carries the quoted params whole, the extra field and the capitalized
    // vault included.
    EXPECT_EQ(posted("/api/bridge/deposit/send"), std::vector<JSONValue>{JSONValue(JSONValue::Object{
                                                      {"chain", "arbitrum"},
                                                      {"params", lastQuotedParams()},
                                                      {"token", "bridge-token-1"},
                                                      {"sig", "sig-1"},
                                                  })});
}

// --- Quote checks ------------------------------------------------------------------------------

struct Mutation {
    // The name only labels a failing round in the test output.
    std::string name;
    std::function<void(JSONValue::Object& reply, JSONValue::Object& params)> edit;
};

TEST_F(BridgeDeposit, SolanaQuoteThatDiffersInOneFieldIsRefusedUnsigned)
{
    // Each mutation changes one thing in an otherwise good quote. "amount as typed" puts decimal
    // text where base units belong, and "undecodable" writes cuLimit as text instead of a number.
    const std::vector<Mutation> mutations = {
        {"from", [](auto&, auto& p) { p["from"] = JSONValue(sponsor); }},
        {"to", [](auto&, auto& p) { p["to"] = JSONValue(sponsor); }},
        {"mint", [](auto&, auto& p) { p["mint"] = JSONValue(*catalogueAsset("sol:usdt").contract); }},
        {"amount as typed", [](auto&, auto& p) { p["amount"] = JSONValue("12.5"); }},
        {"memo in capitals", [](auto&, auto& p) { p["memo"] = JSONValue("tarvel:" + std::string(evmInCapitals)); }},
        {"no memo", [](auto&, auto& p) { p.erase("memo"); }},
        {"fee", [](auto&, auto& p) { p["fee"] = JSONValue("0.01"); }},
        {"createFee", [](auto&, auto& p) { p["createFee"] = JSONValue(true); }},
        {"undecodable", [](auto&, auto& p) { p["cuLimit"] = JSONValue("200000"); }},
        {"params null", [](auto& r, auto&) { r["params"] = JSONValue(); }},
        {"no token", [](auto& r, auto&) { r.erase("token"); }},
        {"token not text", [](auto& r, auto&) { r["token"] = JSONValue(7); }},
    };
    // One failureOf per mutation; all must give the mismatch sentence, not some other error.
    for (const auto& mutation : mutations) {
        editQuote(mutation.edit);
        EXPECT_EQ(failureOf("sol:usdc"), mismatch) << mutation.name;
    }
    // Across all the rounds, no mutation may reach the Signer or the send endpoint.
    EXPECT_TRUE(signer.requests().empty());
    EXPECT_TRUE(requestsTo("/api/bridge/deposit/send").empty());
}

TEST_F(BridgeDeposit, AuthorizationQuoteThatDiffersInOneFieldIsRefusedUnsigned)
{
    // The same one-field changes for an EVM authorization quote, including a validBefore that is
    // text or negative and a reply whose params is not an object.
    const std::vector<Mutation> mutations = {
        {"chain", [](auto&, auto& p) { p["chain"] = JSONValue("base"); }},
        {"no chain", [](auto&, auto& p) { p.erase("chain"); }},
        {"token", [](auto&, auto& p) { p["token"] = JSONValue(*catalogueAsset("eth:usdt").contract); }},
        {"no token", [](auto&, auto& p) { p.erase("token"); }},
        {"from", [](auto&, auto& p) { p["from"] = JSONValue(vaultOn.at("base")); }},
        {"to", [](auto&, auto& p) { p["to"] = JSONValue(vaultOn.at("base")); }},
        {"amount as typed", [](auto&, auto& p) { p["amount"] = JSONValue("12.5"); }},
        {"validBefore as text", [](auto&, auto& p) { p["validBefore"] = JSONValue(std::to_string(secondsNow())); }},
        {"negative validBefore", [](auto&, auto& p) { p["validBefore"] = JSONValue(-1); }},
        {"no nonce", [](auto&, auto& p) { p.erase("nonce"); }},
        {"params not an object", [](auto& r, auto&) { r["params"] = JSONValue("params"); }},
        {"no token in the reply", [](auto& r, auto&) { r.erase("token"); }},
    };
    for (const auto& mutation : mutations) {
        editQuote(mutation.edit);
        EXPECT_EQ(failureOf("eth:usdc"), mismatch) << mutation.name;
    }
    EXPECT_TRUE(signer.requests().empty());
    EXPECT_TRUE(requestsTo("/api/bridge/deposit/send").empty());
}

// A sender in capitals and a lower-cased token contract still match the move.
TEST_F(BridgeDeposit, AuthorizationQuoteMayWriteAddressesInAnyCase)
{
    editQuote([](auto&, JSONValue::Object& p) {
        p["from"] = JSONValue(std::string(evmInCapitals));
        p["token"] = JSONValue(ASCII::lowercased(*catalogueAsset("eth:usdc").contract));
    });
    EXPECT_EQ(deposit("eth:usdc").hash, "0xdep");
}

// --- Failures ----------------------------------------------------------------------------------

TEST_F(BridgeDeposit, RefusalsBeforeAnyQuoteIsAsked)
{
    struct Case {
        std::string id, amount, sentence;
    };
    // eth:eth and tarvel:usdt are not vault table rows. sol:usdt has 6 decimals, so "1.1234567"
    // has one digit too many; "1,5", "0", "0.00" and "" are all refused as amounts.
    const std::vector<Case> cases = {
        {"eth:eth", "1", "This coin can't move to Tarvel."},
        {"tarvel:usdt", "1", "This coin can't move to Tarvel."},
        {"sol:usdc", "0", "Enter an amount."},
        {"eth:usdc", "0.00", "Enter an amount."},
        {"sol:usdt", "1.1234567", "Enter an amount."},
        {"arb:usdt", "1,5", "Enter an amount."},
        {"tron:usdt", "", "Enter an amount."},
    };
    // The five table coins read the vault list before their amount is refused, which the count
    // below depends on.
    for (const auto& c : cases)
        EXPECT_EQ(failureOf(c.id, c.amount), c.sentence) << c.id << " " << c.amount;
    // Only the coins in the table read the vault list.
    EXPECT_EQ(requestsTo("/api/bridge").size(), cases.size() - 2);
    // None of the refusals may reach a quote or the Signer.
    EXPECT_TRUE(requestsTo("/api/bridge/deposit/quote").empty());
    EXPECT_TRUE(signer.requests().empty());
}

TEST_F(BridgeDeposit, NetworkWithoutItsExactVaultIsClosed)
{
    // The vault list replaces the fixture's: "Ethereum" in capitals does not open ethereum, and
    // bnb has no row at all.
    server.reply("/api/bridge", {.body = R"({"vaults": [
        {"chain": "arbitrum", "vault": "0xAAAA00000000000000000000000000000000aa03"},
        {"chain": "Ethereum", "vault": "0xeeeE00000000000000000000000000000000ee01"}]})"});
    EXPECT_EQ(failureOf("eth:usdc"), "Ethereum isn't open on the bridge right now.");
    EXPECT_EQ(failureOf("bsc:usdt"), "BNB Chain isn't open on the bridge right now.");
    EXPECT_TRUE(requestsTo("/api/bridge/deposit/quote").empty());
}

TEST_F(BridgeDeposit, SignerWithoutSignaturesLeavesNothingToSend)
{
    // A Signer reply with no signatures, or an empty list, must stop both the Solana and the
    // authorization road.
    for (const char* reply : {R"({"v":1,"ok":true})", R"({"v":1,"ok":true,"signatures":[]})"}) {
        signer.reply(reply);
        EXPECT_EQ(failureOf("sol:usdc"), nothingSigned) << reply;
        EXPECT_EQ(failureOf("base:usdc"), nothingSigned) << reply;
    }
    // An ok:false reply from the Signer passes its error text through as the failure.
    signer.reply(R"({"v":1,"ok":false,"error":"Only USDC can be authorized."})");
    EXPECT_EQ(failureOf("eth:usdc"), "Only USDC can be authorized.");
    EXPECT_TRUE(requestsTo("/api/bridge/deposit/send").empty());
}

TEST_F(BridgeDeposit, BridgeRepliesThatAreNotObjectsOrFailPassThroughAsSentences)
{
    // A reply that is not an object becomes the generic sentence, while a 503 carrying an error
    // gives that error's text.
    server.reply("/api/bridge/deposit/quote", {.body = "[1]"});
    EXPECT_EQ(failureOf("eth:usdc"), "The bridge is unavailable.");
    server.reply("/api/bridge/deposit/quote", {.status = 503, .body = R"({"error":"Deposits are paused."})"});
    EXPECT_EQ(failureOf("sol:usdc"), "Deposits are paused.");
    // A vault list that is not an object throws HTTP::Problem instead of returning a failure
    // sentence.
    server.reply("/api/bridge", {.body = R"("down")"});
    EXPECT_THROW(deposit("eth:usdc"), HTTP::Problem);
    EXPECT_TRUE(signer.requests().empty());
}

TEST_F(BridgeDeposit, SendReplyWithoutAHashStillSucceedsWithoutALink)
{
    // A send reply with neither "signature" nor "hash" yields an empty hash and no link, yet the
    // deposit still counts as sent.
    server.reply("/api/bridge/deposit/send", {.body = "{}"});
    EXPECT_EQ(deposit("sol:usdc"), (SentTx{"", std::nullopt, ChainID::sol}));
    EXPECT_EQ(deposit("base:usdc"), (SentTx{"", std::nullopt, ChainID::base}));
}

// --- The authorization's own nonce -------------------------------------------------------------

TEST_F(BridgeDeposit, OwnNonceIsFreshForEachDeposit)
{
    // Two deposits with the default random source must draw two different nonces.
    deposit("eth:usdc");
    deposit("eth:usdc");

    const auto records = signingRecords();
    ASSERT_EQ(records.size(), 2u);
    for (const auto& record : records) {
        const std::string& nonce = record.auth.value().nonceB;
        // 66 characters is "0x" plus 64 hex digits, written in lower case, never equal to the
        // quote's nonceA.
        EXPECT_EQ(nonce.size(), 66u);
        EXPECT_EQ(nonce, ASCII::lowercased(nonce));
        EXPECT_NE(nonce, record.auth->nonceA);
    }
    EXPECT_NE(records[0].auth->nonceB, records[1].auth->nonceB);
}

TEST_F(BridgeDeposit, FailingRandomSourceStopsTheDepositBeforeTheSigner)
{
    // A random source that reports failure must stop the deposit before signing, with its own
    // sentence.
    random = [](std::span<std::uint8_t>) { return false; };
    EXPECT_EQ(failureOf("arb:usdc"), "Your system couldn't make the random number a deposit needs. Try again.");
    EXPECT_TRUE(signer.requests().empty());
    EXPECT_TRUE(requestsTo("/api/bridge/deposit/send").empty());
}

} // namespace
} // namespace tarvel
