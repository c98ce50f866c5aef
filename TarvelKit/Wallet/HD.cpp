#include "TarvelKit/Wallet/HD.hpp"

#include "TarvelKit/Encoding/BigNum.hpp"
#include "TarvelKit/EVM/EVMKey.hpp"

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

SecureBytes hmacSha512(ByteView key, ByteView data)
{
    std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> context(
        EVP_MAC_CTX_new(hmacAlgorithm()), &EVP_MAC_CTX_free);
    char digestName[] = "SHA512";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
                                 OSSL_PARAM_construct_end()};
    SecureBytes out(64);
    std::size_t length = 0;
    if (!context || EVP_MAC_init(context.get(), key.data(), key.size(), params) != 1 ||
        EVP_MAC_update(context.get(), data.data(), data.size()) != 1 ||
        EVP_MAC_final(context.get(), out.data(), &length, out.size()) != 1 || length != out.size())
        throw std::runtime_error("HMAC-SHA512 failed.");
    return out;
}

// A key and chain code, split from one HMAC-SHA512 output.
struct Node {
    SecureBytes key;
    SecureBytes chainCode;

    explicit Node(const SecureBytes& hmac)
        : key(hmac.begin(), hmac.begin() + halfSize), chainCode(hmac.begin() + halfSize, hmac.end())
    {
    }
};

// The HMAC input of a child: an optional head byte, the parent key or public key, the index.
SecureBytes childData(ByteView head, ByteView body, std::uint32_t index)
{
    SecureBytes data;
    data.reserve(head.size() + body.size() + 4);
    data.insert(data.end(), head.begin(), head.end());
    data.insert(data.end(), body.begin(), body.end());
    const ByteString indexBytes = Bytes::be32(index);
    data.insert(data.end(), indexBytes.begin(), indexBytes.end());
    return data;
}

constexpr std::uint8_t zeroByte[] = {0x00};

bool isZero(ByteView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

} // namespace

const ByteString& HD::curveOrder()
{
    static const ByteString order = *Bytes::fromHex("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");
    return order;
}

SecureBytes HD::deriveSecp256k1(ByteView seed, std::span<const std::uint32_t> path)
{
    Node node(hmacSha512(asBytes("Bitcoin seed"), seed));
    if (!BigNum::lessThan(node.key, curveOrder()) || isZero(node.key))
        throw Problem{};
    for (const std::uint32_t index : path) {
        const SecureBytes data = (index & hardened) != 0
                                     ? childData(zeroByte, node.key, index)
                                     : childData({}, EVMKey::compressedPublicKey(node.key), index);
        Node child(hmacSha512(node.chainCode, data));
        if (!BigNum::lessThan(child.key, curveOrder()))
            throw Problem{};
        node.key = BigNum::addMod(child.key, node.key, curveOrder());
        if (isZero(node.key))
            throw Problem{};
        node.chainCode = std::move(child.chainCode);
    }
    return std::move(node.key);
}

SecureBytes HD::deriveEd25519(ByteView seed, std::span<const std::uint32_t> path)
{
    Node node(hmacSha512(asBytes("ed25519 seed"), seed));
    for (const std::uint32_t index : path)
        node = Node(hmacSha512(node.chainCode, childData(zeroByte, node.key, index | hardened)));
    return std::move(node.key);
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
