/*
 * Builds P-256 key agreement keys on OpenSSL 3. A public key is made from raw X ‖ Y by adding the
 * 0x04 prefix, loaded through a parameter builder and then checked by the library. A private key
 * is either generated by the library or built from a scalar whose public point is computed here.
 * Either way, its public half goes through fromRaw. Library handles are owned by unique_ptr
 * deleters; the key classes turn them into shared_ptr, so copies share one EVP_PKEY. A library
 * failure throws P256Error through fail, while input that is not a key yields nullopt.
 */
#include "TarvelKit/Crypto/P256.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>
#include <openssl/params.h>

namespace tarvel {
namespace {

// This is the curve's name for the EVP and parameter calls. publicPoint and inRange use the same
// curve by its NID.
char groupName[] = "prime256v1";
// The SEC1 prefix of an uncompressed point, followed by X and then Y.
constexpr std::uint8_t uncompressed = 0x04;

// Wraps a C free function as a stateless deleter. Number uses BN_clear_free, so a scalar's digits
// are cleared when it is freed.
template <class T, void (*Free)(T*)>
struct Freeing {
    void operator()(T* object) const noexcept { Free(object); }
};
using Number = std::unique_ptr<BIGNUM, Freeing<BIGNUM, BN_clear_free>>;
using Group = std::unique_ptr<EC_GROUP, Freeing<EC_GROUP, EC_GROUP_free>>;
using Point = std::unique_ptr<EC_POINT, Freeing<EC_POINT, EC_POINT_free>>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, Freeing<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using ParamBuilder = std::unique_ptr<OSSL_PARAM_BLD, Freeing<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Freeing<OSSL_PARAM, OSSL_PARAM_free>>;

[[noreturn]] void fail()
{
    throw P256Error("P-256 key agreement failed.");
}

// A key from its parameters; none when the library refuses them.
P256KeyHandle keyFrom(OSSL_PARAM_BLD* builder, int selection)
{
    // selection tells the library whether the parameters form only a public key or a full key
    // pair.
    Params params(OSSL_PARAM_BLD_to_param(builder));
    KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* key = nullptr;
    // Any failure returns null, so each caller can decide whether that means bad input (fromRaw)
    // or a failure (fromScalar).
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1
        || EVP_PKEY_fromdata(context.get(), &key, selection, params.get()) != 1)
        return nullptr;
    return P256KeyHandle(key);
}

// The raw X ‖ Y of a key's public point.
ByteString rawPublic(const EVP_PKEY* key)
{
    // 65 bytes: the prefix byte and then the 64 raw bytes.
    std::uint8_t encoded[1 + P256PublicKey::rawSize];
    std::size_t length = 0;
    // Any other length or prefix, such as a 33-byte compressed point, throws.
    if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, encoded, sizeof encoded, &length) != 1
        || length != sizeof encoded || encoded[0] != uncompressed)
        fail();
    return ByteString(encoded + 1, encoded + sizeof encoded);
}

// The uncompressed public point of a scalar, computed with the curve's own arithmetic.
ByteString publicPoint(const BIGNUM* scalar)
{
    Group group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
    Point point(group ? EC_POINT_new(group.get()) : nullptr);
    ByteString encoded(1 + P256PublicKey::rawSize);
    // Passing only the scalar and no other point makes EC_POINT_mul compute scalar·G. point2oct
    // returns the number of bytes written, which must be exactly 65.
    if (!point || EC_POINT_mul(group.get(), point.get(), scalar, nullptr, nullptr, nullptr) != 1
        || EC_POINT_point2oct(group.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED, encoded.data(), encoded.size(),
                              nullptr)
            != encoded.size())
        fail();
    return encoded;
}

bool inRange(const BIGNUM* scalar)
{
    Group group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
    if (!group)
        fail();
    // A valid scalar runs from 1 to the group order less one. A 32-byte value can be the order or
    // above it, since the order is below 2^256.
    return !BN_is_zero(scalar) && BN_cmp(scalar, EC_GROUP_get0_order(group.get())) < 0;
}

} // namespace

void P256KeyFree::operator()(EVP_PKEY* key) const noexcept
{
    EVP_PKEY_free(key);
}

std::optional<P256PublicKey> P256PublicKey::fromRaw(ByteView raw)
{
    // A wrong length is treated as bad input before any library work is done.
    if (raw.size() != rawSize)
        return std::nullopt;
    ByteString encoded = concat({ByteView(&uncompressed, 1), raw});
    ParamBuilder builder(OSSL_PARAM_BLD_new());
    if (!builder || OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, groupName, 0) != 1
        || OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, encoded.data(), encoded.size())
            != 1)
        fail();
    // Coordinates the library refuses are bad input, not a failure, so this returns no value.
    P256KeyHandle key = keyFrom(builder.get(), EVP_PKEY_PUBLIC_KEY);
    if (!key)
        return std::nullopt;
    // Loading checks the encoding; this also checks that the point is on the curve and not
    // the point at infinity, so a peer can't steer the agreement onto a weak point.
    KeyContext check(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!check || EVP_PKEY_public_check(check.get()) != 1)
        return std::nullopt;
    // Keeps its own copy of the raw bytes so that raw() needs no library call.
    return P256PublicKey(ByteString(raw.begin(), raw.end()), std::move(key));
}

P256PrivateKey::P256PrivateKey(P256KeyHandle key, P256PublicKey publicKey)
    : key_(std::move(key)), publicKey_(std::move(publicKey))
{
}

P256PrivateKey P256PrivateKey::generate()
{
    P256KeyHandle key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", groupName));
    if (!key)
        fail();
    // The library's point is rebuilt through fromRaw, so it passes the same checks as a peer's key
    // and gets a handle of its own that holds only the public key.
    ByteString raw = rawPublic(key.get());
    auto publicKey = P256PublicKey::fromRaw(raw);
    if (!publicKey)
        fail();
    return P256PrivateKey(std::move(key), std::move(*publicKey));
}

std::optional<P256PrivateKey> P256PrivateKey::fromScalar(ByteView scalar)
{
    if (scalar.size() != scalarSize)
        return std::nullopt;
    // The scalar goes into OpenSSL's secure heap when one is configured.
    Number number(BN_secure_new());
    // BN_bin2bn reads the bytes as a big-endian number.
    if (!number || BN_bin2bn(scalar.data(), static_cast<int>(scalar.size()), number.get()) == nullptr)
        fail();
    if (!inRange(number.get()))
        return std::nullopt;
    // The key pair is loaded with its public point, which is computed here from the scalar.
    ByteString encoded = publicPoint(number.get());
    ParamBuilder builder(OSSL_PARAM_BLD_new());
    if (!builder || OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, groupName, 0) != 1
        || OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, encoded.data(), encoded.size())
            != 1
        || OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PRIV_KEY, number.get()) != 1)
        fail();
    P256KeyHandle key = keyFrom(builder.get(), EVP_PKEY_KEYPAIR);
    auto publicKey = P256PublicKey::fromRaw(ByteView(encoded).subspan(1));
    // The scalar is already known to be in range, so a refusal at this point is a failure rather
    // than bad input.
    if (!key || !publicKey)
        fail();
    return P256PrivateKey(std::move(key), std::move(*publicKey));
}

SecureBytes P256PrivateKey::scalar() const
{
    BIGNUM* raw = nullptr;
    // The library gives back a new BIGNUM that the caller owns. Wrapping it in Number clears it
    // and frees it.
    if (EVP_PKEY_get_bn_param(key_.get(), OSSL_PKEY_PARAM_PRIV_KEY, &raw) != 1)
        fail();
    Number number(raw);
    SecureBytes bytes(scalarSize);
    // binpad pads with leading zeros, so a scalar with a zero top byte still yields 32 bytes.
    if (BN_bn2binpad(number.get(), bytes.data(), static_cast<int>(bytes.size())) != static_cast<int>(bytes.size()))
        fail();
    return bytes;
}

SecureBytes P256PrivateKey::sharedSecret(const P256PublicKey& peer) const
{
    KeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key_.get(), nullptr));
    SecureBytes secret(32);
    std::size_t length = secret.size();
    // Passing 1 to set_peer_ex makes the library validate the peer against this key. The derived
    // length must be exactly 32.
    if (!context || EVP_PKEY_derive_init(context.get()) != 1
        || EVP_PKEY_derive_set_peer_ex(context.get(), const_cast<EVP_PKEY*>(peer.key()), 1) != 1
        || EVP_PKEY_derive(context.get(), secret.data(), &length) != 1 || length != secret.size())
        fail();
    return secret;
}

} // namespace tarvel
