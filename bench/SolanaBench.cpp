// The curve check that tells wallet addresses from program-derived ones, on a point and on a
// hash that is off the curve, and the token-account search that runs it once per bump.
#include "TarvelKit/Encoding/Bytes.hpp"
#include "TarvelKit/Crypto/Ed25519Point.hpp"
#include "TarvelKit/Solana/SolanaTx.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace tarvel;

// The public key of the RFC 8032 test 1 seed.
const ByteString point =
    *Bytes::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
// y = 2: x² is not a square.
const ByteString offCurve =
    *Bytes::fromHex("0200000000000000000000000000000000000000000000000000000000000000");

void CurveCheckOnCurve(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Ed25519Point::isOnCurve(point));
}

void CurveCheckOffCurve(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Ed25519Point::isOnCurve(offCurve));
}

// This owner's USDC account is found at bump 253, after three curve checks.
void AssociatedTokenAccount(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(SolanaTx::associatedTokenAccount("Hyx62wPQGyvXCoihZq1BrbUjBRh2LuNxWiiqMkfAuSZr",
                                                                  "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v"));
}

} // namespace

BENCHMARK(CurveCheckOnCurve)->Unit(benchmark::kMicrosecond);
BENCHMARK(CurveCheckOffCurve)->Unit(benchmark::kMicrosecond);
BENCHMARK(AssociatedTokenAccount)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
