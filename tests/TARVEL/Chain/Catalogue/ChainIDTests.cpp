/*
 * Tests the chain identifiers: their raw text and its exact parsing, their JSON form, the explorer
 * page built for an address, and the checks that tell whether text fits a chain's address family.
 * The explorer pages follow the endpoint settings in force, so an override redirects them. The EVM
 * cases run every sample against every chain, so each chain outside the EVM family is also checked
 * to refuse those samples.
 */
#include "TARVEL/Chain/Catalogue/ChainID.hpp"
#include "TARVEL/Chain/Net/EndpointSettings.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tarvel {
namespace {

TEST(ChainID, RawValuesRoundTripInDeclarationOrder)
{
    // The texts are listed in allCases order and the loop index pairs them, so reordering the enum
    // without this list fails here.
    const char* expected[] = {"tarvel", "sol", "eth", "tron", "bsc", "btc", "base", "arb"};
    for (std::size_t i = 0; i < Chains::allCases.size(); ++i) {
        EXPECT_EQ(Chains::rawValue(Chains::allCases[i]), expected[i]);
        EXPECT_EQ(Chains::fromRaw(expected[i]), Chains::allCases[i]);
    }
}

TEST(ChainID, ConstructionIsAnExactMatch)
{
    // Upper case, a longer name, leading or trailing blanks, empty text and a coin symbol are all
    // refused, so fromRaw neither trims nor folds case.
    for (const char* text : {"ETH", "Ethereum", " eth", "eth ", "", "bnb"})
        EXPECT_FALSE(Chains::fromRaw(text).has_value()) << text;
}

TEST(ChainID, JSONFormIsTheRawValue)
{
    for (auto chain : Chains::allCases) {
        // The JSON form is the raw string, and reading it back must give the same chain.
        const nlohmann::json json = chain;
        EXPECT_EQ(json, Chains::rawValue(chain));
        EXPECT_EQ(json.get<ChainID>(), chain);
    }
    // A wrongly cased or empty string, a number, null and an array must each throw a json
    // exception rather than map to a chain.
    for (const char* text : {R"("ETH")", R"("Ethereum")", R"("")", "3", "null", R"(["eth"])"})
        EXPECT_THROW(nlohmann::json::parse(text).get<ChainID>(), nlohmann::json::exception) << text;
}

TEST(ChainID, AddressPagesUseEachExplorersPath)
{
    const std::string address = "AbC123";
    struct Case {
        ChainID chain;
        std::optional<std::string> url;
    };
    // tarvel has no explorer page, and tron's path carries a fragment marker, so paths are set per
    // chain rather than following one pattern.
    const Case cases[] = {
        {ChainID::tarvel, std::nullopt},
        {ChainID::sol, "https://solscan.io/account/AbC123"},
        {ChainID::eth, "https://etherscan.io/address/AbC123"},
        {ChainID::tron, "https://tronscan.org/#/address/AbC123"},
        {ChainID::bsc, "https://bscscan.com/address/AbC123"},
        {ChainID::btc, "https://mempool.space/address/AbC123"},
        {ChainID::base, "https://basescan.org/address/AbC123"},
        {ChainID::arb, "https://arbiscan.io/address/AbC123"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Chains::addressURL(c.chain, address), c.url) << Chains::rawValue(c.chain);
}

TEST(ChainID, AddressPageIsNoneWhenTheTextIsNotAURL)
{
    // Blanks, a newline, non-ASCII bytes and angle brackets would not make a valid URL, so
    // addressURL gives no value rather than a broken link.
    for (const char* address : {"a b", "a\nb", "\xc3\xa9", "<script>"})
        EXPECT_EQ(Chains::addressURL(ChainID::eth, address), std::nullopt) << address;
    // The own chain has no page, whatever the address.
    EXPECT_EQ(Chains::addressURL(ChainID::tarvel, "0xabc"), std::nullopt);
}

TEST(ChainID, AddressPagesFollowReplacedSettings)
{
    // Starts from the built-in settings and changes two bases: btc reads bitcoinExplorerBase and
    // eth reads explorerBases, as the two expectations show.
    auto settings = EndpointSettings::builtIn();
    settings.explorerBases[ChainID::eth] = "https://127.0.0.1:8443";
    settings.bitcoinExplorerBase = "https://127.0.0.1:8444";
    // The override stays in force until replaced is destroyed at the end of the test.
    const Endpoints::TestOverride replaced(settings);
    EXPECT_EQ(Chains::addressURL(ChainID::eth, "x"), "https://127.0.0.1:8443/address/x");
    EXPECT_EQ(Chains::addressURL(ChainID::btc, "x"), "https://127.0.0.1:8444/address/x");
}

// The one address test of the app: the family's syntax, and an EVM address's checksum capitals
// when it is written in mixed case.
TEST(ChainID, AnAddressFitsItsNetworkAndATypoInItsCapitalsIsCaught)
{
    using Fit = Chains::AddressFit;
    const std::string right = "0x9858EfFD232B4033E47d90003D41EC34EcaEda94";
    struct Case {
        const char* name;
        std::string address;
        Fit onEVM;
    };
    // Each case gives its result on an EVM chain. Mixed case with wrong capitals is a typo, even
    // when only a digit changed, because the checksum no longer matches. All lower or all upper
    // case carries no checksum and fits. Surrounding blanks are ignored, and 41 characters is too
    // short.
    const Case cases[] = {
        {"right capitals", right, Fit::fits},
        {"one capital changed", "0x9858efFD232B4033E47d90003D41EC34EcaEda94", Fit::typo},
        {"a digit changed under the old capitals", "0x9858EfFD232B4033E47d90003D41EC34EcaEda95", Fit::typo},
        {"all lower", "0x9858effd232b4033e47d90003d41ec34ecaeda94", Fit::fits},
        {"all upper", "0X9858EFFD232B4033E47D90003D41EC34ECAEDA94", Fit::fits},
        {"blanks around", " " + right + "\n", Fit::fits},
        {"too short", right.substr(0, 41), Fit::notOnNetwork},
    };
    for (const auto& c : cases) {
        for (ChainID chain : Chains::allCases) {
            SCOPED_TRACE(std::string(c.name) + " on " + std::string(Chains::rawValue(chain)));
            // Every non-EVM chain expects notOnNetwork, and addressFits must be true exactly when
            // addressFit gives fits.
            const Fit want = Chains::takesEVMAddress(chain) ? c.onEVM : Fit::notOnNetwork;
            EXPECT_EQ(Chains::addressFit(c.address, chain), want);
            EXPECT_EQ(Chains::addressFits(c.address, chain), want == Fit::fits);
        }
    }
    // tarvel counts as an EVM chain here, so it takes the same address form as eth.
    const std::pair<ChainID, bool> evmFamily[] = {
        {ChainID::tarvel, true}, {ChainID::sol, false}, {ChainID::eth, true},  {ChainID::tron, false},
        {ChainID::bsc, true},    {ChainID::btc, false}, {ChainID::base, true}, {ChainID::arb, true},
    };
    for (const auto& [chain, evm] : evmFamily)
        EXPECT_EQ(Chains::takesEVMAddress(chain), evm) << Chains::rawValue(chain);
    // One sample each for tron, sol and btc must fit its own network.
    EXPECT_EQ(Chains::addressFit("TUEZSdKsoDHQMeZwihtdoBiN46zxhGWYdH", ChainID::tron), Fit::fits);
    EXPECT_EQ(Chains::addressFit("HAgk14JpMQLgt6rVgv7cBQFJWFto5Dqxi472uT3DKpqk", ChainID::sol), Fit::fits);
    EXPECT_EQ(Chains::addressFit("bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu", ChainID::btc), Fit::fits);

    // addressProblem gives no text when the address fits; otherwise it gives a sentence that names
    // either the checksum typo or the network expected.
    EXPECT_EQ(Chains::addressProblem(right, ChainID::base), std::nullopt);
    EXPECT_EQ(Chains::addressProblem("0x9858EfFD232B4033E47d90003D41EC34EcaEda95", ChainID::arb),
              "That address has a typo: its capital letters don't match its checksum.");
    EXPECT_EQ(Chains::addressProblem(right, ChainID::btc), "That isn't a Bitcoin address.");
    EXPECT_EQ(Chains::addressProblem("0x12", ChainID::bsc), "That isn't a BNB Chain address.");
}

} // namespace
} // namespace tarvel
