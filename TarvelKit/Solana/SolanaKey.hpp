#pragma once

#include "TarvelKit/Encoding/Bytes.hpp"

#include <openssl/types.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace tarvel {

struct SolanaKeyError : std::runtime_error {
    enum class Case { badKey };
    explicit SolanaKeyError(Case kind = Case::badKey);
    Case kind;
};

// OpenSSL refused to make or use an Ed25519 key. The text names no key material.
struct Ed25519KeyError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An Ed25519 signing key (RFC 8032) made from a 32-byte seed, with its Solana address.
class SolanaKey {
public:
    // Throws SolanaKeyError::badKey unless the seed is 32 bytes, Ed25519KeyError when OpenSSL
    // refuses it.
    explicit SolanaKey(ByteView seed);

    // The signing key itself. OpenSSL keeps the private half and wipes it when the last copy
    // of this key goes; the key is never changed after it is made, so copies share it.
    EVP_PKEY* key() const noexcept { return key_.get(); }
    // The 32-byte public key.
    const ByteString& publicKeyBytes() const noexcept { return publicKey_; }
    // Base58 of the public key.
    const std::string& address() const noexcept { return address_; }

    // The 64-byte Ed25519 signature of the message.
    ByteString sign(ByteView message) const;

private:
    std::shared_ptr<EVP_PKEY> key_;
    ByteString publicKey_;
    std::string address_;
};

} // namespace tarvel
