/*
 * Table-driven checks of the receive screen's rules, with no widgets or model involved. They cover
 * the coin text and address note of each network, stable-first sorting, and the deposit sentence
 * built from the bridge's reply. They also cover which wallet address and bridge key each network
 * uses, whether a vault list serves a network, and whether a text is an address on a given
 * network.
 */
#include "TARVEL/Screens/Receive/ReceiveRules.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvel {
namespace {

TEST(ReceiveRules, SymbolsTextAndAddressNoteOfEachNetwork)
{
    const struct {
        ChainID chain;
        std::string symbols;
    } cases[] = {
        {ChainID::sol, "USDC, USDT or SOL"},  {ChainID::eth, "USDC, USDT or ETH"},  {ChainID::tron, "USDT or TRX"},
        {ChainID::bsc, "USDC, USDT or BNB"},  {ChainID::btc, "BTC"},                {ChainID::base, "USDC or ETH"},
        {ChainID::arb, "USDC, USDT or ETH"},
    };
    for (const auto& c : cases) {
        // Labels any failure inside the loop with the network's name.
        SCOPED_TRACE(std::string(Chains::name(c.chain)));
        EXPECT_EQ(Receive::symbolsText(c.chain), c.symbols);
    }
    EXPECT_EQ(Receive::addressNote(ChainID::btc),
              "Send only BTC on Bitcoin to this address. Coins stay on Bitcoin until you swap or move them.");
}

TEST(ReceiveRules, SortAssetsPutsStableCoinsFirstAndKeepsTies)
{
    auto coin = [](std::string id, std::string symbol, bool stable) {
        // Only the id, the symbol and the two flags vary. The two flags are always set opposite to
        // each other from `stable`.
        return Asset{std::move(id), ChainID::sol, std::move(symbol), "", 6, std::nullopt, !stable, stable, std::nullopt};
    };
    std::vector<Asset> assets = {coin("a", "SOL", false), coin("b", "USDT", true), coin("c", "BONK", false),
                                 coin("d", "USDC", true), coin("e", "USDC", true)};
    // Expected order: the stable coins first, then the rest, each group by symbol. USDC (d, e)
    // comes before USDT (b), and BONK (c) before SOL (a). The two USDC coins keep their input
    // order, d before e.
    sortAssets(assets);
    std::vector<std::string> ids;
    for (const auto& asset : assets)
        ids.push_back(asset.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"d", "e", "b", "c", "a"}));
}

TEST(ReceiveRules, DepositSentenceFallsBackForWhatTheBridgeLeftEmpty)
{
    const struct {
        TarvelAPI::DepositAddress deposit;
        std::string sentence;
    } cases[] = {
        {{"x", "USDC or USDT", "5 USDC", "about 2 minutes"},
         "Send only USDC or USDT on Solana. It arrives as USD₮ on Tarvel in about 2 minutes, from 5 USDC."},
        {{"x", "", "", ""}, "Send only USDC or USDT on Solana. It arrives as USD₮ on Tarvel."},
        {{"x", "USDC", "1 USDC", ""}, "Send only USDC on Solana. It arrives as USD₮ on Tarvel, from 1 USDC."},
        {{"x", "USDT", "", "1 minute"}, "Send only USDT on Solana. It arrives as USD₮ on Tarvel in 1 minute."},
    };
    // The network name is passed in as text. An empty reply field drops its clause, and empty
    // coins fall back to "USDC or USDT".
    for (const auto& c : cases)
        EXPECT_EQ(Receive::depositSentence(c.deposit, "Solana"), c.sentence);
}

TEST(ReceiveRules, NetworksAddressesAndBridgeKeys)
{
    // Order of the book's fields as the checks below read them: the EVM address, Tron, Solana,
    // Bitcoin.
    const WalletAddressBook book{"0xevm", "Ttron", "sol", "bc1"};
    EXPECT_EQ(Receive::address(ChainID::sol, book), "sol");
    EXPECT_EQ(Receive::address(ChainID::tron, book), "Ttron");
    EXPECT_EQ(Receive::address(ChainID::btc, book), "bc1");
    // Tarvel and every EVM network share the first address.
    for (auto chain : {ChainID::tarvel, ChainID::eth, ChainID::bsc, ChainID::base, ChainID::arb})
        EXPECT_EQ(Receive::address(chain, book), "0xevm");

    // BNB Chain's key is "bnb" and Arbitrum's is "arbitrum". Bitcoin and Tarvel have no key.
    EXPECT_EQ(Receive::bridgeKey(ChainID::bsc), "bnb");
    EXPECT_EQ(Receive::bridgeKey(ChainID::arb), "arbitrum");
    EXPECT_FALSE(Receive::bridgeKey(ChainID::btc));
    EXPECT_FALSE(Receive::bridgeKey(ChainID::tarvel));

    // The vault's first field, "bnb", equals BNB Chain's bridge key, so that network is served.
    // Ethereum is not, and an empty vault list serves nothing.
    const std::vector<Bridge::Vault> vaults = {Bridge::Vault{"bnb", "BNB", "0x1", {}, {}, {}}};
    EXPECT_TRUE(Receive::bridgeServes(ChainID::bsc, vaults));
    EXPECT_FALSE(Receive::bridgeServes(ChainID::eth, vaults));
    EXPECT_FALSE(Receive::bridgeServes(ChainID::bsc, {}));
}

TEST(ReceiveRules, DepositAddressMustBeAnAddressOfItsNetwork)
{
    const struct {
        ChainID chain;
        std::string text;
        bool fits;
    } cases[] = {
        {ChainID::sol, "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v", true},
        {ChainID::sol, " EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v", false},
        {ChainID::sol, "0x9858effd232b4033e47d90003d41ec34ecaeda94", false},
        {ChainID::tron, "TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t", true},
        {ChainID::tron, "TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6u", false},
        {ChainID::eth, "0x9858effd232b4033e47d90003d41ec34ecaeda94", true},
        {ChainID::eth, "0x9858effd232b4033e47d90003d41ec34ecaeda94\n", false},
        {ChainID::arb, "TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t", false},
        {ChainID::bsc, "", false},
    };
    // Per the cases, a leading blank or a trailing newline fails. So does a valid Tron address
    // with its last character changed, a text of one network's form on another network, and an
    // empty text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Receive::isAddressOn(c.chain, c.text), c.fits);
    }
}

} // namespace
} // namespace tarvel
