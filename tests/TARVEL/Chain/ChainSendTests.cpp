/*
 * Checks ChainSend::baseUnits, which turns decimal text into a count of the smallest unit, as
 * text. The fraction is padded out to the given decimals, so "1.5" at 18 gives 15 followed by
 * seventeen zeros. More fraction digits than decimals give no value instead of rounding. Zero,
 * malformed text and decimals outside 0 to 255 also give no value.
 */
#include "TARVEL/Chain/ChainSend.hpp"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

TEST(ChainSendBaseUnits, PadsTheFractionAndNeverRounds)
{
    struct Case {
        std::string text;
        std::int64_t decimals;
        std::optional<std::string> expected;
    };
    // Leading zeros drop out: "000.01" at 2 decimals gives "1".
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
    for (const auto& c : cases)
        EXPECT_EQ(ChainSend::baseUnits(c.text, c.decimals), c.expected) << c.text << " @" << c.decimals;
}

} // namespace
} // namespace tarvel
