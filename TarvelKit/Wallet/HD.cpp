#include "TarvelKit/Wallet/HD.hpp"

#include "TarvelKit/Crypto/Secp256k1Context.hpp"

#include <secp256k1.h>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace tarvel {
namespace {

constexpr std::size_t halfSize = 32;

// Fetched once: a fetch per derivation step would cost more than the HMAC itself.
EVP_MAC* hmacAlgorithm()
{
    static EVP_MAC* const mac = [] {
        EVP_MAC* fetched = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        if (fetched == nullptr)
            throw std::runtime_error("HMAC is not available.");
        return fetched;
    }();
    return mac;
}

using MacContext = std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)>;

// HMAC-SHA512 on one OpenSSL context for a whole derivation. The context copies a prototype
// whose digest was looked up once, and frees (and so wipes) its key state when the derivation ends.
class HmacSha512 {
public:
    HmacSha512() : context_(EVP_MAC_CTX_dup(prototype()), &EVP_MAC_CTX_free)
    {
        if (!context_)
            throw std::runtime_error("HMAC-SHA512 failed.");
    }

    // Writes the 64 bytes of output at `out`.
    void compute(ByteView key, ByteView data, std::uint8_t* out)
    {
        std::size_t length = 0;
        if (EVP_MAC_init(context_.get(), key.data(), key.size(), nullptr) != 1 ||
            EVP_MAC_update(context_.get(), data.data(), data.size()) != 1 ||
            EVP_MAC_final(context_.get(), out, &length, outputSize) != 1 || length != outputSize)
            throw std::runtime_error("HMAC-SHA512 failed.");
    }

    static constexpr std::size_t outputSize = 64;

private:
    static EVP_MAC_CTX* prototype()
    {
        static EVP_MAC_CTX* const context = [] {
            EVP_MAC_CTX* made = EVP_MAC_CTX_new(hmacAlgorithm());
            char digestName[] = "SHA512";
            const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
                                         OSSL_PARAM_construct_end()};
            if (made == nullptr || EVP_MAC_CTX_set_params(made, params) != 1)
                throw std::runtime_error("HMAC is not available.");
            return made;
        }();
        return context;
    }

    MacContext context_;
};

// A key and its chain code, as one HMAC-SHA512 output: key first, chain code after.
struct Node {
    SecureBytes bytes = SecureBytes(HmacSha512::outputSize);

    std::uint8_t* key() { return bytes.data(); }
    std::uint8_t* chainCode() { return bytes.data() + halfSize; }
    ByteView keyView() const { return ByteView(bytes).first(halfSize); }
    ByteView chainCodeView() const { return ByteView(bytes).subspan(halfSize); }
};

// The HMAC input of a child: a head byte and 32 bytes of key, or a 33-byte public key; then the index.
constexpr std::size_t childDataSize = 1 + halfSize + 4;

void putIndex(std::uint8_t* at, std::uint32_t index)
{
    at[0] = static_cast<std::uint8_t>(index >> 24);
    at[1] = static_cast<std::uint8_t>(index >> 16);
    at[2] = static_cast<std::uint8_t>(index >> 8);
    at[3] = static_cast<std::uint8_t>(index);
}

void putHardened(SecureBytes& data, ByteView key, std::uint32_t index)
{
    data[0] = 0;
    std::copy(key.begin(), key.end(), data.begin() + 1);
    putIndex(data.data() + 1 + halfSize, index);
}

void putPublic(SecureBytes& data, const std::uint8_t* key, std::uint32_t index)
{
    const secp256k1_context* context = Secp256k1Context::shared();
    secp256k1_pubkey publicKey;
    if (secp256k1_ec_pubkey_create(context, &publicKey, key) != 1)
        throw Secp256k1Error();
    std::size_t length = 1 + halfSize;
    secp256k1_ec_pubkey_serialize(context, data.data(), &length, &publicKey, SECP256K1_EC_COMPRESSED);
    putIndex(data.data() + 1 + halfSize, index);
}

// libsecp256k1 does the key arithmetic in constant time; it refuses zero and values of n or more.
bool isValidKey(const std::uint8_t* key)
{
    return secp256k1_ec_seckey_verify(Secp256k1Context::shared(), key) == 1;
}

// parent + tweak mod n, in place; false when the tweak is n or more or the sum is zero.
bool addTweak(std::uint8_t* key, const std::uint8_t* tweak)
{
    return secp256k1_ec_seckey_tweak_add(Secp256k1Context::shared(), key, tweak) == 1;
}

} // namespace

const ByteString& HD::curveOrder()
{
    static const ByteString order = *Bytes::fromHex("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");
    return order;
}

SecureBytes HD::deriveSecp256k1(ByteView seed, std::span<const std::uint32_t> path)
{
    HmacSha512 mac;
    Node node;
    mac.compute(asBytes("Bitcoin seed"), seed, node.key());
    if (!isValidKey(node.key()))
        throw Problem{};
    SecureBytes data(childDataSize);
    Node child;
    for (const std::uint32_t index : path) {
        if ((index & hardened) != 0)
            putHardened(data, node.keyView(), index);
        else
            putPublic(data, node.key(), index);
        mac.compute(node.chainCodeView(), data, child.key());
        if (!addTweak(node.key(), child.key()))
            throw Problem{};
        std::copy(child.bytes.begin() + halfSize, child.bytes.end(), node.chainCode());
    }
    return SecureBytes(node.bytes.begin(), node.bytes.begin() + halfSize);
}

SecureBytes HD::deriveEd25519(ByteView seed, std::span<const std::uint32_t> path)
{
    HmacSha512 mac;
    Node node;
    mac.compute(asBytes("ed25519 seed"), seed, node.key());
    SecureBytes data(childDataSize);
    for (const std::uint32_t index : path) {
        putHardened(data, node.keyView(), index | hardened);
        mac.compute(node.chainCodeView(), data, node.key());
    }
    return SecureBytes(node.bytes.begin(), node.bytes.begin() + halfSize);
}

namespace Paths {

const DerivationPath& evm()
{
    static const DerivationPath path{44 | HD::hardened, 60 | HD::hardened, 0 | HD::hardened, 0, 0};
    return path;
}

const DerivationPath& tron()
{
    static const DerivationPath path{44 | HD::hardened, 195 | HD::hardened, 0 | HD::hardened, 0, 0};
    return path;
}

const DerivationPath& btc()
{
    static const DerivationPath path{84 | HD::hardened, 0 | HD::hardened, 0 | HD::hardened, 0, 0};
    return path;
}

const DerivationPath& sol()
{
    static const DerivationPath path{44, 501, 0, 0};
    return path;
}

} // namespace Paths
} // namespace tarvel
