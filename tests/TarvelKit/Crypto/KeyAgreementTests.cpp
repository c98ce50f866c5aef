/*
 * Tests key-agreement building blocks: HKDF-SHA256 against published vectors, AES-GCM sealing and
 * opening, and P-256 key generation, Diffie-Hellman agreement and raw key forms. A sealed box is
 * the message plus a fixed overhead. It opens only under the same key and associated data, with no
 * byte changed. P-256 public keys off the curve or of the wrong size must be refused, as must
 * scalars outside 1 to the group order less one.
 */
#include "TarvelKit/Crypto/AESGCM.hpp"
#include "TarvelKit/Crypto/HKDF.hpp"
#include "TarvelKit/Crypto/P256.hpp"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

// Copies secret bytes into a ByteString so they can be compared and printed as hex.
ByteString plain(const SecureBytes& bytes)
{
    return {bytes.begin(), bytes.end()};
}

ByteString hex(std::string_view text)
{
    // Dereferences without a check, so callers pass valid hex only.
    return *Bytes::fromHex(text);
}

TEST(HKDF, MatchesThePublishedSHA256Vectors)
{
    // RFC 5869, test cases 1 and 3 (the second with neither salt nor info).
    const struct {
        const char* name;
        ByteString keyMaterial, salt, info;
        std::string expected;
    } cases[] = {
        {"salt and info", ByteString(22, 0x0b), hex("000102030405060708090a0b0c"), hex("f0f1f2f3f4f5f6f7f8f9"),
         "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
        {"no salt, no info", ByteString(22, 0x0b), {}, {},
         "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
    };
    // The output length is 42 bytes, which is 84 hex digits.
    for (const auto& c : cases)
        EXPECT_EQ(Bytes::hex(plain(HKDF::sha256(c.keyMaterial, c.salt, c.info, 42))), c.expected) << c.name;
}

TEST(AESGCM, OpensOnlyWhatItSealedUnderTheSameKeyAndAssociatedData)
{
    const SecureBytes key(AESGCM::keySize, 0x42);
    const ByteString message = {1, 2, 3, 4, 5};
    const ByteString label = {'a', 'd'};
    const ByteString box = AESGCM::seal(key, message, label);
    ASSERT_EQ(box.size(), message.size() + AESGCM::overhead);
    // Sealing the same message twice must give different boxes.
    EXPECT_NE(AESGCM::seal(key, message, label), box) << "every seal draws a fresh nonce";

    auto opened = AESGCM::open(key, box, label);
    ASSERT_TRUE(opened);
    EXPECT_EQ(plain(*opened), message);
    // A box sealed without associated data must open with empty associated data.
    EXPECT_TRUE(AESGCM::open(key, AESGCM::seal(key, {}), {})) << "an empty message";

    SecureBytes otherKey = key;
    otherKey[0] ^= 1;
    EXPECT_FALSE(AESGCM::open(otherKey, box, label)) << "other key";
    EXPECT_FALSE(AESGCM::open(key, box, {})) << "other associated data";
    // Flips a bit in the first byte, at offset nonceSize and in the last byte. Each change must
    // make open fail.
    for (std::size_t at : {std::size_t{0}, AESGCM::nonceSize, box.size() - 1}) {
        ByteString altered = box;
        altered[at] ^= 0x80;
        EXPECT_FALSE(AESGCM::open(key, altered, label)) << "bit flipped at " << at;
    }
    // A box one byte shorter than the overhead must be refused.
    EXPECT_FALSE(AESGCM::open(key, ByteView(box).first(AESGCM::overhead - 1), label)) << "shorter than nonce and tag";
}

TEST(P256, BothSidesAgreeAndKeysSurviveTheirRawForms)
{
    const P256PrivateKey alice = P256PrivateKey::generate();
    const P256PrivateKey bob = P256PrivateKey::generate();
    ASSERT_EQ(alice.publicKey().raw().size(), P256PublicKey::rawSize);
    EXPECT_EQ(plain(alice.sharedSecret(bob.publicKey())), plain(bob.sharedSecret(alice.publicKey())));
    // A secret made with one's own public key must differ, so the result depends on both keys.
    EXPECT_NE(plain(alice.sharedSecret(bob.publicKey())), plain(alice.sharedSecret(alice.publicKey())));

    // A key rebuilt from its scalar must give the same public key and the same secret with bob.
    const auto rebuilt = P256PrivateKey::fromScalar(alice.scalar());
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->publicKey().raw(), alice.publicKey().raw());
    EXPECT_EQ(plain(rebuilt->sharedSecret(bob.publicKey())), plain(alice.sharedSecret(bob.publicKey())));

    const auto bobAgain = P256PublicKey::fromRaw(bob.publicKey().raw());
    ASSERT_TRUE(bobAgain);
    EXPECT_EQ(plain(alice.sharedSecret(*bobAgain)), plain(alice.sharedSecret(bob.publicKey())));
}

TEST(P256, RefusesPointsOffTheCurveAndScalarsOutOfRange)
{
    // Flipping the lowest bit of the last byte moves the point off the curve.
    ByteString offCurve = P256PrivateKey::generate().publicKey().raw();
    offCurve.back() ^= 1;
    const ByteString onCurve = P256PrivateKey::generate().publicKey().raw();
    const struct {
        const char* name;
        ByteString raw;
    } points[] = {
        {"Y changed", offCurve},
        {"all zero", ByteString(64, 0)},
        {"one byte short", ByteString(onCurve.begin(), onCurve.end() - 1)},
        {"with the uncompressed prefix", concat({ByteString{0x04}, onCurve})},
    };
    for (const auto& point : points)
        EXPECT_FALSE(P256PublicKey::fromRaw(point.raw)) << point.name;

    const struct {
        const char* name;
        std::string scalar;
    } scalars[] = {
        {"zero", std::string(64, '0')},
        {"the group order", "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551"},
        {"above the order", std::string(64, 'f')},
        {"31 bytes", std::string(62, '1')},
    };
    for (const auto& s : scalars)
        EXPECT_FALSE(P256PrivateKey::fromScalar(hex(s.scalar))) << s.name;
    // The order less one must be accepted, so the valid scalars run from 1 to the order less one.
    EXPECT_TRUE(P256PrivateKey::fromScalar(hex("fffc9843814c3ec2278c49a915af7fe65a4fe82eca3ee9876bc1045180b029f2")))
        << "the order less one";
}

} // namespace
} // namespace tarvel
