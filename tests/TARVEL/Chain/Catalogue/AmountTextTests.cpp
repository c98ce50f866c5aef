/*
 * Tests the amount helpers: text formatting with grouping and truncation or banker's rounding,
 * conversion from base units and hex quantities, and the strict parser and form check for typed
 * amounts. Each case passes one text through the helper and compares the resulting text or
 * message.
 */
#include "TARVEL/Chain/Catalogue/AmountText.hpp"

#include "TarvelKit/support/DecimalFixtures.hpp"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

TEST(AmountFormat, TwoDecimalsRoundTowardZeroWithGrouping)
{
    // Extra digits are cut toward zero rather than rounded, and a negative value that cuts to zero
    // keeps its sign: "-0.001" becomes "-0.00".
    const std::pair<const char*, const char*> cases[] = {
        {"1234.567", "1,234.56"},
        {"0.999", "0.99"},
        {"-1.239", "-1.23"},
        {"0", "0.00"},
        {"5", "5.00"},
        {"999.999", "999.99"},
        {"1000", "1,000.00"},
        {"-1234567.891", "-1,234,567.89"},
        {"123456789012345678901234567890.129", "123,456,789,012,345,678,901,234,567,890.12"},
        {"-0.001", "-0.00"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(formatTwoDecimals(dec(value)), expected) << value;
}

TEST(AmountFormat, UpToNDecimalsWithoutTrailingZeros)
{
    struct Case {
        const char* value;
        int maxFractionDigits;
        const char* expected;
    };
    // Digits past the limit are cut, then trailing zeros are dropped: 0.0000009 at 6 digits is
    // "0", and 1.000001 at 5 digits is "1". A negative limit acts as 0.
    const Case cases[] = {
        {"1.50", 6, "1.5"},
        {"2", 6, "2"},
        {"0.1234567", 6, "0.123456"},
        {"0.00063", 6, "0.00063"},
        {"0.0000009", 6, "0"},
        {"0.268", 2, "0.26"},
        {"12345.6", 0, "12,345"},
        {"100000", 2, "100,000"},
        {"1.000001", 5, "1"},
        {"-9876.54321", 3, "-9,876.543"},
        {"1.5", -1, "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatDecimals(dec(c.value), c.maxFractionDigits), c.expected) << c.value;
}

TEST(AmountFormat, DollarsRoundHalvesToEvenCent)
{
    // Exact halves go to the even cent: 0.125 becomes 0.12 and 0.135 becomes 0.14. Anything above
    // the half rounds up: 0.1251 becomes 0.13. 999.995 rounds up to $1,000.00 because 9 is odd.
    const std::pair<const char*, const char*> cases[] = {
        {"1234.5", "$1,234.50"},
        {"0.125", "$0.12"},
        {"0.135", "$0.14"},
        {"0.1251", "$0.13"},
        {"0", "$0.00"},
        {"999.995", "$1,000.00"},
        {"1000000", "$1,000,000.00"},
        {"-3.456", "-$3.46"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(formatUSD(dec(value)), expected) << value;
}

TEST(AmountBaseUnits, DigitStringsDividedByPowerOfTen)
{
    struct Case {
        std::string digits;
        std::int64_t decimals;
        std::string expected;
    };
    // Anything other than plain digits, including a sign, a space or empty text, gives 0. Leading
    // zeros are accepted: 0000123 at 2 decimals is 1.23.
    const Case cases[] = {
        {"150", 2, "1.5"},
        {"1000000000000000000", 18, "1"},
        {"", 6, "0"},
        {"12a", 6, "0"},
        {"-5", 0, "0"},
        {" 5", 0, "0"},
        {"0000123", 2, "1.23"},
        {"1", 9, "0.000000001"},
        {"7", 0, "7"},
        // 2^256 - 1 wei keeps every digit.
        {"115792089237316195423570985008687907853269984665640564039457584007913129639935", 18,
         "115792089237316195423570985008687907853269984665640564039457.584007913129639935"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decimalFromBaseUnits(c.digits, c.decimals).text(), c.expected) << c.digits;
}

TEST(AmountHex, ConvertsQuantitiesOfAnyLengthExactly)
{
    // The 0x or 0X prefix is optional, and an invalid digit gives "0". Only significant digits
    // count toward hexQuantityMaxDigits, so a value one digit past the limit gives "0".
    const std::pair<std::string, std::string> cases[] = {
        {"0x1A", "26"},
        {"0x1a", "26"},
        {"0X1a", "26"},
        {"1a", "26"},
        {"0x", "0"},
        {"", "0"},
        {"0x0000", "0"},
        {"0x1g", "0"},
        {"0x 1", "0"},
        {"0x" + std::string(48, '0') + "0de0b6b3a7640000", "1000000000000000000"},
        {"0x" + std::string(64, 'f'),
         "115792089237316195423570985008687907853269984665640564039457584007913129639935"},
        // Longer than 256 bits: still exact.
        {"0x1" + std::string(64, '0'),
         "115792089237316195423570985008687907853269984665640564039457584007913129639936"},
        // Leading zeros cost nothing; significant digits beyond any real quantity are refused.
        {"0x" + std::string(100'000, '0') + "ff", "255"},
        {"0x" + std::string(hexQuantityMaxDigits, 'f'), // 2^512 - 1
         "134078079299425970995740249982058461274793658205923933777235614437217640300735"
         "46976801874298166903427690031858186486050853753882811946569946433649006084095"},
        {"0x1" + std::string(hexQuantityMaxDigits, '0'), "0"},
        {"0x1" + std::string(60'000, '0'), "0"},
    };
    for (const auto& [hex, expected] : cases)
        EXPECT_EQ(hexToDecimalDigits(hex), expected) << hex;
}

TEST(AmountParse, AcceptsOnlyPlainPointedDigits)
{
    // Surrounding spaces and tabs are trimmed, but a newline is not. Each side of the point may
    // have up to 30 digits, and the point needs digits on both sides.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"  12.5 \t", "12.5"},
        {"12.5", "12.5"},
        {"007", "7"},
        {std::string(30, '9') + "." + std::string(30, '9'), std::string(30, '9') + "." + std::string(30, '9')},
        {"12.", std::nullopt},
        {".5", std::nullopt},
        {"1,5", std::nullopt},
        {std::string(31, '1'), std::nullopt},
        {"1." + std::string(31, '1'), std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"1e5", std::nullopt},
        {"12.5\n", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        auto value = parseDecimal(text);
        EXPECT_EQ(value ? std::optional(value->text()) : std::nullopt, expected) << text;
    }
}

TEST(AmountField, NormalisesOrExplains)
{
    const std::optional<std::string> none;
    const std::string likeThis = "Enter an amount like 12.50.";
    const std::string tooPrecise = "Up to 6 decimals.";
    const std::string zero = "Enter more than zero.";
    // A comma acts as the decimal point, so "1,000" reads as 1. A trailing point is accepted. Too
    // many decimals is reported even when the characters aren't digits, and 11 whole digits is too
    // many.
    const std::pair<std::string, SendAmountCheck> cases[] = {
        {"", {none, none}},
        {"  \t ", {none, none}},
        {"12,50", {"12.5", none}},
        {"007", {"7", none}},
        {"12.", {"12", none}},
        {"0.10", {"0.1", none}},
        {" 3.25\t", {"3.25", none}},
        {"1,000", {"1", none}},
        {"9999999999.999999", {"9999999999.999999", none}},
        {"000.000001", {"0.000001", none}},
        {"0.000", {none, zero}},
        {"0", {none, zero}},
        {"00.", {none, zero}},
        {"1.2345678", {none, tooPrecise}},
        {"abc.defghij", {none, tooPrecise}},
        {"12345678901", {none, likeThis}},
        {".5", {none, likeThis}},
        {"abc", {none, likeThis}},
        {"1.2.3", {none, likeThis}},
        {"1.2.3456789", {none, tooPrecise}},
        {".", {none, likeThis}},
        {"-1", {none, likeThis}},
        {"1 000", {none, likeThis}},
    };
    for (const auto& [text, expected] : cases) {
        auto result = checkSendAmount(text);
        EXPECT_EQ(result.amount, expected.amount) << '"' << text << '"';
        EXPECT_EQ(result.message, expected.message) << '"' << text << '"';
    }
}

} // namespace
} // namespace tarvel
