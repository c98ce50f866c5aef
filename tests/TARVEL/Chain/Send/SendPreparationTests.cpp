/*
 * Exercises whole send preparation through ChainSend::prepareForBridge and ChainSend::prepare: the
 * checks on recipient and amount that precede any request, the choice between the relay and the
 * chain's node, the relay client, the dollar fee from a PriceSource, and the Signer's acceptance
 * of every EVM catalogue send. The FakeSendNetwork fixture records every request, so tests can
 * tell which path was contacted or that none was.
 */
#include "TARVEL/Chain/Send/ChainSend.hpp"

#include "TARVEL/Chain/Net/HTTP.hpp"
#include "TarvelKit/Signing/ChainPolicy.hpp"
#include "TarvelKit/Tron/TronTx.hpp"
#include "support/CatalogueAssets.hpp"
#include "support/FakeSendNetwork.hpp"
#include "support/JSONPrinting.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace tarvel {
namespace {

using testing::catalogueAsset;
using testing::dec;
using testing::evmRecipient;
using testing::secondsNow;
using testing::sentenceOf;
using testing::sendingWallet;

// The wallet's own Solana address serves as a valid Solana recipient that is invalid on the other
// chains.
const std::string solanaRecipient = sendingWallet.solana;
// A Bitcoin address that every non-Bitcoin chain must reject.
const std::string bitcoinRecipient = "bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4";

class SendPreparation : public testing::FakeSendNetwork {};

// --- Checks before any network call ------------------------------------------------------------

TEST_F(SendPreparation, RefusesRecipientAndAmountBeforeAnyNetworkCall)
{
    // A copy of Solana USDC under another id and contract, used to reach the unsupported-token
    // refusal.
    Asset solanaToken = catalogueAsset("sol:usdc");
    solanaToken.id = "sol:bonk";
    solanaToken.contract = "DezXAZ8z7PnrnRJjz3wXBoRgixCa6xjnB7YaB1pPB263";

    struct Case {
        Asset asset;
        std::string recipient;
        std::string amount;
        std::string sentence;
    };
    // The decimal count in each amount sentence comes from the asset: 6, 8 and 18 here. The Tarvel
    // asset passes the recipient check with an EVM address and is then redirected to Send on
    // Tarvel.
    const Case cases[] = {
        {catalogueAsset("tron:trx"), evmRecipient, "1", "That isn't a Tron address."},
        {catalogueAsset("arb:eth"), solanaRecipient, "1", "That isn't a Arbitrum address."},
        {catalogueAsset("eth:usdt"), "0x1234", "1", "That isn't a Ethereum address."},
        {catalogueAsset("bsc:bnb"), bitcoinRecipient, "1", "That isn't a BNB Chain address."},
        {catalogueAsset("btc:btc"), evmRecipient, "1", "That isn't a Bitcoin address."},
        {catalogueAsset("sol:sol"), std::string(TronTx::usdtContract), "1", "That isn't a Solana address."},
        {catalogueAsset("tarvel:usdt"), solanaRecipient, "1", "That isn't a Tarvel address."},
        // Mixed-case capitals that don't match the checksum: a typo.
        {catalogueAsset("base:eth"), "0x9858EfFD232B4033E47d90003D41EC34EcaEda95", "1",
         "That address has a typo: its capital letters don't match its checksum."},
        // The recipient is tested before the amount.
        {catalogueAsset("base:usdc"), solanaRecipient, "1.1234567", "That isn't a Base address."},
        {catalogueAsset("eth:usdc"), evmRecipient, "1.1234567", "Enter an amount with up to 6 decimals."},
        {catalogueAsset("btc:btc"), bitcoinRecipient, "0.000000001", "Enter an amount with up to 8 decimals."},
        {catalogueAsset("bsc:bnb"), evmRecipient, "1,5", "Enter an amount with up to 18 decimals."},
        {catalogueAsset("tarvel:usdt"), evmRecipient, "1", "Use Send on Tarvel."},
        {solanaToken, solanaRecipient, "1", "Sending this token isn't supported yet."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sentenceOf([&] { ChainSend::prepareForBridge(c.asset, c.recipient, c.amount, sendingWallet); }),
                  c.sentence)
            << c.asset.id << " to " << c.recipient << " of " << c.amount;
    }
    // All of these refusals happen before any request is made.
    EXPECT_TRUE(server.requests().empty());
}

// --- Dispatch ------------------------------------------------------------------------------------

TEST_F(SendPreparation, RelayedStableCoinsGoToTheRelayAndEverythingElseToTheChainsNode)
{
    struct Case {
        std::string id;
        std::string amount;
        std::string path;
        ChainSign::Kind kind;
    };
    // Only USDC on Ethereum, Base and Arbitrum goes to the relay. USDT, and USDC on BNB Chain, go
    // to the chain's own node.
    const Case cases[] = {
        {"eth:usdc", "2.5", "/relay/evm/quote", ChainSign::Kind::usdcAuth},
        {"base:usdc", "2.5", "/relay/evm/quote", ChainSign::Kind::usdcAuth},
        {"arb:usdc", "2.5", "/relay/evm/quote", ChainSign::Kind::usdcAuth},
        {"arb:usdt", "2.5", "/arb", ChainSign::Kind::evmTx},
        {"bsc:usdc", "2.5", "/bsc", ChainSign::Kind::evmTx},
        {"eth:usdt", "2.5", "/eth", ChainSign::Kind::evmTx},
        // Too many decimals for a 6-decimal coin, fine for BNB Chain's 18-decimal USDT.
        {"bsc:usdt", "1.1234567", "/bsc", ChainSign::Kind::evmTx},
    };
    for (const auto& c : cases) {
        const Asset asset = catalogueAsset(c.id);
        // Requests accumulate across cases, so the count before each send is taken to see whether
        // this send reached the path.
        const std::size_t before = requestsTo(c.path).size();
        const Prepared prepared = ChainSend::prepareForBridge(asset, evmRecipient, c.amount, sendingWallet);
        EXPECT_GT(requestsTo(c.path).size(), before) << c.id;
        EXPECT_EQ(prepared.sign.kind, c.kind) << c.id;
        // The base record: the recipient exactly as given, the coin's own facts.
        EXPECT_EQ(prepared.sign.chain, std::string(Chains::rawValue(asset.chain))) << c.id;
        EXPECT_EQ(prepared.sign.purpose, ChainSign::Purpose::send) << c.id;
        EXPECT_EQ(prepared.sign.to, evmRecipient) << c.id;
        EXPECT_EQ(prepared.sign.units, ChainSend::baseUnits(c.amount, asset.decimals)) << c.id;
        EXPECT_EQ(prepared.sign.symbol, asset.symbol) << c.id;
        EXPECT_EQ(prepared.sign.decimals, asset.decimals) << c.id;
        EXPECT_EQ(prepared.sign.token, asset.contract) << c.id;
    }
    EXPECT_TRUE(requestsTo("/unused").empty());
}

// --- The relay client ----------------------------------------------------------------------------

TEST_F(SendPreparation, RelayClientPostsTheBodyAndWantsAnObjectBack)
{
    // relay(name, body) posts to /relay/<name>. A reply that is JSON but not an object reads as an
    // unavailable relay.
    server.reply("/relay/ok", {.body = R"({"id":"q1"})"});
    server.reply("/relay/array", {.body = R"([{"id":"q1"}])"});
    server.reply("/relay/string", {.body = R"("busy")"});
    server.reply("/relay/down", {.status = 503, .body = R"({"error":"Relay paused."})"});
    const JSONValue body(JSONValue::Object{{"chain", "eth"}});

    EXPECT_EQ(ChainSend::relay("ok", body), JSONValue(JSONValue::Object{{"id", "q1"}}));
    const auto sent = requestsTo("/relay/ok").at(0);
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(JSONValue::parse(sent.body), body);

    for (const char* path : {"array", "string"})
        EXPECT_EQ(sentenceOf([&] { ChainSend::relay(path, body); }), "The relay is unavailable.") << path;
    try {
        // An error status is not turned into the unavailable sentence. It surfaces as
        // HTTP::Problem carrying the body's error message.
        ChainSend::relay("down", body);
        ADD_FAILURE() << "a refused status passed";
    } catch (const HTTP::Problem& problem) {
        EXPECT_EQ(problem.kind(), HTTP::Problem::Case::status);
        EXPECT_EQ(problem.code(), 503);
        EXPECT_EQ(problem.message(), "Relay paused.");
    }
}

// --- The fee in dollars --------------------------------------------------------------------------

TEST_F(SendPreparation, FeeInDollarsComesFromTheLivePriceTableOnly)
{
    // A Base ETH send: 21000 gas at 2 × 10 gwei + 2 gwei is 0.000462 ETH.
    auto prices = std::make_shared<PriceTable>();
    prices->replace({{"coingecko:ethereum", dec("3400")}, {"coingecko:tether", dec("0.9998")}});
    auto withoutETH = std::make_shared<PriceTable>();
    withoutETH->replace({{"coingecko:tether", dec("0.9998")}});
    // After the inner block ends, gone refers to a table that no longer has an owner, and the
    // expected result treats it as no source.
    PriceSource gone;
    {
        auto vanished = std::make_shared<PriceTable>();
        vanished->replace({{"coingecko:ethereum", dec("3400")}});
        gone = vanished;
    }

    struct Case {
        const char* name;
        std::string id;
        PriceSource source;
        std::optional<Decimal> feeUSD;
    };
    const Case cases[] = {
        {"priced", "base:eth", prices, dec("1.5708")},
        {"no price for the fee coin", "base:eth", withoutETH, std::nullopt},
        {"price table gone", "base:eth", gone, std::nullopt},
        {"no price source", "base:eth", PriceSource{}, std::nullopt},
        // The relay's fee is already in dollars, whatever the source.
        {"relayed, priced", "base:usdc", prices, dec("0.35")},
        {"relayed, no price source", "base:usdc", PriceSource{}, dec("0.35")},
    };
    for (const auto& c : cases) {
        const Prepared prepared = ChainSend::prepare(catalogueAsset(c.id), evmRecipient, "0.5", sendingWallet, c.source);
        EXPECT_EQ(prepared.feeUSD, c.feeUSD) << c.name;
    }
    // Without a price source, prepareForBridge gives no dollar fee for a native-coin send.
    EXPECT_EQ(ChainSend::prepareForBridge(catalogueAsset("base:eth"), evmRecipient, "0.5", sendingWallet).feeUSD,
              std::nullopt);
}

// --- What the Signer will check ------------------------------------------------------------------

TEST_F(SendPreparation, EverySendOnEveryEVMChainPassesTheSignersCheck)
{
    auto prices = std::make_shared<PriceTable>();
    // ETH and BNB prices cover the fee coin of every EVM chain, since Base and Arbitrum pay fees
    // in ETH.
    prices->replace({{"coingecko:ethereum", dec("3400")}, {"coingecko:binancecoin", dec("600")}});
    const ChainPolicy::Own own(sendingWallet.evm, sendingWallet.tron, sendingWallet.solana, sendingWallet.bitcoin);

    // The collected chains prove the catalogue reached all four EVM networks, not just some.
    std::set<ChainID> chains;
    for (const Asset& asset : Asset::catalogue()) {
        if (!ChainPolicy::evmChainIds().contains(Chains::rawValue(asset.chain)))
            continue;
        const Prepared quote = ChainSend::prepare(asset, evmRecipient, "1.5", sendingWallet, prices);
        // No objection from the Signer's policy check, given the wallet's own addresses and the
        // current time.
        EXPECT_EQ(ChainPolicy::check(quote.sign, own, secondsNow()), std::nullopt) << asset.id;
        // The record crosses to the Signer as JSON and must arrive unchanged.
        EXPECT_EQ(ChainSign::fromJSON(quote.sign.toJSON()), quote.sign) << asset.id;
        EXPECT_TRUE(quote.feeUSD.has_value()) << asset.id;
        chains.insert(asset.chain);
    }
    EXPECT_EQ(chains, (std::set<ChainID>{ChainID::eth, ChainID::bsc, ChainID::base, ChainID::arb}));
}

} // namespace
} // namespace tarvel
