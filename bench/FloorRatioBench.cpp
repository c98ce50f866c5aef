// How close the library's two hot paths come to the library calls they cannot avoid, run side by
// side in this process:
//   - seed -> the four addresses, against its floor: the nine secp256k1 public keys and the one
//     Ed25519 key it needs, plus its 23 HMAC-SHA512 steps on one reused OpenSSL context;
//   - signing an EVM transaction, against libsecp256k1 signing the same digest.
// Prints both ratios; the goal is 1.1 or less for each.
#include "TarvelKit/EVM/EVMKey.hpp"
#include "TarvelKit/EVM/EVMTx.hpp"
#include "TarvelKit/Wallet/BIP39.hpp"
#include "TarvelKit/Wallet/WalletAddresses.hpp"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <secp256k1.h>
#include <secp256k1_recovery.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>

namespace {

using namespace tarvel;

const char* const phrase =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

// Three secp256k1 paths of five steps and one Ed25519 path of four, each after its master step.
constexpr int hmacSteps = 3 * (1 + 5) + (1 + 4);
// Per secp256k1 path: the two unhardened steps and the final key.
constexpr int secpPublicKeys = 3 * 3;

volatile unsigned char sink;

// The best of several rounds, in nanoseconds per call: the least disturbed by other work.
double nanosecondsPerCall(const std::function<void()>& work, int calls)
{
    double best = 1e300;
    for (int round = 0; round < 7; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i)
            work();
        const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
        best = std::min(best, spent.count() / calls);
    }
    return best;
}

struct Floor {
    secp256k1_context* secp = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* hmac = nullptr;
    std::array<unsigned char, 32> key{};
    std::array<unsigned char, 64> out{};

    Floor()
    {
        hmac = EVP_MAC_CTX_new(mac);
        char digest[] = "SHA512";
        const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                     OSSL_PARAM_construct_end()};
        if (hmac == nullptr || EVP_MAC_CTX_set_params(hmac, params) != 1)
            throw std::runtime_error("no HMAC-SHA512");
        key.fill(0x11);
    }

    void addressesFloor()
    {
        std::size_t length = 0;
        for (int i = 0; i < hmacSteps; ++i) {
            EVP_MAC_init(hmac, key.data(), key.size(), nullptr);
            EVP_MAC_update(hmac, out.data(), 37);
            EVP_MAC_final(hmac, out.data(), &length, out.size());
        }
        for (int i = 0; i < secpPublicKeys; ++i) {
            secp256k1_pubkey publicKey;
            if (secp256k1_ec_pubkey_create(secp, &publicKey, key.data()) != 1)
                throw std::runtime_error("bad key");
            sink = publicKey.data[0];
        }
        EVP_PKEY* ed = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size());
        unsigned char publicKey[32];
        length = sizeof publicKey;
        EVP_PKEY_get_raw_public_key(ed, publicKey, &length);
        EVP_PKEY_free(ed);
        sink = publicKey[0];
    }

    void sign(const unsigned char* digest, const unsigned char* privateKey)
    {
        secp256k1_ecdsa_recoverable_signature signature;
        unsigned char compact[64];
        int recovery = 0;
        secp256k1_ecdsa_sign_recoverable(secp, &signature, digest, privateKey, nullptr, nullptr);
        secp256k1_ecdsa_recoverable_signature_serialize_compact(secp, compact, &recovery, &signature);
        sink = compact[0];
    }
};

} // namespace

int main()
{
    Floor floor;
    const SecureBytes seed = BIP39::seed(phrase, "");
    const double library = nanosecondsPerCall([&] { sink = WalletAddresses::fromSeed(seed).evm.back(); }, 200);
    const double addressFloor = nanosecondsPerCall([&] { floor.addressesFloor(); }, 200);

    const ByteString privateKey(32, 0x42);
    const EVMKey key(privateKey);
    const EVMTx tx = EVMTx::make(8453, 7, "1000000", "2000000000", std::nullopt, 65000,
                                 "0x2222222222222222222222222222222222222222", "0",
                                 "0xa9059cbb000000000000000000000000111111111111111111111111111111111111111100000000"
                                 "000000000000000000000000000000000000000000000000000000000f4240");
    const ByteString digest = tx.signingHash();
    const double signing = nanosecondsPerCall([&] { sink = tx.sign(key).back(); }, 2000);
    const double signingFloor = nanosecondsPerCall([&] { floor.sign(digest.data(), privateKey.data()); }, 2000);

    std::printf("seed -> four addresses: %.1f us, floor %.1f us, ratio %.3f (goal <= 1.1)\n", library / 1000,
                addressFloor / 1000, library / addressFloor);
    std::printf("EVM transaction signing: %.1f us, libsecp256k1 %.1f us, ratio %.3f (goal <= 1.1)\n",
                signing / 1000, signingFloor / 1000, signing / signingFloor);
    return 0;
}
