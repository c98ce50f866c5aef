/*
 * Checks UInt256, a 256-bit unsigned integer kept as 32 bytes with the most significant byte
 * first, against fixed cases and against GCC's unsigned __int128. The tests cover parsing from
 * decimal, hex and raw bytes, the decimal, hex-quantity and minimal-byte renderings, comparison,
 * and checked addition, subtraction and multiplication, which answer std::nullopt instead of
 * wrapping. The helpers fill the bytes directly, so expected values never pass through the parsers
 * under test. The random test uses a fixed seed, so any failure repeats on every run.
 */
#include "TarvelKit/Encoding/UInt256.hpp"

#include <gtest/gtest.h>

#include <random>

namespace tarvel {
namespace {

__extension__ using u128 = unsigned __int128; // a GCC extension, the reference the tests check against

// The largest value that fits, 2^256 − 1, written out in 78 digits; the next line is one more and
// must be refused.
const std::string maxDecimal = "115792089237316195423570985008687907853269984665640564039457584007913129639935";
const std::string twoTo256Decimal = "115792089237316195423570985008687907853269984665640564039457584007913129639936";

// Writes value into bytes 16 to 31, least significant byte at index 31, and sets bytes[15], the
// lowest byte of the upper half, to carryByte; so carryByte 1 stands for value + 2^128, which is
// how a 129-bit sum is expected.
UInt256 fromU128(u128 value, std::uint8_t carryByte = 0)
{
    UInt256 out;
    for (int i = 0; i < 16; ++i)
        out.bytes[31 - i] = static_cast<std::uint8_t>(value >> (8 * i));
    out.bytes[15] = carryByte;
    return out;
}

// Builds the digits least significant first by inserting each at the front; zero needs its own
// case because the loop would not run and would yield an empty string.
std::string decimalOf(u128 value)
{
    if (value == 0)
        return "0";
    std::string digits;
    for (; value != 0; value /= 10)
        digits.insert(digits.begin(), static_cast<char>('0' + value % 10));
    return digits;
}

UInt256 maxValue()
{
    UInt256 value;
    value.bytes.fill(0xff);
    return value;
}

// Sets the single bit at exponent, for exponents 0 to 255: exponent 255 puts 0x80 in bytes[0], and
// exponent 128 puts 0x01 in bytes[15].
UInt256 powerOfTwo(int exponent)
{
    UInt256 value;
    value.bytes[31 - exponent / 8] = static_cast<std::uint8_t>(1u << (exponent % 8));
    return value;
}

// Decimal input must be plain ASCII digits, at most 78 characters counting leading zeros, so 78
// zeros read as zero while 79 are refused; empty text, signs, blanks, separators, non-ASCII digits
// and anything above 2^256 − 1 are refused.
TEST(UInt256Decimal, ReadsOnlyPlainDigitsThatFit)
{
    struct Case {
        std::string text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"0", "0"},
        {std::string(78, '0'), "0"},
        {std::string(79, '0'), std::nullopt},
        {"000123", "123"},
        {"1000000000000000000", "1000000000000000000"},
        {maxDecimal, maxDecimal},
        {twoTo256Decimal, std::nullopt},
        {"999999999999999999999999999999999999999999999999999999999999999999999999999999", std::nullopt},
        {"+1", std::nullopt},
        {"-1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.0", std::nullopt},
        {"1_000", std::nullopt},
        {"12a", std::nullopt},
        {"\xd9\xa1", std::nullopt}, // ARABIC-INDIC DIGIT ONE
    };
    for (const auto& c : cases) {
        auto value = UInt256::fromDecimal(c.text);
        // Comparing the decimal rendering rather than the value makes a failure print readable
        // numbers; a refused parse maps to nullopt on both sides.
        EXPECT_EQ(value ? std::optional(value->description()) : std::nullopt, c.expected) << c.text;
    }
}

// Unlike decimal input, empty text and a bare prefix read as zero; the prefix may be 0x or 0X but
// only once, digits may be of either case, and at most 64 digits are taken, leading zeros
// included.
TEST(UInt256Hex, ReadsOptionalPrefixAndEitherCase)
{
    struct Case {
        std::string text;
        std::optional<std::string> expected; // decimal
    };
    const Case cases[] = {
        {"", "0"},
        {"0x", "0"},
        {"0XfF", "255"},
        {"f", "15"},
        {"0x100", "256"},
        {std::string(64, 'f'), maxDecimal},
        {"0x" + std::string(64, 'F'), maxDecimal},
        {std::string(65, '0'), std::nullopt},
        {"0x0x1", std::nullopt},
        {"0xg", std::nullopt},
        {"-1", std::nullopt},
        {" 1", std::nullopt},
    };
    for (const auto& c : cases) {
        auto value = UInt256::fromHex(c.text);
        EXPECT_EQ(value ? std::optional(value->description()) : std::nullopt, c.expected) << c.text;
    }
}

// Bytes are read big-endian, so shorter input is padded with zeros in front ({0x01, 0x00} is 256),
// and 33 bytes are refused even when all are zero; the last two lines show the 64-bit constructor
// placing its top byte at index 24 and its bottom byte at index 31.
TEST(UInt256Bytes, PadsInFrontAndRefusesMoreThan32)
{
    EXPECT_EQ(UInt256::fromBytes({}), UInt256::zero);
    EXPECT_EQ(UInt256::fromBytes(ByteString{0x01, 0x00}), UInt256(256));
    EXPECT_EQ(UInt256::fromBytes(ByteString(32, 0xff)), maxValue());
    EXPECT_EQ(UInt256::fromBytes(ByteString(33, 0x00)), std::nullopt);
    EXPECT_EQ(UInt256(0x0102030405060708).bytes[24], 0x01);
    EXPECT_EQ(UInt256(0x0102030405060708).bytes[31], 0x08);
}

// Zero renders as "0", "0x0" and no bytes at all; hexQuantity drops leading zeros, and
// minimalBytes keeps whole bytes, so the 15 hex digits of 10^18 become 8 bytes starting with 0x0d.
TEST(UInt256Text, DescriptionHexQuantityAndMinimalBytes)
{
    struct Case {
        UInt256 value;
        std::string decimal;
        std::string hexQuantity;
        ByteString minimal;
    };
    const Case cases[] = {
        {UInt256::zero, "0", "0x0", {}},
        {UInt256(1), "1", "0x1", {0x01}},
        {UInt256(16), "16", "0x10", {0x10}},
        {UInt256(255), "255", "0xff", {0xff}},
        {UInt256(256), "256", "0x100", {0x01, 0x00}},
        {UInt256(1'000'000'000'000'000'000), "1000000000000000000", "0xde0b6b3a7640000",
         {0x0d, 0xe0, 0xb6, 0xb3, 0xa7, 0x64, 0x00, 0x00}},
        {maxValue(), maxDecimal, "0x" + std::string(64, 'f'), ByteString(32, 0xff)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.description(), c.decimal);
        EXPECT_EQ(c.value.hexQuantity(), c.hexQuantity);
        EXPECT_EQ(c.value.minimalBytes(), c.minimal) << c.decimal;
        EXPECT_EQ(c.value.isZero(), c.decimal == "0");
    }
}

// 2^255 + 2^255 carries out of the top bit and is refused; 2^128 − 1 borrows through the whole
// lower half and leaves it all ones. multiplied refuses a factor of 2^48 even against zero while
// accepting 2^48 − 1, so the factor itself is limited whatever the product.
TEST(UInt256Arithmetic, EdgesAt2To256)
{
    const auto max = maxValue();
    EXPECT_EQ(max.adding(UInt256(1)), std::nullopt);
    EXPECT_EQ(max.adding(UInt256::zero), max);
    EXPECT_EQ(powerOfTwo(255).adding(powerOfTwo(255)), std::nullopt);
    EXPECT_EQ(max.subtracting(max), UInt256::zero);
    EXPECT_EQ(UInt256::zero.subtracting(UInt256(1)), std::nullopt);
    EXPECT_EQ(UInt256(5).subtracting(UInt256(6)), std::nullopt);
    EXPECT_EQ(powerOfTwo(128).subtracting(UInt256(1)), fromU128(~u128{0}));
    EXPECT_EQ(powerOfTwo(255).multiplied(2), std::nullopt);
    EXPECT_EQ(powerOfTwo(254).multiplied(2), powerOfTwo(255));
    EXPECT_EQ(max.multiplied(1), max);
    EXPECT_EQ(max.multiplied(0), UInt256::zero);
    EXPECT_EQ(UInt256::zero.multiplied(std::uint64_t{1} << 48), std::nullopt);
    EXPECT_EQ(UInt256(1).multiplied((std::uint64_t{1} << 48) - 1), UInt256((std::uint64_t{1} << 48) - 1));
    EXPECT_TRUE(UInt256(1) < powerOfTwo(255));
    EXPECT_TRUE(powerOfTwo(8) > UInt256(255));
    EXPECT_TRUE(max >= max);
}

TEST(UInt256Arithmetic, AgreesWithBuiltIn128BitIntegers)
{
    // A fixed seed keeps the 2000 rounds the same on every run.
    std::mt19937_64 random(20240601);
    auto below2To128 = [&] {
        // Vary the width so that short values and carries across every byte both occur.
        auto width = random() % 129;
        // The width runs from 0 to 128; 128 is taken as is because shifting u128{1} by 128 bits is
        // undefined.
        u128 value = (u128{random()} << 64) | random();
        return width == 128 ? value : value & ((u128{1} << width) - 1);
    };
    for (int round = 0; round < 2000; ++round) {
        u128 a = below2To128();
        u128 b = below2To128();
        auto x = fromU128(a);
        auto y = fromU128(b);

        // Unsigned addition wraps at 2^128, so wrapped < a exactly when a carry was lost; that
        // carry goes into byte 15 of the expected value, and since the sum stays below 2^129,
        // adding must never refuse here.
        u128 wrapped = a + b;
        EXPECT_EQ(x.adding(y), fromU128(wrapped, wrapped < a ? 1 : 0));
        EXPECT_EQ(x.subtracting(y), a >= b ? std::optional(fromU128(a - b)) : std::nullopt);
        EXPECT_EQ(x < y, a < b);
        EXPECT_EQ(x == y, a == b);

        u128 small = a >> 48; // below 2^80, so a factor below 2^48 keeps the product below 2^128
        // Shifting off 16 of 64 bits leaves a factor below 2^48, the range multiplied accepts.
        std::uint64_t factor = random() >> 16;
        EXPECT_EQ(fromU128(small).multiplied(factor), fromU128(small * factor));

        // Both renderings must round-trip: decimal through decimalOf and fromDecimal, and hex
        // through hexQuantity and fromHex.
        EXPECT_EQ(x.description(), decimalOf(a));
        EXPECT_EQ(UInt256::fromDecimal(decimalOf(a)), x);
        EXPECT_EQ(UInt256::fromHex(x.hexQuantity()), x);
    }
}

} // namespace
} // namespace tarvel
