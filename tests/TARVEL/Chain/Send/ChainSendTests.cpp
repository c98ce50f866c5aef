/*
 * Exercises ChainSend::baseUnits and ChainSend::txURL with table-driven cases, each comparing an
 * optional result where nullopt means the input is refused. The first txURL test runs with
 * endpoint settings changed through an Endpoints::TestOverride. The second expects the built-in
 * explorers with no override in place.
 */
#include "TARVEL/Chain/Send/ChainSend.hpp"

#include "TARVEL/Chain/Net/EndpointSettings.hpp"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

// Traced rows: "1.5" at 2 decimals pads the fraction to "50" and joins it to "150". "000.01" loses
// its leading zeros and gives "1". More fraction digits than decimals, as in "0.0000001" at 6, is
// refused rather than rounded. Zero amounts, signs, spaces, commas and exponents are refused.
// Decimals outside 0 to 255 give no value, so a huge count never builds a huge string.
TEST(ChainSendBaseUnits, PadsTheFractionAndNeverRounds)
{
    struct Case {
        std::string text;
        std::int64_t decimals;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"1.5", 2, "150"},
        {"5.", 2, "500"},
        {".5", 2, "50"},
        {"000.01", 2, "1"},
        {"1", 0, "1"},
        {"1.5", 18, "1500000000000000000"},
        {"0.000001", 6, "1"},
        {"123456789.123456789012345678", 18, "123456789123456789012345678"},
        {"0.0000001", 6, std::nullopt},
        {"1.5", 0, std::nullopt},
        {"0", 6, std::nullopt},
        {"0.000", 6, std::nullopt},
        {"", 6, std::nullopt},
        {".", 6, std::nullopt},
        {"1.2.3", 6, std::nullopt},
        {"1,5", 6, std::nullopt},
        {"-1", 6, std::nullopt},
        {" 1", 6, std::nullopt},
        {"1e3", 6, std::nullopt},
        // The widest a token can declare, and far past it: no value rather than exhausted memory.
        {"1", 255, "1" + std::string(255, '0')},
        {"1", 256, std::nullopt},
        {"1", std::int64_t{1} << 40, std::nullopt},
        {"1", -1, std::nullopt},
    };
    // Each failing row reports its text and decimal count.
    for (const auto& c : cases)
        EXPECT_EQ(ChainSend::baseUnits(c.text, c.decimals), c.expected) << c.text << " @" << c.decimals;
}

// Bitcoin takes its base from bitcoinExplorerBase, while the other chains keep their built-in
// explorers. Empty hashes, hashes with a space or a quote, and the Tarvel chain give no link.
TEST(ChainSendTxURL, ExplorerLinkOfEachNetwork)
{
    auto settings = EndpointSettings::builtIn();
    settings.bitcoinExplorerBase = "https://btc.example";
    // A Bitcoin entry in the general map is set only to show that Bitcoin ignores it.
    settings.explorerBases[ChainID::btc] = "https://not-used-for-bitcoin.example";
    Endpoints::TestOverride override(settings);

    struct Case {
        ChainID chain;
        std::string hash;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {ChainID::sol, "5Kd3", "https://solscan.io/tx/5Kd3"},
        {ChainID::eth, "0xab", "https://etherscan.io/tx/0xab"},
        {ChainID::tron, "c0ffee", "https://tronscan.org/#/transaction/c0ffee"},
        {ChainID::bsc, "0xab", "https://bscscan.com/tx/0xab"},
        {ChainID::btc, "beef", "https://btc.example/tx/beef"},
        {ChainID::base, "0xab", "https://basescan.org/tx/0xab"},
        {ChainID::arb, "0xab", "https://arbiscan.io/tx/0xab"},
        {ChainID::eth, "", std::nullopt},
        {ChainID::tarvel, "0xab", std::nullopt},
        {ChainID::eth, "0x ab", std::nullopt},
        {ChainID::eth, "0xab\"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hash);
        EXPECT_EQ(ChainSend::txURL(c.chain, c.hash), c.expected);
    }
}

// With no override, Bitcoin falls back to mempool.space, and Tron's explorer uses its
// "#/transaction/" path rather than "/tx/".
TEST(ChainSendTxURL, BuiltInExplorersUseEachOnesPath)
{
    struct Case {
        ChainID chain;
        std::string hash;
        std::optional<std::string> url;
    };
    const Case cases[] = {
        {ChainID::sol, "5xSig", "https://solscan.io/tx/5xSig"},
        {ChainID::eth, "0xab", "https://etherscan.io/tx/0xab"},
        {ChainID::tron, "ab12", "https://tronscan.org/#/transaction/ab12"},
        {ChainID::btc, "ab12", "https://mempool.space/tx/ab12"},
        {ChainID::arb, "0xab", "https://arbiscan.io/tx/0xab"},
        {ChainID::tarvel, "0xab", std::nullopt},
        {ChainID::eth, "", std::nullopt},
        {ChainID::eth, "0x ab", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChainSend::txURL(c.chain, c.hash), c.url) << Chains::rawValue(c.chain) << " " << c.hash;
}

} // namespace
} // namespace tarvel
