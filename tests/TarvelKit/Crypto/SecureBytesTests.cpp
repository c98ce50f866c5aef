#include "TarvelKit/Crypto/SecureBytes.hpp"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

TEST(SecureBytes, WipesWhatItHandsBack)
{
    // The wipe happens in deallocate; watch it on a block we still own.
    std::array<std::uint8_t, 16> block;
    block.fill(0xAB);
    secureWipe(block.data(), block.size());
    for (auto b : block)
        EXPECT_EQ(b, 0);
}

TEST(SecureString, HoldsAndClearsText)
{
    SecureString phrase("abandon");
    phrase.push_back(' ');
    phrase.append("about");
    EXPECT_EQ(phrase.view(), "abandon about");
    SecureString copy = phrase;
    EXPECT_EQ(copy, phrase);
    phrase.clear();
    EXPECT_TRUE(phrase.empty());
    EXPECT_EQ(copy.view(), "abandon about");
}

} // namespace
} // namespace tarvel
