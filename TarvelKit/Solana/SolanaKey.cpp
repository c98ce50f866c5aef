/*
 * Turns a 32-byte seed into an OpenSSL Ed25519 key in the constructor, reads back its 32-byte
 * public key and keeps the Base58 of that as the Solana address. sign then uses the shared key for
 * one-shot signatures.
 */
#include "TarvelKit/Solana/SolanaKey.hpp"

#include "TarvelKit/Encoding/Base58.hpp"

#include <openssl/evp.h>

namespace tarvel {

SolanaKeyError::SolanaKeyError(Case kind) : std::runtime_error("That key can't be used."), kind(kind) {}

SolanaKey::SolanaKey(ByteView seed)
{
    // Only the length is checked before OpenSSL sees the seed, so a wrong size throws
    // SolanaKeyError.
    if (seed.size() != 32)
        throw SolanaKeyError();
    key_.reset(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()), &EVP_PKEY_free);
    if (!key_)
        throw Ed25519KeyError("The Ed25519 key could not be made.");
    publicKey_.resize(32);
    std::size_t length = publicKey_.size();
    if (EVP_PKEY_get_raw_public_key(key_.get(), publicKey_.data(), &length) != 1 || length != 32)
        throw Ed25519KeyError("The Ed25519 public key could not be read.");
    address_ = Base58::encode(publicKey_);
}

ByteString SolanaKey::sign(ByteView message) const
{
    // Ed25519 takes no separate digest, so the digest type is null and one EVP_DigestSign call
    // covers the whole message; any result but 64 bytes throws.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    ByteString signature(64);
    std::size_t length = signature.size();
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
        EVP_DigestSign(context.get(), signature.data(), &length, message.data(), message.size()) != 1 ||
        length != signature.size())
        throw Ed25519KeyError("The Ed25519 signature could not be made.");
    return signature;
}

} // namespace tarvel
