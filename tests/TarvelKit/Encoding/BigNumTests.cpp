/*
 * Tests modular addition of 32-byte big-endian numbers modulo the group order, and the conversion
 * between byte strings and arrays of 32-bit limbs with the lowest limb first. Local helpers parse
 * hex literals and print SecureBytes as hex so that results compare as strings.
 */
#include "TarvelKit/Encoding/BigNum.hpp"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

// The secp256k1 group order.
const std::string orderHex = "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141";

ByteString hex(std::string_view text)
{
    // Dereferences without a check, so every literal passed here must be valid hex.
    return *Bytes::fromHex(text);
}

std::string hexOf(const SecureBytes& bytes)
{
    return Bytes::hex(ByteView(bytes.data(), bytes.size()));
}

// Results are always 32 bytes (64 hex digits). "sum past 2^256" adds n-1 to itself: 2n-2 is
// reduced once to n-2, which ends in 413f since n ends in 4141. In "longer input" the leading ff
// is dropped, leaving 05, and 05 + 01 = 06.
TEST(BigNumAddMod, ReducesOnceModuloTheGroupOrder)
{
    const auto n = hex(orderHex);
    struct Case {
        const char* name;
        std::string a;
        std::string b;
        std::string expected;
    };
    const Case cases[] = {
        {"small sum", "01", "02", std::string(63, '0') + "3"},
        {"sum equal to n", "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140", "01", std::string(64, '0')},
        {"sum n - 1", "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364100", "3f",
         "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd036413f"},
        {"sum past 2^256", "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140",
         "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140",
         "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd036413f"},
        {"carry across limbs", "00000000000000000000000000000000000000000000000000000000ffffffff", "01",
         "0000000000000000000000000000000000000000000000000000000100000000"},
        // 33 bytes: the first byte is dropped when fitting to 32.
        {"longer input", "ff" + std::string(62, '0') + "05", "01", std::string(62, '0') + "06"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hexOf(BigNum::addMod(hex(c.a), hex(c.b), n)), c.expected) << c.name;
}

TEST(BigNumLimbs, ConversionAndComparison)
{
    // Five bytes make two limbs: the low four bytes 02030405 form limb 0 and the remaining 01
    // forms limb 1.
    auto limbs = BigNum::toLimbs(hex("0102030405"));
    ASSERT_EQ(limbs.size(), 2u);
    EXPECT_EQ(limbs[0], 0x02030405u);
    EXPECT_EQ(limbs[1], 0x01u);
    EXPECT_TRUE(BigNum::toLimbs({}).empty());

    // toBytes left-pads with zeros to the width asked for, or keeps only the lowest bytes when the
    // width is smaller.
    EXPECT_EQ(hexOf(BigNum::toBytes(limbs, 6)), "000102030405");
    EXPECT_EQ(hexOf(BigNum::toBytes(limbs, 3)), "030405");

    // High zero limbs are ignored. {0, 1} is 2^32, which is larger than 0xffffffff.
    EXPECT_EQ(BigNum::compare({5}, {5, 0}), 0);
    EXPECT_EQ(BigNum::compare({0, 1}, {0xffffffff}), 1);
    EXPECT_EQ(BigNum::compare({0xffffffff}, {0, 1}), -1);
    EXPECT_EQ(BigNum::compare({}, {0, 0}), 0);

    // lessThan compares values, not lengths, so 0000000001 is equal to 01 and not less than it.
    EXPECT_TRUE(BigNum::lessThan(hex("00ff"), hex("0100")));
    EXPECT_FALSE(BigNum::lessThan(hex("0000000001"), hex("01")));
    EXPECT_FALSE(BigNum::lessThan(hex("02"), hex("01")));
}

} // namespace
} // namespace tarvel
