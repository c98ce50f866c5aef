/*
 * Checks Ed25519Point::isOnCurve against fixed encodings, wrong lengths, public keys derived by
 * OpenSSL and random strings. The cases encode y little-endian in 32 bytes, with the sign of x in
 * the top bit of the last byte. They expect y values of p and above to be refused, and a set sign
 * bit when x is zero to be refused as well.
 */
#include "TarvelKit/Crypto/Ed25519Point.hpp"
#include "TarvelKit/Encoding/Bytes.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <gtest/gtest.h>

#include <memory>

namespace tarvel {
namespace {

// Dereferences without a check, so only valid hex literals may be passed.
ByteString hexBytes(const char* text)
{
    return *Bytes::fromHex(text);
}

TEST(Ed25519Point, KnownEncodings)
{
    struct Case {
        const char* name;
        const char* hex;
        bool onCurve;
    };
    const Case cases[] = {
        {"base point", "5866666666666666666666666666666666666666666666666666666666666666", true},
        {"identity (y = 1)", "0100000000000000000000000000000000000000000000000000000000000000", true},
        {"identity with the sign bit set", "0100000000000000000000000000000000000000000000000000000000000080", false},
        {"order 2 (y = -1)", "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", true},
        {"y = -1 with the sign bit set (x = 0)", "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", false},
        {"order 4 (y = 0), all zero bytes", "0000000000000000000000000000000000000000000000000000000000000000", true},
        {"order 4 (y = 0), negative x", "0000000000000000000000000000000000000000000000000000000000000080", true},
        {"order 8", "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a", true},
        {"order 8, negative x", "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05", true},
        {"RFC 8032 test 1 public key", "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", true},
        {"y = 2 (x² not a square)", "0200000000000000000000000000000000000000000000000000000000000000", false},
        {"y = p", "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", false},
        {"y = p + 1 (would be the identity if reduced)", "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", false},
        {"y = 2^255 - 1", "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", false},
        // Vanity program ids and mints are ordinary key pairs; the compute budget id is not.
        {"token program id", "06ddf6e1d765a193d9cbe146ceeb79ac1cb485ed5f5b37913a8cf5857eff00a9", true},
        {"compute budget program id", "0306466fe5211732ffecadba72c39be7bc8ce5bbc5f7126b2c439b3a40000000", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ed25519Point::isOnCurve(hexBytes(c.hex)), c.onCurve) << c.name;
}

TEST(Ed25519Point, RefusesOtherLengths)
{
    // Only exactly 32 bytes can encode a point. Zero bytes of other sizes are refused, though 32
    // zero bytes are on the curve.
    for (std::size_t size : {0, 1, 31, 33, 64})
        EXPECT_FALSE(Ed25519Point::isOnCurve(ByteString(size, 0))) << size;
}

// Derives the public key OpenSSL computes for a 32-byte seed, giving points that did not come from
// the code under test.
ByteString publicKeyOfSeed(const ByteString& seed)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()), EVP_PKEY_free);
    ByteString pub(32);
    std::size_t size = pub.size();
    EXPECT_EQ(EVP_PKEY_get_raw_public_key(key.get(), pub.data(), &size), 1);
    return pub;
}

TEST(Ed25519Point, EveryPlatformPublicKeyIsOnTheCurve)
{
    // Each of 64 random seeds must yield a key that isOnCurve accepts.
    for (int i = 0; i < 64; ++i) {
        ByteString seed(32);
        ASSERT_EQ(RAND_bytes(seed.data(), int(seed.size())), 1);
        const auto pub = publicKeyOfSeed(seed);
        EXPECT_TRUE(Ed25519Point::isOnCurve(pub)) << Bytes::hex(pub);
    }
}

// Of the encodings with a canonical y, about half are points. Flipping the sign bit of a
// point with x ≠ 0 keeps it on the curve, so the split comes from y alone.
TEST(Ed25519Point, AboutHalfOfRandomStringsAreOffTheCurve)
{
    int onCurve = 0;
    const int trials = 400;
    for (int i = 0; i < trials; ++i) {
        ByteString bytes(32);
        ASSERT_EQ(RAND_bytes(bytes.data(), int(bytes.size())), 1);
        const bool on = Ed25519Point::isOnCurve(bytes);
        onCurve += on;
        // Toggling the sign bit negates x. When x ≠ 0 the negated point is on the curve too, so
        // the result must not change.
        bytes[31] ^= 0x80;
        EXPECT_EQ(Ed25519Point::isOnCurve(bytes), on) << Bytes::hex(bytes);
    }
    // With 400 trials the accepted band is 121 to 279 points.
    EXPECT_GT(onCurve, trials * 3 / 10);
    EXPECT_LT(onCurve, trials * 7 / 10);
}

} // namespace
} // namespace tarvel
