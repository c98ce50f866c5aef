/*
 * Wraps a 32-byte secp256k1 private key and uses libsecp256k1 through one shared context. The
 * constructor derives the uncompressed public key once. It takes the address from the last 20
 * bytes of the Keccak-256 of the key's 64 coordinate bytes. The compressed form is cut from that
 * stored key. Both signing paths require a 32-byte digest and sign it as given, returning either
 * r, s and v or a DER encoding.
 */
#include "TarvelKit/EVM/EVMKey.hpp"

#include "TarvelKit/Crypto/Keccak.hpp"
#include "TarvelKit/Crypto/Secp256k1Context.hpp"

#include <secp256k1_recovery.h>

#include <cstdio>

namespace tarvel {
namespace {

constexpr std::size_t keySize = 32;
constexpr std::size_t digestSize = 32;

const char* sentence(EVMKeyError::Case kind)
{
    switch (kind) {
    case EVMKeyError::Case::badKey: return "That key can't be used.";
    case EVMKeyError::Case::badDigest: return "Nothing to sign.";
    }
    // Reached only for a value outside the enum's two cases.
    return "";
}

secp256k1_pubkey publicKeyOf(ByteView privateKey)
{
    secp256k1_pubkey publicKey;
    if (privateKey.size() != keySize ||
        secp256k1_ec_pubkey_create(Secp256k1Context::shared(), &publicKey, privateKey.data()) != 1)
        throw Secp256k1Error();
    return publicKey;
}

ByteString serialised(const secp256k1_pubkey& publicKey, unsigned int flags, std::size_t size)
{
    ByteString out(size);
    std::size_t length = out.size();
    // libsecp256k1 writes at most `size` bytes and sets length. Callers pass 65 for the
    // uncompressed form and 33 for the compressed form, the full length of each.
    secp256k1_ec_pubkey_serialize(Secp256k1Context::shared(), out.data(), &length, &publicKey, flags);
    return out;
}

void requireDigest(ByteView digest)
{
    if (digest.size() != digestSize)
        throw EVMKeyError(EVMKeyError::Case::badDigest);
}

} // namespace

EVMKeyError::EVMKeyError(Case kind) : std::runtime_error(sentence(kind)), kind(kind) {}

std::string EVMSignature::hex() const
{
    char last[3];
    std::snprintf(last, sizeof last, "%02x", static_cast<unsigned>(v) & 0xff);
    return "0x" + Bytes::hex(r) + Bytes::hex(s) + last;
}

EVMKey::EVMKey(ByteView privateKey)
{
    if (privateKey.size() != keySize)
        throw EVMKeyError(EVMKeyError::Case::badKey);
    publicKey_ = serialised(publicKeyOf(privateKey), SECP256K1_EC_UNCOMPRESSED, 65);
    privateKey_.assign(privateKey.begin(), privateKey.end());
    // subspan(1) skips the leading 0x04 so that only x and y, 64 bytes, are hashed.
    const ByteString hash = Keccak::hash256(ByteView(publicKey_).subspan(1));
    address_ = Bytes::prefixedHex(ByteView(hash).subspan(hash.size() - 20));
}

ByteString EVMKey::compressedPublicKeyBytes() const
{
    // 0x02 or 0x03 by the parity of y, then x.
    ByteString compressed(publicKey_.begin(), publicKey_.begin() + 33);
    // The last byte of the stored key is the last byte of y. Its low bit picks 0x02 for even y and
    // 0x03 for odd y.
    compressed[0] = static_cast<std::uint8_t>(0x02 | (publicKey_.back() & 1));
    return compressed;
}

EVMSignature EVMKey::sign(ByteView digest) const
{
    requireDigest(digest);
    const secp256k1_context* context = Secp256k1Context::shared();
    secp256k1_ecdsa_recoverable_signature signature;
    if (secp256k1_ecdsa_sign_recoverable(context, &signature, digest.data(), privateKey_.data(), nullptr, nullptr) != 1)
        throw Secp256k1Error();
    ByteString compact(64);
    int recoveryID = 0;
    secp256k1_ecdsa_recoverable_signature_serialize_compact(context, compact.data(), &recoveryID, &signature);
    // The compact form is r then s, 32 bytes each. The recovery id is shifted by 27, so 0 becomes
    // 27 and 1 becomes 28.
    return {ByteString(compact.begin(), compact.begin() + 32), ByteString(compact.begin() + 32, compact.end()),
            recoveryID + 27};
}

ByteString EVMKey::signDER(ByteView digest) const
{
    requireDigest(digest);
    const secp256k1_context* context = Secp256k1Context::shared();
    secp256k1_ecdsa_signature signature;
    if (secp256k1_ecdsa_sign(context, &signature, digest.data(), privateKey_.data(), nullptr, nullptr) != 1)
        throw Secp256k1Error();
    // 72 bytes holds the longest DER signature; the resize trims the buffer to the length actually
    // written.
    ByteString der(72);
    std::size_t length = der.size();
    secp256k1_ecdsa_signature_serialize_der(context, der.data(), &length, &signature);
    der.resize(length);
    return der;
}

// Works from raw bytes without building an EVMKey, so no address is hashed and no copy of the key
// is kept.
ByteString EVMKey::compressedPublicKey(ByteView privateKey)
{
    return serialised(publicKeyOf(privateKey), SECP256K1_EC_COMPRESSED, 33);
}

} // namespace tarvel
