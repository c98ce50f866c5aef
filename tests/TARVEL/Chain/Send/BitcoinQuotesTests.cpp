/*
 * Tests how ChainSend::prepare builds a Bitcoin quote from a block explorer on a loopback test
 * server. It fetches the wallet's coin list first, then the fee recommendations, and plans inputs,
 * a payment output and change back to the wallet. The BitcoinQuotes fixture points the explorer
 * settings at the server and seeds default answers, and each test replaces the coin or fee reply
 * before quoting. Cases cover how the fee rate is read, which explorer replies are refused and
 * whether fees were still asked for, the 200-coin cap, HTTP failures passed through, and how
 * decodeUTXOs turns explorer entries into inputs.
 */
#include "TARVEL/Chain/Send/ChainSend.hpp"

#include "TARVEL/Chain/Net/HTTP.hpp"
#include "TARVEL/Chain/Reads/PriceSource.hpp"
#include "TarvelKit/Signing/ChainPolicy.hpp"
#include "support/CatalogueAssets.hpp"
#include "support/FakeSendNetwork.hpp"
#include "support/JSONPrinting.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvel {
namespace {

using testing::catalogueAsset;
using testing::dec;
using testing::secondsNow;
using testing::sendingWallet;
using Input = BitcoinTx::Input;
using Output = BitcoinTx::Output;
using Reply = testing::TestServer::Reply;

const std::string recipient = "bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4";
// A 64-character txid, the length decodeUTXOs keeps whole.
const std::string txA(64, 'a');
const std::string txB(64, 'b');
// The explorer's name in this sentence is the one the fixture sets in `bitcoinExplorerName`.
const std::string explorerSilent = "Test Explorer didn't answer.";
const std::string nothingToSpend = "No bitcoin to spend at this address yet.";

// One explorer coin entry, always marked confirmed, with the three members decodeUTXOs requires.
JSONValue coin(const std::string& txid, std::int64_t vout, std::int64_t value)
{
    return JSONValue(JSONValue::Object{
        {"txid", txid},
        {"vout", vout},
        {"value", value},
        {"status", JSONValue(JSONValue::Object{{"confirmed", true}})},
    });
}

// Serialises the entries as a JSON array to serve as the coin list body.
Reply listOf(JSONValue::Array entries)
{
    return {.body = JSONValue(std::move(entries)).dump()};
}

// Splices the half-hour rate in as raw JSON text, so callers can pass decimals, exponents or
// non-numbers; the other rates are decoys that must not be chosen.
Reply feesWithHalfHour(const std::string& rateJSON)
{
    return {.body = R"({"fastestFee":40,"halfHourFee":)" + rateJSON + R"(,"hourFee":8,"minimumFee":1})"};
}

// The fake network with a Bitcoin explorer that lists one coin of 100000 sat for the wallet and
// recommends 10 sat/vB for the next half hour.
class BitcoinQuotes : public testing::FakeSendNetwork {
protected:
    // Swaps in a copy of the default endpoint settings whose explorer base is the server's /btc
    // path, so every explorer request lands on paths the test can answer and inspect.
    BitcoinQuotes()
    {
        EndpointSettings settings = Endpoints::settings();
        settings.bitcoinExplorerBase = server.url("/btc");
        settings.bitcoinExplorerName = "Test Explorer";
        endpoints.reset();
        endpoints.emplace(std::move(settings));
        // Default state: a single 100000-sat coin and a 10 sat/vB half-hour rate, which later
        // tests override per case.
        answerCoins(listOf({coin(txA, 0, 100000)}));
        answerFees(feesWithHalfHour("10"));
    }

    void answerCoins(Reply reply) { server.reply(coinsPath, std::move(reply)); }
    void answerFees(Reply reply) { server.reply(feesPath, std::move(reply)); }

    // An empty PriceSource by default, so quotes made without prices have no dollar fee.
    Prepared quote(const std::string& amount, const PriceSource& prices = {})
    {
        return ChainSend::prepare(catalogueAsset("btc:btc"), recipient, amount, sendingWallet, prices);
    }

    // Returns the thrown sentence, or "" when the quote succeeds, so success and failure can be
    // compared in one expectation.
    std::string quoteFailure(const std::string& amount)
    {
        try {
            quote(amount);
        } catch (const std::exception& error) {
            return error.what();
        }
        return "";
    }

    // The coin-list path embeds the wallet's bitcoin address, so a request for any other address
    // would get no seeded answer.
    const std::string coinsPath = "/btc/api/address/" + sendingWallet.bitcoin + "/utxo";
    const std::string feesPath = "/btc/api/v1/fees/recommended";
};

// The wallet's own addresses on every chain, which ChainPolicy::check uses to judge the quote's
// outputs.
const ChainPolicy::Own own(sendingWallet.evm, sendingWallet.tron, sendingWallet.solana, sendingWallet.bitcoin);

TEST_F(BitcoinQuotes, QuotePlansFromTheExplorersCoinsWithChangeBackToTheWallet)
{
    // Bitcoin at 60000 dollars: the 1410-sat fee is 0.0000141 BTC, and 0.0000141 × 60000 gives the
    // 0.846 expected below.
    auto prices = std::make_shared<PriceTable>();
    prices->replace({{"coingecko:bitcoin", dec("60000")}});

    // One input and two outputs are 141 vbytes: 1410 sat at 10 sat/vB.
    const Prepared prepared = quote("0.0005", prices);

    // The quote spends the one explorer coin whole: 0.0005 BTC is 50000 sat to the recipient, and
    // 100000 − 50000 − 1410 = 48590 sat returns as change.
    EXPECT_EQ(prepared.sign.kind, ChainSign::Kind::btc);
    EXPECT_EQ(prepared.sign.btcInputs, (std::vector<Input>{{txA, 0, 100000}}));
    EXPECT_EQ(prepared.sign.btcOutputs,
              (std::vector<Output>{{recipient, 50000}, {sendingWallet.bitcoin, 100000 - 50000 - 1410}}));
    EXPECT_EQ(prepared.feeText, "0.0000141 BTC");
    EXPECT_EQ(prepared.note, "10 sat/vB · about 30 minutes");
    EXPECT_EQ(prepared.feeUSD, dec("0.846"));
    EXPECT_EQ(prepared.relayToken, std::nullopt);
    EXPECT_EQ(prepared.tronTx, std::nullopt);
    EXPECT_EQ(prepared.expires, std::nullopt);
    // nullopt means the policy check finds nothing to object to in the planned transaction.
    EXPECT_EQ(ChainPolicy::check(prepared.sign, own, secondsNow()), std::nullopt);
    // The signing record must survive a JSON round trip unchanged, since it travels to the Signer
    // as JSON.
    EXPECT_EQ(ChainSign::fromJSON(prepared.sign.toJSON()), prepared.sign);

    // Exactly two explorer calls, the coin list before the fee recommendations.
    const auto asked = server.requests();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].method, "GET");
    EXPECT_EQ(asked[0].path, coinsPath);
    EXPECT_EQ(asked[1].method, "GET");
    EXPECT_EQ(asked[1].path, feesPath);
    // The bridge's call is not priced.
    EXPECT_EQ(quote("0.0005").feeUSD, std::nullopt);
}

// The half-hour rate is truncated to whole sat/vB and raised to at least 1; a missing, quoted or
// null value falls back to 5, and the fastest rate is never used in its place.
TEST_F(BitcoinQuotes, FeeRateIsTheHalfHourRecommendationInWholeSatoshis)
{
    struct Case {
        std::string feesBody;
        std::uint64_t rate;
    };
    const Case cases[] = {
        {R"({"halfHourFee":12})", 12},
        {R"({"halfHourFee":3.9})", 3},
        {R"({"halfHourFee":0})", 1},
        {R"({"halfHourFee":-4})", 1},
        {R"({"fastestFee":40})", 5},
        {R"({"halfHourFee":"12"})", 5},
        {R"({"halfHourFee":null})", 5},
    };
    for (const auto& c : cases) {
        // Each case replaces the fee reply; the coin reply stays the fixture's single 100000-sat
        // coin.
        answerFees({.body = c.feesBody});
        const Prepared prepared = quote("0.0005");
        // At 141 vbytes the fee is 141 × rate, e.g. 3.9 becomes 3 sat/vB, a 423-sat fee and 49577
        // sat of change.
        const std::uint64_t fee = 141 * c.rate;
        EXPECT_EQ(prepared.note, std::to_string(c.rate) + " sat/vB · about 30 minutes") << c.feesBody;
        EXPECT_EQ(prepared.sign.btcOutputs->at(1).value, 100000 - 50000 - fee) << c.feesBody;
    }
    // A rate beyond any integer is not replaced by a made-up one: no coins can pay it.
    answerFees(feesWithHalfHour("1e30"));
    // 1e30 sat/vB is kept rather than clamped or defaulted, so the fee outgrows the single coin
    // and the quote fails for lack of funds.
    EXPECT_EQ(quoteFailure("0.0005"), "Not enough bitcoin for this amount and the network fee.");
}

TEST_F(BitcoinQuotes, ExplorerAnswersWithoutCoinsToSpendAreRefused)
{
    // An entry with txid and value but no vout, which decodeUTXOs leaves out instead of failing
    // the whole list.
    const JSONValue withoutVout = JSONValue::parse(R"({"txid":")" + txA + R"(","value":100000})").value();
    // 200 entries that are skipped, followed by 50 spendable coins that lie past the cap.
    JSONValue::Array malformedThenGood(200, withoutVout);
    for (int i = 0; i < 50; ++i)
        malformedThenGood.push_back(coin(txB, i, 100000));

    struct Case {
        const char* name;
        Reply coins;
        Reply fees;
        std::string failure;
        bool feesAsked;
    };
    // A coin reply that is not a list of objects fails at once without asking for fees. Lists that
    // parse but yield nothing spendable fail only after fees are fetched, with the
    // nothing-to-spend sentence.
    const Case cases[] = {
        {"coin list an error object", {.body = R"({"error":"Invalid address"})"}, feesWithHalfHour("10"),
         explorerSilent, false},
        {"coin list with a bare number", listOf({coin(txA, 0, 100000), JSONValue(5)}), feesWithHalfHour("10"),
         explorerSilent, false},
        {"fees a list", listOf({coin(txA, 0, 100000)}), {.body = "[10]"}, explorerSilent, true},
        {"no coins", listOf({}), feesWithHalfHour("10"), nothingToSpend, true},
        {"no entry with a vout", listOf({withoutVout}), feesWithHalfHour("10"), nothingToSpend, true},
        // Skipped entries count toward the 200 the quote looks at.
        {"good coins only after the first 200", listOf(malformedThenGood), feesWithHalfHour("10"), nothingToSpend,
         true},
        {"coins short of amount and fee", listOf({coin(txA, 0, 50000)}), feesWithHalfHour("10"),
         "Not enough bitcoin for this amount and the network fee.", true},
    };
    for (const auto& c : cases) {
        answerCoins(c.coins);
        answerFees(c.fees);
        // Counts fee requests before and after, since the server keeps every request across cases.
        const std::size_t feesBefore = requestsTo(feesPath).size();
        EXPECT_EQ(quoteFailure("0.0005"), c.failure) << c.name;
        EXPECT_EQ(requestsTo(feesPath).size() > feesBefore, c.feesAsked) << c.name;
    }
}

TEST_F(BitcoinQuotes, OnlyTheFirst200CoinsAreOffered)
{
    // 250 coins of 1000 sat at 1 sat/vB: 200 of them hold 200000 sat and cost 13642 sat to
    // spend, too little for 0.0019 BTC, which all 250 could pay.
    JSONValue::Array many;
    for (int i = 0; i < 250; ++i)
        many.push_back(coin(txA, i, 1000));
    answerCoins(listOf(many));
    answerFees(feesWithHalfHour("1"));
    // 0.0015 BTC is 150000 sat, within what the first 200 coins can pay at 1 sat/vB.
    EXPECT_EQ(quoteFailure("0.0015"), "");
    EXPECT_EQ(quoteFailure("0.0019"), "Not enough bitcoin for this amount and the network fee.");
}

// A 500 from the coin list propagates as HTTP::Problem carrying the status, not as one of the
// quote's own sentences.
TEST_F(BitcoinQuotes, ExplorerHTTPFailuresPassThrough)
{
    answerCoins({.status = 500, .body = R"({"error":"Internal error"})"});
    try {
        quote("0.0005");
        // Reached only if the quote returned without throwing.
        ADD_FAILURE() << "quoted without coins";
    } catch (const HTTP::Problem& problem) {
        EXPECT_EQ(problem.kind(), HTTP::Problem::Case::status);
        EXPECT_EQ(problem.code(), 500);
    }
}

// Each case decodes a one-entry list: a usable entry becomes one Input, and an unusable one is
// dropped without throwing, giving an empty vector.
TEST(BitcoinCoins, ExplorerEntriesBecomeInputsOrAreLeftOut)
{
    // A 70-character txid, which decoding cuts to its first 64 characters.
    const std::string long70(70, 'c');
    struct Case {
        const char* name;
        std::string entryJSON;
        std::optional<Input> expected;
    };
    // Numbers given as text are accepted, and a numeric txid becomes its digits. vout must fit 0
    // to 4294967295 and value must not be negative; a missing member or a flag as txid drops the
    // entry.
    const Case cases[] = {
        {"whole entry", R"({"txid":")" + txA + R"(","vout":3,"value":1500})", Input{txA, 3, 1500}},
        {"long txid cut to 64", R"({"txid":")" + long70 + R"(","vout":0,"value":1})", Input{long70.substr(0, 64), 0, 1}},
        {"short txid whole", R"({"txid":"0123456789","vout":0,"value":1})", Input{"0123456789", 0, 1}},
        {"numeric txid as its digits", R"({"txid":12345,"vout":0,"value":1})", Input{"12345", 0, 1}},
        {"vout as decimal text", R"({"txid":"t","vout":"1","value":"2"})", Input{"t", 1, 2}},
        {"largest vout", R"({"txid":"t","vout":4294967295,"value":1})", Input{"t", 4294967295u, 1}},
        {"txid missing", R"({"vout":0,"value":1})", std::nullopt},
        {"txid a flag", R"({"txid":true,"vout":0,"value":1})", std::nullopt},
        {"vout missing", R"({"txid":"t","value":1})", std::nullopt},
        {"value missing", R"({"txid":"t","vout":0})", std::nullopt},
        {"vout below zero", R"({"txid":"t","vout":-1,"value":1})", std::nullopt},
        {"vout past 32 bits", R"({"txid":"t","vout":4294967296,"value":1})", std::nullopt},
        {"value below zero", R"({"txid":"t","vout":0,"value":-5})", std::nullopt},
        {"vout not a number", R"({"txid":"t","vout":"one","value":1})", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto inputs = ChainSend::decodeUTXOs({JSONValue::parse(c.entryJSON).value()});
        // An unusable entry expects an empty vector rather than an absent value.
        const auto expected = c.expected ? std::vector<Input>{*c.expected} : std::vector<Input>{};
        EXPECT_EQ(inputs, expected) << c.name;
    }
    // The explorer's order is kept.
    EXPECT_EQ(ChainSend::decodeUTXOs({coin(txB, 1, 7), coin(txA, 0, 9)}),
              (std::vector<Input>{{txB, 1, 7}, {txA, 0, 9}}));
}

} // namespace
} // namespace tarvel
