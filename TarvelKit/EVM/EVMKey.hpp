#pragma once

#include "TarvelKit/Encoding/Bytes.hpp"
#include "TarvelKit/Crypto/SecureBytes.hpp"

#include <stdexcept>
#include <string>

namespace tarvel {

struct EVMKeyError : std::runtime_error {
    enum class Case { badKey, badDigest };
    explicit EVMKeyError(Case kind);
    Case kind;
};

// A recoverable secp256k1 signature; v is the recovery id plus 27.
struct EVMSignature {
    ByteString r;
    ByteString s;
    int v = 27;

    // "0x", r, s and v as two hex digits: 132 characters.
    std::string hex() const;
    friend bool operator==(const EVMSignature&, const EVMSignature&) = default;
};

// A secp256k1 private key with its Ethereum-style address. The same key type signs for every
// secp256k1 network: recoverable signatures for EVM chains, Tron and the own chain, DER
// signatures for Bitcoin.
class EVMKey {
public:
    // Throws EVMKeyError::badKey unless the input is 32 bytes, and Secp256k1Error when
    // libsecp256k1 refuses it as a private key.
    explicit EVMKey(ByteView privateKey);

    // "0x" and 40 lower-case hex digits, without checksum capitals.
    const std::string& address() const noexcept { return address_; }
    // The uncompressed public key, 65 bytes beginning 0x04.
    const ByteString& publicKeyBytes() const noexcept { return publicKey_; }
    // The 33-byte compressed form of the same key, without another point multiplication.
    ByteString compressedPublicKeyBytes() const;
    const SecureBytes& privateKeyBytes() const noexcept { return privateKey_; }

    // Signs the 32-byte digest itself (no hashing here) with deterministic nonces.
    // Throws EVMKeyError::badDigest for any other length.
    EVMSignature sign(ByteView digest) const;
    // The same signature in DER form (low S), as Bitcoin scripts carry it, without a sighash byte.
    ByteString signDER(ByteView digest) const;

    // The 33-byte compressed public key of a private key; throws Secp256k1Error when
    // libsecp256k1 refuses the bytes.
    static ByteString compressedPublicKey(ByteView privateKey);

private:
    SecureBytes privateKey_;
    ByteString publicKey_;
    std::string address_;
};

} // namespace tarvel
