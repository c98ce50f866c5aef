#include "TARVEL/Chain/Catalogue/ChainID.hpp"
#include "TARVEL/Chain/Net/EndpointSettings.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tarvel {
namespace {

TEST(ChainID, RawValuesRoundTripInDeclarationOrder)
{
    const char* expected[] = {"tarvel", "sol", "eth", "tron", "bsc", "btc", "base", "arb"};
    for (std::size_t i = 0; i < Chains::allCases.size(); ++i) {
        EXPECT_EQ(Chains::rawValue(Chains::allCases[i]), expected[i]);
        EXPECT_EQ(Chains::fromRaw(expected[i]), Chains::allCases[i]);
    }
}

TEST(ChainID, ConstructionIsAnExactMatch)
{
    for (const char* text : {"ETH", "Ethereum", " eth", "eth ", "", "bnb"})
        EXPECT_FALSE(Chains::fromRaw(text).has_value()) << text;
}

TEST(ChainID, JSONFormIsTheRawValue)
{
    for (auto chain : Chains::allCases) {
        const nlohmann::json json = chain;
        EXPECT_EQ(json, Chains::rawValue(chain));
        EXPECT_EQ(json.get<ChainID>(), chain);
    }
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
    for (const char* address : {"a b", "a\nb", "\xc3\xa9", "<script>"})
        EXPECT_EQ(Chains::addressURL(ChainID::eth, address), std::nullopt) << address;
    // The own chain has no page, whatever the address.
    EXPECT_EQ(Chains::addressURL(ChainID::tarvel, "0xabc"), std::nullopt);
}

TEST(ChainID, AddressPagesFollowReplacedSettings)
{
    auto settings = EndpointSettings::builtIn();
    settings.explorerBases[ChainID::eth] = "https://127.0.0.1:8443";
    settings.bitcoinExplorerBase = "https://127.0.0.1:8444";
    const Endpoints::TestOverride replaced(settings);
    EXPECT_EQ(Chains::addressURL(ChainID::eth, "x"), "https://127.0.0.1:8443/address/x");
    EXPECT_EQ(Chains::addressURL(ChainID::btc, "x"), "https://127.0.0.1:8444/address/x");
}

} // namespace
} // namespace tarvel
