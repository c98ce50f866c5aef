/*
 * Checks the fixed coin catalogue against a JSON table of expected rows in the test data folder,
 * then checks its lookup, the rules each row keeps, the per-chain lists and the equality and
 * hashing of Asset. expectedCatalogue builds Asset values from that table in the field order of
 * the aggregate initialiser. ids reduces a list to its identifiers, so per-chain results compare
 * as plain strings.
 */
#include "TARVEL/Chain/Catalogue/Asset.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <set>

namespace tarvel {
namespace {

// Maps a JSON null to no value and a string to its text; any other JSON type makes get throw,
// which fails the test that reads it.
std::optional<std::string> optionalText(const nlohmann::json& value)
{
    if (value.is_null())
        return std::nullopt;
    return value.get<std::string>();
}

// Reads the table row by row; at throws on a missing key, so a row that lacks a field fails loudly
// instead of taking a default.
std::vector<Asset> expectedCatalogue()
{
    std::ifstream file(TARVEL_TEST_DATA "/asset-catalogue.json");
    const auto rows = nlohmann::json::parse(file);
    std::vector<Asset> assets;
    // The brace order must follow the Asset aggregate's field order: id, chain, symbol, name,
    // decimals, contract, native, stable, price.
    for (const auto& row : rows)
        assets.push_back({row.at("id"), row.at("chain").get<ChainID>(), row.at("symbol"), row.at("name"),
                          row.at("decimals"), optionalText(row.at("contract")), row.at("native"),
                          row.at("stable"), optionalText(row.at("price"))});
    return assets;
}

std::vector<std::string> ids(const std::vector<Asset>& assets)
{
    std::vector<std::string> out;
    for (const auto& asset : assets)
        out.push_back(asset.id);
    return out;
}

TEST(AssetCatalogue, HoldsTheEighteenCoinsInOrderWithEveryField)
{
    const auto expected = expectedCatalogue();
    const auto& catalogue = Asset::catalogue();
    // Both sizes are asserted first, so the element loop below never reads past either vector.
    ASSERT_EQ(catalogue.size(), 18u);
    ASSERT_EQ(expected.size(), 18u);
    // The message gives a one-based row number and the expected id, so a mismatch names the coin.
    for (std::size_t i = 0; i < catalogue.size(); ++i)
        EXPECT_EQ(catalogue[i], expected[i]) << "row " << i + 1 << " " << expected[i].id;
    // Pages fall back on the own chain's coin by reference, so it must stay the catalogue's row.
    EXPECT_EQ(&Asset::ownCoin(), Asset::find(Asset::ownCoinID));
}

TEST(AssetCatalogue, LookupIsExact)
{
    EXPECT_EQ(Asset::find("sol:usdc")->symbol, "USDC");
    // Lookup compares the whole text, so a change of case or a trailing blank gives null rather
    // than a near match.
    EXPECT_EQ(Asset::find("SOL:USDC"), nullptr);
    EXPECT_EQ(Asset::find("sol:usdc "), nullptr);
}

TEST(AssetCatalogue, KeepsItsInvariants)
{
    // insert's second member is false when the id was already present, which is how a repeated id
    // is caught.
    std::set<std::string> seen;
    for (const auto& asset : Asset::catalogue()) {
        SCOPED_TRACE(asset.id);
        EXPECT_TRUE(seen.insert(asset.id).second) << "duplicate id";
        // Each id starts with its chain's raw value and a colon, as "sol:usdc" does for the sol
        // chain.
        EXPECT_TRUE(asset.id.starts_with(std::string(Chains::rawValue(asset.chain)) + ":"));
        for (char c : asset.id)
            EXPECT_FALSE(c >= 'A' && c <= 'Z');
        // A contract is present exactly when the coin is not native; a stable coin has no price
        // key, and every other coin has one with the prefix checked below.
        EXPECT_EQ(asset.contract.has_value(), !asset.native);
        if (asset.stable)
            EXPECT_FALSE(asset.price.has_value());
        else
            EXPECT_TRUE(asset.price.has_value() && asset.price->starts_with("coingecko:"));
    }
}

TEST(AssetCatalogue, ListsEachChainsCoinsInCatalogueOrder)
{
    struct Case {
        ChainID chain;
        std::vector<std::string> ids;
    };
    // Each list is in catalogue order, so arb lists usdc before usdt while sol lists usdt first.
    const Case cases[] = {
        {ChainID::tarvel, {"tarvel:usdt"}},
        {ChainID::sol, {"sol:sol", "sol:usdt", "sol:usdc"}},
        {ChainID::eth, {"eth:eth", "eth:usdt", "eth:usdc"}},
        {ChainID::tron, {"tron:trx", "tron:usdt"}},
        {ChainID::bsc, {"bsc:bnb", "bsc:usdt", "bsc:usdc"}},
        {ChainID::btc, {"btc:btc"}},
        {ChainID::base, {"base:eth", "base:usdc"}},
        {ChainID::arb, {"arb:eth", "arb:usdc", "arb:usdt"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ids(Asset::assets(c.chain)), c.ids) << Chains::rawValue(c.chain);
}

TEST(Asset, EqualityAndHashingCoverEveryField)
{
    const Asset base = Asset::catalogue()[2]; // sol:usdt
    const std::hash<Asset> hash;
    // A copy must hash the same as its source.
    EXPECT_EQ(hash(base), hash(Asset(base)));

    // Nine copies, each altered in one field only, so an equality or hash that skipped any field
    // would leave one copy matching the base.
    std::vector<Asset> variants(9, base);
    variants[0].id = "sol:usdt2";
    variants[1].chain = ChainID::eth;
    variants[2].symbol = "USDt";
    variants[3].name = "Tether";
    variants[4].decimals = 7;
    variants[5].contract = std::nullopt;
    variants[6].native = true;
    variants[7].stable = false;
    variants[8].price = "";
    for (const auto& variant : variants) {
        EXPECT_NE(variant, base);
        EXPECT_NE(hash(variant), hash(base));
    }
}

} // namespace
} // namespace tarvel
