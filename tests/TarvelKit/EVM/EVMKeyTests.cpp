/*
 * Exercises EVMKey on secp256k1: it derives the uncompressed and compressed public keys and the
 * lower-case address from a 32-byte private key, makes recoverable signatures with v of 27 or 28
 * and their hex text, and makes DER signatures. Keys come from the scalar one or from HD
 * derivation on a fixed seed along Paths::evm, Paths::tron and Paths::btc. Signatures are checked
 * through the test recovery helpers and directly with the secp256k1 library. Bad keys are expected
 * to throw EVMKeyError or Secp256k1Error, and bad digests EVMKeyError.
 */
#include "TarvelKit/EVM/EVMKey.hpp"
#include "TarvelKit/Wallet/HD.hpp"
#include "TarvelKit/Crypto/Secp256k1Context.hpp"

#include "TarvelKit/support/Recovery.hpp"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

// Unwraps the optional from Bytes::fromHex without checking it; the only calls here pass a fixed,
// well-formed seed.
ByteString fromHex(const char* text)
{
    return *Bytes::fromHex(text);
}

// The private scalar 1 is 31 zero bytes and a final 1, so its public key is the curve's generator
// point.
ByteString keyOne()
{
    ByteString key(32, 0);
    key.back() = 1;
    return key;
}

// SHA-256 of the text gives the 32-byte digest that sign and signDER require.
ByteString digestOf(const char* text)
{
    return Bytes::sha256(asBytes(text));
}

TEST(EVMKey, KnownKeyGivesKnownPublicKeysAndLowerCaseAddress)
{
    const EVMKey key(keyOne());
    // Its checksum form is 0x7E5F4552091A69125d5DfCb7b8C2659029395Bdf.
    EXPECT_EQ(key.address(), "0x7e5f4552091a69125d5dfcb7b8c2659029395bdf");
    EXPECT_EQ(Bytes::hex(key.publicKeyBytes()),
              "0479be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"
              "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8");
    EXPECT_EQ(Bytes::hex(EVMKey::compressedPublicKey(keyOne())),
              "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798");
    // privateKeyBytes hands back the same 32 bytes the key was built from.
    EXPECT_EQ(ByteString(key.privateKeyBytes().begin(), key.privateKeyBytes().end()), keyOne());
}

TEST(EVMKey, SignsWithDeterministicNonces)
{
    // Private key 1 over SHA-256("Satoshi Nakamoto"): the widely published RFC 6979 answer.
    const EVMSignature signature = EVMKey(keyOne()).sign(digestOf("Satoshi Nakamoto"));
    EXPECT_EQ(Bytes::hex(signature.r), "934b1ea10a4b3c1757e2b0c017d0b6143ce3c9a7e6a4a49860d7a6ab210ee3d8");
    EXPECT_EQ(Bytes::hex(signature.s), "2442ce9d2b916064108014783e923ec36b49743e2ffa1c4496f01a512aafd9e5");
}

TEST(EVMKey, SignaturesRecoverToTheSigner)
{
    const ByteString seed = fromHex("009e604a6e419cd6a010ed980eea3d8a");
    // The scalar one and two keys derived from the same seed on different paths, so each check
    // runs on unrelated keys.
    const EVMKey keys[] = {EVMKey(keyOne()), EVMKey(HD::deriveSecp256k1(seed, Paths::evm())),
                           EVMKey(HD::deriveSecp256k1(seed, Paths::tron()))};
    const char* messages[] = {"", "a", "transfer 1 USDT", "a longer message that spans more than one block"};
    for (const auto& key : keys) {
        for (const char* message : messages) {
            const ByteString digest = digestOf(message);
            const EVMSignature signature = key.sign(digest);
            // v carries the recovery id plus 27, so only 27 and 28 pass.
            EXPECT_TRUE(signature.v == 27 || signature.v == 28);
            EXPECT_EQ(test::recoveredPublicKey(digest, signature), key.publicKeyBytes()) << message;
            // Recovering with the same signature over a different digest must give some other key,
            // which ties the signature to its digest.
            EXPECT_NE(test::recoveredPublicKey(digestOf("something else"), signature), key.publicKeyBytes()) << message;
            // Deterministic nonces make a repeat signing byte-identical.
            EXPECT_EQ(key.sign(digest), signature) << "same digest, same signature";
        }
    }
}

TEST(EVMKey, SignatureHexIsPrefixedRSAndV)
{
    const EVMKey key(keyOne());
    bool sawEach[2] = {false, false};
    // Sixteen distinct digests. Signing is deterministic, so the check after the loop, which needs
    // both v values among them, always sees the same outcome.
    for (int i = 0; i < 16; ++i) {
        const ByteString digest = digestOf(std::to_string(i).c_str());
        const EVMSignature signature = key.sign(digest);
        const std::string text = signature.hex();
        // 132 characters: 0x, 64 hex digits each for r and s, and 2 for v.
        ASSERT_EQ(text.size(), 132u);
        EXPECT_EQ(text, "0x" + Bytes::hex(signature.r) + Bytes::hex(signature.s) + (signature.v == 27 ? "1b" : "1c"));
        // v − 27 maps 27 and 28 to slots 0 and 1.
        sawEach[signature.v - 27] = true;
    }
    EXPECT_TRUE(sawEach[0] && sawEach[1]);
    // A leading zero byte of r stays in the text.
    const EVMSignature padded{ByteString(32, 0x00), ByteString(32, 0x01), 28};
    EXPECT_EQ(padded.hex(), "0x" + std::string(64, '0') + Bytes::hex(ByteString(32, 0x01)) + "1c");
}

TEST(EVMKey, CompressedFormOfItsOwnKeyMatchesTheLibrarys)
{
    // Keys whose public y is even and odd, so both prefixes are met.
    for (std::uint8_t fill : {0x01, 0x02, 0x03, 0x11, 0x46}) {
        // Keys are 32 copies of one byte. The static compressedPublicKey serves as the reference
        // for the member form.
        const SecureBytes privateKey(32, fill);
        const ByteString expected = EVMKey::compressedPublicKey(privateKey);
        EXPECT_EQ(EVMKey(privateKey).compressedPublicKeyBytes(), expected) << int(fill);
    }
}

TEST(EVMKey, DERSignatureVerifiesWithCompressedKeyAndLowS)
{
    const secp256k1_context* context = Secp256k1Context::shared();
    const SecureBytes privateKey = HD::deriveSecp256k1(fromHex("009e604a6e419cd6a010ed980eea3d8a"), Paths::btc());
    const EVMKey key(privateKey);
    const ByteString compressed = EVMKey::compressedPublicKey(privateKey);
    secp256k1_pubkey publicKey;
    // Parsing the compressed key through the library checks its prefix and that the point lies on
    // the curve. The parsed key then verifies each DER signature.
    ASSERT_EQ(secp256k1_ec_pubkey_parse(context, &publicKey, compressed.data(), compressed.size()), 1);
    for (const char* message : {"", "spend", "another sighash"}) {
        const ByteString digest = digestOf(message);
        const ByteString der = key.signDER(digest);
        ASSERT_EQ(der.front(), 0x30) << message;
        secp256k1_ecdsa_signature parsed;
        ASSERT_EQ(secp256k1_ecdsa_signature_parse_der(context, &parsed, der.data(), der.size()), 1) << message;
        // normalize returns 0 when s is already in the lower half of the order, so a 1 here means
        // signDER produced a high-S signature.
        EXPECT_EQ(secp256k1_ecdsa_signature_normalize(context, nullptr, &parsed), 0) << "high S: " << message;
        EXPECT_EQ(secp256k1_ecdsa_verify(context, &parsed, digest.data(), &publicKey), 1) << message;
        EXPECT_EQ(secp256k1_ecdsa_verify(context, &parsed, digestOf("other").data(), &publicKey), 0) << message;
        // The same nonce as the recoverable form, so the same r and s.
        ByteString compact(64);
        secp256k1_ecdsa_signature_serialize_compact(context, compact.data(), &parsed);
        const EVMSignature recoverable = key.sign(digest);
        // The DER and recoverable forms must share r and s. Their concatenation is the 64-byte
        // compact form the library serializes.
        EXPECT_EQ(compact, concat({recoverable.r, recoverable.s})) << message;
    }
}

TEST(EVMKey, RefusesBadKeysAndDigests)
{
    struct KeyCase {
        ByteString key;
        const char* sentence; // nullptr: refused by the key library
    };
    // The secp256k1 group order n. Valid private scalars lie in 1 to n − 1, so n, zero and 32
    // bytes of 0xff all fall outside.
    ByteString order = *Bytes::fromHex("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");
    // Wrong lengths are refused by EVMKey itself with badKey and a sentence. Values of 32 bytes
    // outside the scalar range pass that length check and are refused by the library, as
    // Secp256k1Error.
    const KeyCase keyCases[] = {
        {ByteString(31, 1), "That key can't be used."},
        {ByteString(33, 1), "That key can't be used."},
        {ByteString{}, "That key can't be used."},
        {ByteString(32, 0), nullptr},
        {order, nullptr},
        {ByteString(32, 0xff), nullptr},
    };
    for (const auto& c : keyCases) {
        try {
            EVMKey key(c.key);
            ADD_FAILURE() << "accepted " << Bytes::hex(c.key);
        } catch (const EVMKeyError& error) {
            EXPECT_EQ(error.kind, EVMKeyError::Case::badKey);
            EXPECT_STREQ(error.what(), c.sentence);
        } catch (const Secp256k1Error&) {
            EXPECT_EQ(c.sentence, nullptr) << Bytes::hex(c.key);
        }
    }
    EXPECT_THROW(EVMKey::compressedPublicKey(ByteString(31, 1)), Secp256k1Error);
    EXPECT_THROW(EVMKey::compressedPublicKey(order), Secp256k1Error);

    const EVMKey key(keyOne());
    for (std::size_t size : {0u, 31u, 33u, 64u}) {
        const ByteString digest(size, 0xab);
        // Unary plus turns each captureless lambda into a plain function pointer, so both share
        // one type in the initializer list.
        for (auto sign : {+[](const EVMKey& k, ByteView d) { (void)k.sign(d); },
                          +[](const EVMKey& k, ByteView d) { (void)k.signDER(d); }}) {
            try {
                // Both sign and signDER must refuse every digest that is not exactly 32 bytes,
                // including an empty one, with badDigest.
                sign(key, digest);
                ADD_FAILURE() << "signed a digest of " << size << " bytes";
            } catch (const EVMKeyError& error) {
                EXPECT_EQ(error.kind, EVMKeyError::Case::badDigest);
                EXPECT_STREQ(error.what(), "Nothing to sign.");
            }
        }
    }
}

} // namespace
} // namespace tarvel
