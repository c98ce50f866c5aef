// Throughput of the hand-written Keccak-256 and RIPEMD-160 beside OpenSSL's SHA3-256 (the same
// permutation) and RIPEMD-160, on a short input (an address-sized hash) and a long one.
#include "TarvelKit/Crypto/Keccak.hpp"
#include "TarvelKit/Crypto/RIPEMD160.hpp"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstddef>
#include <cstdint>

namespace {

using tarvel::ByteString;

// Fills size bytes with i * 31 + 7 cut to a byte, so the input varies but is the same on every
// run; at i = 9 the value 286 wraps to 30.
ByteString input(std::size_t size)
{
    ByteString bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return bytes;
}

void setThroughput(benchmark::State& state, std::size_t size)
{
    // Iterations times bytes per hash lets the library print bytes per second; a 1<<20 argument
    // over 100 iterations counts 104,857,600 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

void Keccak256(benchmark::State& state)
{
    // The input is built before the timed loop, so only the hash is measured; range(0) is the size
    // passed by Arg at registration.
    const ByteString bytes = input(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvel::Keccak::hash256(bytes));
    setThroughput(state, bytes.size());
}

void RIPEMD160(benchmark::State& state)
{
    const ByteString bytes = input(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvel::RIPEMD160::hash(bytes));
    setThroughput(state, bytes.size());
}

// OpenSSL 3 keeps RIPEMD-160 in its legacy provider on some builds; load it only when the
// default provider cannot fetch the digest.
EVP_MD* fetchDigest(const char* name)
{
    if (EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr))
        return md;
    // The providers are static, so each load is tried once per process and a failed load stays
    // null. Once a provider is loaded explicitly, OpenSSL 3 stops loading the default one by
    // itself, so both are loaded before fetching again.
    static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER* fallback = OSSL_PROVIDER_load(nullptr, "default");
    if (!legacy || !fallback)
        return nullptr;
    return EVP_MD_fetch(nullptr, name, nullptr);
}

void openSSLDigest(benchmark::State& state, const char* name)
{
    EVP_MD* md = fetchDigest(name);
    // Without the digest the run is marked skipped and returns before the loop, so no throughput
    // is set.
    if (!md) {
        state.SkipWithError("digest not available");
        return;
    }
    const ByteString bytes = input(static_cast<std::size_t>(state.range(0)));
    // One context serves every pass: EVP_DigestInit_ex resets it each time, so the allocation
    // stays outside the timing.
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state) {
        EVP_DigestInit_ex(context, md, nullptr);
        EVP_DigestUpdate(context, bytes.data(), bytes.size());
        EVP_DigestFinal_ex(context, digest, &length);
        benchmark::DoNotOptimize(digest);
    }
    EVP_MD_CTX_free(context);
    // The context and the fetched digest belong to this call and are freed after the loop.
    EVP_MD_free(md);
    setThroughput(state, bytes.size());
}

void OpenSSL_SHA3_256(benchmark::State& state)
{
    openSSLDigest(state, "SHA3-256");
}

void OpenSSL_RIPEMD160(benchmark::State& state)
{
    openSSLDigest(state, "RIPEMD160");
}

constexpr std::int64_t shortInput = 32;
constexpr std::int64_t longInput = 1 << 20;

} // namespace

BENCHMARK(Keccak256)->Arg(shortInput)->Arg(longInput);
BENCHMARK(OpenSSL_SHA3_256)->Arg(shortInput)->Arg(longInput);
BENCHMARK(RIPEMD160)->Arg(shortInput)->Arg(longInput);
BENCHMARK(OpenSSL_RIPEMD160)->Arg(shortInput)->Arg(longInput);

BENCHMARK_MAIN();
