/*
 * Tests exact decimal parsing, text output, arithmetic, comparison and rounding, mostly by
 * comparing a value's text. Values are built from text with dec, from integers, or from a
 * coefficient and a power-of-ten exponent.
 */
#include "TarvelKit/Encoding/Decimal.hpp"

#include "TarvelKit/support/DecimalFixtures.hpp"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

// Each row compares the parsed value's text. Trailing fraction zeros and leading integer zeros go
// away, and "-0" prints as "0". Exponents are bounded on both sides: 1e1000 is accepted, while
// 1e1001 and 1e-1001 are refused.
TEST(DecimalParse, ReadsPlainAndExponentTextExactly)
{
    struct Case {
        std::string text;
        std::optional<std::string> expected; // the value's plain text
    };
    // The digit bound counts digits as written, before any exponent is applied. "0." + (maxDigits
    // - 2) zeros + "1" is exactly maxDigits digits and is accepted. With maxDigits zeros after the
    // point it is refused even though "e5" would shift it.
    const Case cases[] = {
        {"0", "0"},
        {"-0", "0"},
        {"000", "0"},
        {"0.000", "0"},
        {"12.50", "12.5"},
        {"+7", "7"},
        {"-1.239", "-1.239"},
        {".5", "0.5"},
        {"5.", "5"},
        {"007.0100", "7.01"},
        {"1e3", "1000"},
        {"1.23e-06", "0.00000123"},
        {"2.5E+2", "250"},
        {"-4e-2", "-0.04"},
        // Far beyond a 38-digit mantissa: every digit is kept.
        {"115792089237316195423570985008687907853269984665640564039457584007913129639935",
         "115792089237316195423570985008687907853269984665640564039457584007913129639935"},
        {"0.000000000000000000000000000000000000000000001", "0.000000000000000000000000000000000000000000001"},
        {"1e1000", "1" + std::string(1000, '0')},
        {"1e1001", std::nullopt},
        // The digit bound: a node-supplied text longer than any real amount is refused unread.
        {std::string(Decimal::maxDigits, '9'), std::string(Decimal::maxDigits, '9')},
        {"0." + std::string(Decimal::maxDigits - 2, '0') + "1", "0." + std::string(Decimal::maxDigits - 2, '0') + "1"},
        {"1" + std::string(Decimal::maxDigits, '0'), std::nullopt},
        {"1" + std::string(80'000, '0'), std::nullopt},
        {"0." + std::string(Decimal::maxDigits, '0') + "1e5", std::nullopt},
        {"1e-1001", std::nullopt},
        {"1e99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"+.e1", std::nullopt},
        {"e5", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1,5", std::nullopt},
        {"1.2.3", std::nullopt},
        {"--1", std::nullopt},
        {"0x10", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"1_000", std::nullopt},
    };
    for (const auto& c : cases) {
        auto value = Decimal::parse(c.text);
        // An empty result stands for a refused parse, so it can be compared with the nullopt rows.
        EXPECT_EQ(value ? std::optional(value->text()) : std::nullopt, c.expected) << c.text;
    }
}

// The fraction is padded with zeros up to the minimum but never cut: "-0.001" stays as it is at a
// minimum of 2. Coefficient 3 with exponent 2 is 300, which prints as "300.0" at a minimum of 1.
TEST(DecimalText, PadsFractionToTheMinimum)
{
    struct Case {
        Decimal value;
        int minFractionDigits;
        std::string expected;
    };
    const Case cases[] = {
        {dec("1.5"), 0, "1.5"},
        {dec("1.5"), 2, "1.50"},
        {dec("100"), 2, "100.00"},
        {dec("0"), 2, "0.00"},
        {dec("-0.001"), 2, "-0.001"},
        {dec("0.123456789"), 2, "0.123456789"},
        {Decimal(-42), 0, "-42"},
        {Decimal(Decimal::Coefficient(150), -2), 0, "1.5"},
        {Decimal(Decimal::Coefficient(3), 2), 1, "300.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.text(c.minFractionDigits), c.expected) << c.expected;
}

// Each result is checked twice, by its text and by == against the parsed expected text, so text()
// and equality must agree. The last product of two 39-digit values keeps all 78 digits.
TEST(DecimalArithmetic, SumsDifferencesAndProductsAreExact)
{
    struct Case {
        std::string a;
        char op;
        std::string b;
        std::string expected;
    };
    const Case cases[] = {
        {"0.1", '+', "0.2", "0.3"},
        {"1", '-', "0.000001", "0.999999"},
        {"0.5", '-', "1.25", "-0.75"},
        {"-1.5", '+', "1.5", "0"},
        {"1e20", '+', "1e-20", "100000000000000000000.00000000000000000001"},
        {"3456.789012", '*', "0.00063", "2.17777707756"},
        {"-2", '*', "0.5", "-1"},
        {"0", '*', "-123.456", "0"},
        {"99999999999999999999999999999999999999", '+', "1", "100000000000000000000000000000000000000"},
        {"340282366920938463463374607431768211455", '*', "340282366920938463463374607431768211455",
         "115792089237316195423570985008687907852589419931798687112530834793049593217025"},
    };
    for (const auto& c : cases) {
        auto a = dec(c.a);
        auto b = dec(c.b);
        auto result = c.op == '+' ? a + b : c.op == '-' ? a - b : a * b;
        EXPECT_EQ(result.text(), c.expected) << c.a << ' ' << c.op << ' ' << c.b;
        EXPECT_EQ(result, dec(c.expected)) << c.a << ' ' << c.op << ' ' << c.b;
    }
}

// timesPowerOfTen moves the decimal point without rounding: 150 × 10^-2 = 1.5, and 10^18 × 10^-18
// = 1.
TEST(DecimalArithmetic, PowersOfTenMoveThePointExactly)
{
    EXPECT_EQ(Decimal(150).timesPowerOfTen(-2), dec("1.5"));
    EXPECT_EQ(dec("1000000000000000000").timesPowerOfTen(-18), Decimal(1));
    EXPECT_EQ(dec("1").timesPowerOfTen(-30).text(), "0.000000000000000000000000000001");
    EXPECT_EQ(dec("-1.25").timesPowerOfTen(3), Decimal(-1250));
}

// Equality and order go by value, so 1.50 equals 1.5 and 0.00 equals 0 whatever their exponents.
TEST(DecimalCompare, OrdersByValueWhateverTheScale)
{
    EXPECT_EQ(dec("1.50"), dec("1.5"));
    EXPECT_EQ(dec("1.5"), Decimal(Decimal::Coefficient(15), -1));
    EXPECT_EQ(dec("0.00"), Decimal(0));
    EXPECT_LT(dec("0.999999"), Decimal(1));
    EXPECT_LT(dec("-2"), dec("-1.999"));
    EXPECT_GT(dec("10000000"), dec("9999999.999999999999999999999"));
    EXPECT_GT(dec("1e-30"), Decimal(0));
    EXPECT_LT(dec("-1e-30"), Decimal(0));
    EXPECT_GT(dec("1e1000"), dec("9e999"));
    EXPECT_TRUE(dec("2") >= Decimal(2));
}

// digits is the number of fraction digits kept, and a negative count rounds to tens, hundreds and
// so on: 1999 at -3 gives 1000. Results that reach zero print as "0" with no sign. With halfEven
// an exact half goes to the even digit (0.125 gives 0.12, 0.135 gives 0.14), and anything above
// half rounds away (0.1251 gives 0.13). 0.995 carries into the units and gives 1.
TEST(DecimalRounding, TowardZeroAndHalfEven)
{
    using R = Decimal::Rounding;
    struct Case {
        std::string value;
        int digits;
        R mode;
        std::string expected;
    };
    const Case cases[] = {
        {"0.999", 2, R::towardZero, "0.99"},
        {"-1.239", 2, R::towardZero, "-1.23"},
        {"1234.567", 2, R::towardZero, "1234.56"},
        {"0.1234567", 6, R::towardZero, "0.123456"},
        {"0.0000009", 6, R::towardZero, "0"},
        {"-0.0000009", 6, R::towardZero, "0"},
        {"1.5", 6, R::towardZero, "1.5"},
        {"1999", -3, R::towardZero, "1000"},
        {"0.125", 2, R::halfEven, "0.12"},
        {"0.135", 2, R::halfEven, "0.14"},
        {"0.1251", 2, R::halfEven, "0.13"},
        {"0.124999", 2, R::halfEven, "0.12"},
        {"-0.125", 2, R::halfEven, "-0.12"},
        {"-0.135", 2, R::halfEven, "-0.14"},
        {"-0.126", 2, R::halfEven, "-0.13"},
        {"0.995", 2, R::halfEven, "1"},
        {"2.5", 0, R::halfEven, "2"},
        {"3.5", 0, R::halfEven, "4"},
        {"0.004", 2, R::halfEven, "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dec(c.value).rounded(c.digits, c.mode).text(), c.expected) << c.value << " to " << c.digits;
}

} // namespace
} // namespace tarvel
