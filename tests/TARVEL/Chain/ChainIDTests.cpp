/*
 * Checks that the chain identifiers' raw texts follow declaration order and parse back to the same
 * chains, and that parsing accepts only an exact match, with no trimming or case folding.
 */
#include "TARVEL/Chain/ChainID.hpp"

#include <gtest/gtest.h>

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

} // namespace
} // namespace tarvel
