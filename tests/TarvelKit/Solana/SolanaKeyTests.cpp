/*
 * Checks SolanaKey against fixed Ed25519 seed, public-key and signature answers, then confirms
 * through OpenSSL that its signatures verify with the public half alone. It also checks that a
 * seed of any length other than 32 bytes is refused with the badKey kind and its fixed message.
 */
#include "TarvelKit/Encoding/Base58.hpp"
#include "TarvelKit/Solana/SolanaKey.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>

namespace tarvel {
namespace {

ByteString fromHex(const char* text)
{
    // Dereferences the decoded optional unchecked, so every literal passed here must be valid hex.
    return *Bytes::fromHex(text);
}

// Checks the signature with a key made from the public half alone.
bool verifies(ByteView publicKey, ByteView message, ByteView signature)
{
    // A key of the wrong length makes OpenSSL return null, which turns into a false result below;
    // both unique_ptrs free their objects on every return path.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()), &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // OpenSSL reports failure as 0 or a negative value, so only an exact 1 counts as a passing
    // verification.
    return key && context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

TEST(SolanaKey, MatchesPublishedEd25519Answers)
{
    struct Case {
        const char* seed;
        const char* publicKey;
        const char* message;
        const char* signature;
    };
    const Case cases[] = {
        {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
         "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
         "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
        {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
         "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
         "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    };
    for (const auto& c : cases) {
        const SolanaKey key(fromHex(c.seed));
        EXPECT_EQ(Bytes::hex(key.publicKeyBytes()), c.publicKey);
        // The address is expected to be the Base58 text of the 32 public-key bytes.
        EXPECT_EQ(key.address(), Base58::encode(fromHex(c.publicKey)));
        // Ed25519 signing is deterministic, so the exact bytes must match, not just verify.
        EXPECT_EQ(Bytes::hex(key.sign(fromHex(c.message))), c.signature);
    }
}

TEST(SolanaKey, SignaturesVerifyWithThePublicKeyOnly)
{
    const SolanaKey key(ByteString(32, 0x42));
    // Signing with the copy and verifying against the original's public key shows that copying
    // keeps the same seed.
    const SolanaKey copy = key;
    const ByteString message(asBytes("a Solana message").begin(), asBytes("a Solana message").end());
    const ByteString signature = copy.sign(message);
    ASSERT_EQ(signature.size(), 64u);
    EXPECT_TRUE(verifies(key.publicKeyBytes(), message, signature));

    ByteString changedMessage = message;
    // Flipping one bit of the message, then of the signature, and finally using another seed's key
    // must each break verification.
    changedMessage.back() ^= 1;
    EXPECT_FALSE(verifies(key.publicKeyBytes(), changedMessage, signature));
    ByteString changedSignature = signature;
    changedSignature.front() ^= 1;
    EXPECT_FALSE(verifies(key.publicKeyBytes(), message, changedSignature));
    EXPECT_FALSE(verifies(SolanaKey(ByteString(32, 0x43)).publicKeyBytes(), message, signature));
}

TEST(SolanaKey, RefusesSeedsOfOtherLengths)
{
    // Covers empty input, one byte short, one byte long, and a 64-byte seed-plus-public-key form.
    for (std::size_t size : {0u, 31u, 33u, 64u}) {
        try {
            SolanaKey key(ByteString(size, 7));
            // Reached only when the constructor returns instead of throwing.
            ADD_FAILURE() << "accepted a seed of " << size << " bytes";
        } catch (const SolanaKeyError& error) {
            EXPECT_EQ(error.kind, SolanaKeyError::Case::badKey);
            EXPECT_STREQ(error.what(), "That key can't be used.");
        }
    }
}

} // namespace
} // namespace tarvel
