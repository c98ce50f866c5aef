// The wallet's four receive addresses from a recovery phrase, through the library and through
// the same chain written as plain OpenSSL and libsecp256k1 calls. The text encodings (Keccak,
// Base58, Bech32, RIPEMD-160) have no library counterpart here, so both sides use ours.
#include "TarvelKit/Encoding/Base58.hpp"
#include "TarvelKit/Wallet/BIP39.hpp"
#include "TarvelKit/Crypto/Keccak.hpp"
#include "TarvelKit/Bitcoin/SegwitAddress.hpp"
#include "TarvelKit/Wallet/WalletAddresses.hpp"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <secp256k1.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace tarvel;

const char* const phrase =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

// Setting this bit marks a hardened step, so 44 | hard is 0x8000002C.
constexpr std::uint32_t hard = 0x80000000u;

// Recomputes the library's addresses from raw OpenSSL and libsecp256k1 calls; the context made at
// construction is reused by every derivation of the one shared instance.
struct Direct {
    secp256k1_context* context = secp256k1_context_create(SECP256K1_CONTEXT_NONE);

    // The 64-byte HMAC-SHA512 output is split by callers into a 32-byte key and a 32-byte chain
    // code.
    static std::array<unsigned char, 64> hmac(const unsigned char* key, std::size_t keySize, const unsigned char* data,
                                              std::size_t size)
    {
        std::array<unsigned char, 64> out{};
        unsigned int length = 0;
        HMAC(EVP_sha512(), key, static_cast<int>(keySize), data, size, out.data(), &length);
        return out;
    }

    // PBKDF2-HMAC-SHA512 with the 8-byte salt "mnemonic" and no passphrase, 2048 rounds, 64-byte
    // seed; the 2048 rounds dominate a phrase-to-address run.
    std::array<unsigned char, 64> seed(const char* words) const
    {
        std::array<unsigned char, 64> out{};
        PKCS5_PBKDF2_HMAC(words, static_cast<int>(std::strlen(words)), reinterpret_cast<const unsigned char*>("mnemonic"),
                          8, 2048, EVP_sha512(), 64, out.data());
        return out;
    }

    // Writes the index big-endian, so 0x8000002C becomes 80 00 00 2C.
    static void putIndex(unsigned char* at, std::uint32_t index)
    {
        at[0] = static_cast<unsigned char>(index >> 24);
        at[1] = static_cast<unsigned char>(index >> 16);
        at[2] = static_cast<unsigned char>(index >> 8);
        at[3] = static_cast<unsigned char>(index);
    }

    // node keeps the private key in bytes 0 to 31 and the chain code in 32 to 63. Each step hashes
    // 37 bytes, a hardened one 0x00 and the key, a normal one the compressed public key, then the
    // index, keyed by the chain code. The child key is the parent plus the left half, and a sum
    // the library rejects throws.
    secp256k1_pubkey secpKey(const unsigned char* seed, std::initializer_list<std::uint32_t> path) const
    {
        auto node = hmac(reinterpret_cast<const unsigned char*>("Bitcoin seed"), 12, seed, 64);
        for (std::uint32_t index : path) {
            unsigned char data[37];
            std::size_t size = 37;
            if (index & hard) {
                data[0] = 0;
                std::memcpy(data + 1, node.data(), 32);
            } else {
                secp256k1_pubkey publicKey;
                if (secp256k1_ec_pubkey_create(context, &publicKey, node.data()) != 1)
                    throw std::runtime_error("bad key");
                // serialize reads size as the buffer's room and writes back the length used, so it
                // is set to 33 before and restored to 37 for the HMAC after.
                size = 33;
                secp256k1_ec_pubkey_serialize(context, data, &size, &publicKey, SECP256K1_EC_COMPRESSED);
                size = 37;
            }
            putIndex(data + 33, index);
            auto child = hmac(node.data() + 32, 32, data, size);
            if (secp256k1_ec_seckey_tweak_add(context, node.data(), child.data()) != 1)
                throw std::runtime_error("bad key");
            // The chain code is replaced only after the HMAC that needed the old one.
            std::memcpy(node.data() + 32, child.data() + 32, 32);
        }
        secp256k1_pubkey publicKey;
        if (secp256k1_ec_pubkey_create(context, &publicKey, node.data()) != 1)
            throw std::runtime_error("bad key");
        return publicKey;
    }

    ByteString serialised(const secp256k1_pubkey& key, unsigned int flags, std::size_t size) const
    {
        ByteString out(size);
        secp256k1_ec_pubkey_serialize(context, out.data(), &size, &key, flags);
        return out;
    }

    ByteString keccakTail(const secp256k1_pubkey& key) const
    {
        const ByteString uncompressed = serialised(key, SECP256K1_EC_UNCOMPRESSED, 65);
        // Skips the 0x04 prefix byte, hashing the 64-byte X and Y, and keeps the last 20 of the 32
        // hash bytes.
        const ByteString hash = Keccak::hash256(ByteView(uncompressed).subspan(1));
        return ByteString(hash.end() - 20, hash.end());
    }

    // The ed25519 path hardens every index, and each HMAC output replaces the node whole, with no
    // key addition; the public key is Base58 with no checksum.
    std::string solana(const unsigned char* seed) const
    {
        auto node = hmac(reinterpret_cast<const unsigned char*>("ed25519 seed"), 12, seed, 64);
        for (std::uint32_t index : {44u, 501u, 0u, 0u}) {
            unsigned char data[37] = {0};
            std::memcpy(data + 1, node.data(), 32);
            putIndex(data + 33, index | hard);
            node = hmac(node.data() + 32, 32, data, 37);
        }
        EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, node.data(), 32);
        ByteString publicKey(32);
        std::size_t length = 32;
        EVP_PKEY_get_raw_public_key(key, publicKey.data(), &length);
        EVP_PKEY_free(key);
        return Base58::encode(publicKey);
    }

    WalletAddresses addresses(const unsigned char* seed) const
    {
        WalletAddresses out;
        // EVM path 44'/60'/0'/0/0, written as prefixed hex of the Keccak tail.
        out.evm = Bytes::prefixedHex(keccakTail(secpKey(seed, {44 | hard, 60 | hard, hard, 0, 0})));
        // Tron uses the same tail from coin 195, after a 0x41 byte, in Base58Check.
        ByteString tron{0x41};
        const ByteString tail = keccakTail(secpKey(seed, {44 | hard, 195 | hard, hard, 0, 0}));
        tron.insert(tron.end(), tail.begin(), tail.end());
        out.tron = Base58Check::encode(tron);
        out.solana = solana(seed);
        const auto btc = secpKey(seed, {84 | hard, hard, hard, 0, 0});
        // Bitcoin on 84'/0'/0'/0/0: hash160 of the 33-byte compressed key, as a segwit address.
        out.bitcoin = SegwitAddress::encode(Bytes::hash160(serialised(btc, SECP256K1_EC_COMPRESSED, 33)));
        return out;
    }
};

const Direct& direct()
{
    // The instance is built on first use, so context creation stays out of every timed loop.
    static const Direct instance;
    return instance;
}

void PhraseToAddresses_Library(benchmark::State& state)
{
    const SecureString words(phrase);
    for (auto _ : state)
        benchmark::DoNotOptimize(WalletAddresses::fromWords(words));
}

void PhraseToAddresses_Direct(benchmark::State& state)
{
    // Before timing, the direct chain must give exactly the library's addresses for the phrase;
    // otherwise the benchmark is skipped rather than comparing different work.
    if (direct().addresses(direct().seed(phrase).data()) != WalletAddresses::fromWords(SecureString(phrase)))
        state.SkipWithError("the direct chain gives other addresses");
    // Each pass redoes the seed's 2048 rounds, unlike the seed benchmarks below.
    for (auto _ : state)
        benchmark::DoNotOptimize(direct().addresses(direct().seed(phrase).data()));
}

void SeedToAddresses_Library(benchmark::State& state)
{
    // The seed is made once, so the loop times only derivation and encoding.
    const SecureBytes seed = BIP39::seed(phrase, "");
    for (auto _ : state)
        benchmark::DoNotOptimize(WalletAddresses::fromSeed(seed));
}

void SeedToAddresses_Direct(benchmark::State& state)
{
    const auto seed = direct().seed(phrase);
    for (auto _ : state)
        benchmark::DoNotOptimize(direct().addresses(seed.data()));
}

// Microseconds suit runs that each do PBKDF2 or four derivations.
BENCHMARK(PhraseToAddresses_Library)->Unit(benchmark::kMicrosecond);
BENCHMARK(PhraseToAddresses_Direct)->Unit(benchmark::kMicrosecond);
BENCHMARK(SeedToAddresses_Library)->Unit(benchmark::kMicrosecond);
BENCHMARK(SeedToAddresses_Direct)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
