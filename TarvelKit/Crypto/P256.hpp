#pragma once

#include "TarvelKit/Encoding/Bytes.hpp"
#include "TarvelKit/Crypto/SecureBytes.hpp"

#include <memory>
#include <optional>
#include <stdexcept>

typedef struct evp_pkey_st EVP_PKEY;

namespace tarvel {

// P-256 (secp256r1) key agreement keys in software, as the sealed vault's throw-away keys and
// the device key stand-in use them. Public keys travel raw: 64 bytes, X then Y, no prefix.
// Private keys travel as their 32-byte big-endian scalar, in wiped buffers.

// The library failed, or refused a key or peer; the text names no key material.
struct P256Error : std::runtime_error {
    explicit P256Error(const char* what) : std::runtime_error(what) {}
};

struct P256KeyFree {
    void operator()(EVP_PKEY* key) const noexcept;
};
using P256KeyHandle = std::unique_ptr<EVP_PKEY, P256KeyFree>;

class P256PublicKey {
public:
    static constexpr std::size_t rawSize = 64;

    // No value unless the bytes are the coordinates of a point on the curve.
    static std::optional<P256PublicKey> fromRaw(ByteView raw);

    const ByteString& raw() const noexcept { return raw_; }
    const EVP_PKEY* key() const noexcept { return key_.get(); }

private:
    friend class P256PrivateKey;
    P256PublicKey(ByteString raw, P256KeyHandle key) : raw_(std::move(raw)), key_(std::move(key)) {}

    ByteString raw_;
    std::shared_ptr<EVP_PKEY> key_;
};

class P256PrivateKey {
public:
    static constexpr std::size_t scalarSize = 32;

    // A fresh key from the system's random source; throws P256Error.
    static P256PrivateKey generate();
    // No value unless the bytes are a scalar from 1 to the group order less one.
    static std::optional<P256PrivateKey> fromScalar(ByteView scalar);

    SecureBytes scalar() const;
    const P256PublicKey& publicKey() const noexcept { return publicKey_; }
    // ECDH: the X coordinate of the shared point, 32 bytes. Throws P256Error.
    SecureBytes sharedSecret(const P256PublicKey& peer) const;

private:
    P256PrivateKey(P256KeyHandle key, P256PublicKey publicKey);

    std::shared_ptr<EVP_PKEY> key_;
    P256PublicKey publicKey_;
};

} // namespace tarvel
