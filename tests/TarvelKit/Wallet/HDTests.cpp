/*
 * Checks hierarchical key derivation against published vectors: secp256k1 chains (BIP-32) and
 * ed25519 chains (SLIP-10), each derived from a seed and a path, plus the curve-order constant.
 * The vectors are parsed once from hd-vectors.json. Paths written like "m/0H/1" become index lists
 * through parsePath, with HD::hardened ORed into the indices marked H.
 */
#include "TarvelKit/Encoding/Base58.hpp"
#include "TarvelKit/Wallet/HD.hpp"
#include "TarvelKit/Solana/SolanaKey.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <secp256k1.h>

#include <fstream>
#include <sstream>

namespace tarvel {
namespace {

const nlohmann::json& vectors()
{
    // The function-local static parses the file on the first call only, and every later call
    // reuses that result.
    static const nlohmann::json parsed = [] {
        std::ifstream file(TARVEL_TEST_DATA "/hd-vectors.json");
        return nlohmann::json::parse(file);
    }();
    return parsed;
}

// "m/0H/1" -> {0x80000000, 1}
DerivationPath parsePath(const std::string& text)
{
    DerivationPath path;
    std::istringstream parts(text);
    std::string part;
    // The leading "m" is read and discarded, so only the index parts are pushed.
    std::getline(parts, part, '/'); // "m"
    while (std::getline(parts, part, '/')) {
        const bool hardened = part.back() == 'H';
        // The trailing H is stripped before stoul parses the number.
        const auto index = static_cast<std::uint32_t>(std::stoul(hardened ? part.substr(0, part.size() - 1) : part));
        path.push_back(hardened ? index | HD::hardened : index);
    }
    return path;
}

ByteString hex(const nlohmann::json& value)
{
    return *Bytes::fromHex(value.get<std::string>());
}

TEST(HDSecp256k1, ReproducesPublishedVectors)
{
    for (const auto& vector : vectors()["bip32"]) {
        const ByteString seed = hex(vector["seed"]);
        for (const auto& step : vector["chain"]) {
            const std::string path = step["path"];
            const SecureBytes key = HD::deriveSecp256k1(seed, parsePath(path));
            EXPECT_EQ(Bytes::hex(key), step["key"].get<std::string>()) << path;
            // The key is the last 32 bytes of the published extended private key.
            const auto extended = Base58Check::decode(step["xprv"].get<std::string>(), 78);
            // Stops the test before the next line reads 32 bytes from a shorter or missing result.
            ASSERT_TRUE(extended && extended->size() == 78) << path;
            EXPECT_EQ(ByteString(key.begin(), key.end()), ByteString(extended->end() - 32, extended->end())) << path;
        }
    }
}

TEST(HDEd25519, ReproducesPublishedVectors)
{
    for (const auto& vector : vectors()["slip10_ed25519"]) {
        const ByteString seed = hex(vector["seed"]);
        for (const auto& step : vector["chain"]) {
            const std::string path = step["path"];
            const SecureBytes key = HD::deriveEd25519(seed, parsePath(path));
            EXPECT_EQ(Bytes::hex(key), step["key"].get<std::string>()) << path;
            // The published public key carries a leading zero byte.
            EXPECT_EQ(Bytes::hex(SolanaKey(key).publicKeyBytes()), step["public"].get<std::string>().substr(2)) << path;
        }
    }
}

TEST(HDEd25519, HardensEveryIndexWhetherMarkedOrNot)
{
    // Uses the seed of the second ed25519 vector.
    const ByteString seed = hex(vectors()["slip10_ed25519"][1]["seed"]);
    DerivationPath marked;
    for (auto index : Paths::sol())
        marked.push_back(index | HD::hardened);
    // Ed25519 derivation hardens every index, so Paths::sol() derives the same key with or without
    // the flag set.
    EXPECT_EQ(HD::deriveEd25519(seed, Paths::sol()), HD::deriveEd25519(seed, marked));
}

TEST(HDCurveOrder, IsTheFirstValueTheKeyLibraryRefuses)
{
    const secp256k1_context* context = secp256k1_context_static;
    ByteString order = HD::curveOrder();
    ASSERT_EQ(order.size(), 32u);
    // secp256k1_ec_seckey_verify returns 0 for a key equal to the curve order and 1 for a key one
    // below it, which pins the constant to exactly the order.
    EXPECT_EQ(secp256k1_ec_seckey_verify(context, order.data()), 0);
    // Makes the value one less than the order.
    order.back() -= 1;
    EXPECT_EQ(secp256k1_ec_seckey_verify(context, order.data()), 1);
}

} // namespace
} // namespace tarvel
