#include "TarvelKit/Signing/ChainPolicy.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tarvel {
namespace {

TEST(ChainPolicy, FormatUnitsPlacesThePoint)
{
    const std::string maxUInt256 = "115792089237316195423570985008687907853269984665640564039457584007913129639935";
    struct Case {
        std::string units;
        std::int64_t decimals;
        std::string expected;
    };
    const Case cases[] = {
        {"150", 2, "1.5"},
        {"100", 2, "1"},
        {"1", 6, "0.000001"},
        {"0", 18, "0"},
        {"000123", 2, "1.23"},
        {"5", 0, "5"},
        {"0", 0, "0"},
        {"12345", 8, "0.00012345"},
        {"12345", 5, "0.12345"},
        {"12345", 4, "1.2345"},
        {"1000000000000000000", 18, "1"},
        {"1234567890123456789", 18, "1.234567890123456789"},
        {maxUInt256, 18, "115792089237316195423570985008687907853269984665640564039457.584007913129639935"},
        {"1", 255, "0." + std::string(254, '0') + "1"},
        // Not a base-unit amount: shown as given.
        {"12a", 2, "12a"},
        {"", 2, ""},
        {"-5", 2, "-5"},
        {"1.5", 2, "1.5"},
        {" 15", 2, " 15"},
        {maxUInt256 + "0", 2, maxUInt256 + "0"},
        // Decimals no coin can have leave the digits as they are rather than pad without end.
        {"150", -1, "150"},
        {"150", 256, "150"},
        {"150", std::numeric_limits<std::int64_t>::max(), "150"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChainPolicy::formatUnits(c.units, c.decimals), c.expected) << c.units << " / " << c.decimals;
}

TEST(ChainPolicy, ShortFormKeepsSixAndFourCharacters)
{
    struct Case {
        std::string address;
        std::string expected;
    };
    const Case cases[] = {
        {"", ""},
        {"abcdefghijklmn", "abcdefghijklmn"},
        {"abcdefghijklmno", "abcdef\u2026lmno"},
        {"TUEZSdKsoDHQMeZwihtdoBiN46zxhGWYdH", "TUEZSd\u2026WYdH"},
        {"bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu", "bc1qcr\u20266fyu"},
        // Characters, not bytes: 14 accented letters stay whole; 15 are cut without parting a
        // letter from its mark.
        {"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301",
         "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"},
        {"\U0001F1E9\U0001F1EA" "bcdefghijklmn\U0001F1EB\U0001F1F7",
         "\U0001F1E9\U0001F1EA" "bcdef\u2026lmn\U0001F1EB\U0001F1F7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChainPolicy::shortForm(c.address), c.expected) << c.address;
}

} // namespace
} // namespace tarvel
