// Cost of reading untrusted texts of 1 k to 1 M characters: node-supplied numbers (decimal text,
// hex quantities, JSON replies) and pasted addresses. Items are characters, so a flat
// items-per-second column means a flat cost per character; texts past the readers' bounds are
// refused after at most one linear look.
#include "TARVEL/Chain/Catalogue/AmountText.hpp"
#include "TARVEL/Chain/Net/JSONReaders.hpp"
#include "TARVEL/Chain/Net/JSONValue.hpp"
#include "TarvelKit/Encoding/Decimal.hpp"
#include "TarvelKit/Wallet/AddressCheck.hpp"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// The range argument is the number of digits (for the address, characters) in the text under test;
// the fixed framing around them, such as "0x" or the JSON keys, is not counted.
std::size_t digitsOf(const benchmark::State& state) { return static_cast<std::size_t>(state.range(0)); }

void setDigitsProcessed(benchmark::State& state)
{
    // Counts only the digits, so items per second reads as digits per second. For example, 1'000
    // iterations at range 10'000 report 10'000'000 items.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void DecimalParse(benchmark::State& state)
{
    // At range 1'000 this is "1" followed by 999 zeros: 1'000 digits, value 10^999.
    const std::string text = "1" + std::string(digitsOf(state) - 1, '0');
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvel::Decimal::parse(text));
    setDigitsProcessed(state);
}

void DecimalParseFraction(benchmark::State& state)
{
    // At range 1'000 this is "0.", then 998 zeros, then "1": 1'000 digits, value 10^-999.
    const std::string text = "0." + std::string(digitsOf(state) - 2, '0') + "1";
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvel::Decimal::parse(text));
    setDigitsProcessed(state);
}

void HexToDecimal(benchmark::State& state)
{
    const std::string text = "0x1" + std::string(digitsOf(state) - 1, '0');
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvel::hexToDecimalDigits(text));
    setDigitsProcessed(state);
}

void HexToDecimalLeadingZeros(benchmark::State& state)
{
    // The value is 255 at every range, so only the run of leading zeros grows with the range.
    const std::string text = "0x" + std::string(digitsOf(state) - 2, '0') + "ff";
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvel::hexToDecimalDigits(text));
    setDigitsProcessed(state);
}

void JSONBalanceReply(benchmark::State& state)
{
    // The balance is a bare JSON number of range digits, placed between other members.
    const std::string text = R"({"balance":1)" + std::string(digitsOf(state) - 1, '0') + R"(,"ok":true})";
    for (auto _ : state) {
        auto reply = tarvel::JSONValue::parse(text);
        // When the parse fails, nullopt is passed instead, so the loop still times the refusal.
        benchmark::DoNotOptimize(reply ? tarvel::jsonString(*reply, "balance", 100) : std::nullopt);
    }
    setDigitsProcessed(state);
}

void PastedTronAddress(benchmark::State& state)
{
    const std::string text = "T" + std::string(digitsOf(state) - 1, 'z');
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvel::AddressCheck::isTron(text));
    setDigitsProcessed(state);
}

// These bounds keep the subtractions digitsOf(state) - 1 and - 2 above zero.
constexpr std::int64_t fewest = 1'000;
constexpr std::int64_t most = 1'000'000;

// Multiplier 10 from 1'000 to 1'000'000 runs four sizes: 1'000, 10'000, 100'000 and 1'000'000.
BENCHMARK(DecimalParse)->RangeMultiplier(10)->Range(fewest, most);
BENCHMARK(DecimalParseFraction)->RangeMultiplier(10)->Range(fewest, most);
BENCHMARK(HexToDecimal)->RangeMultiplier(10)->Range(fewest, most);
BENCHMARK(HexToDecimalLeadingZeros)->RangeMultiplier(10)->Range(fewest, most);
BENCHMARK(JSONBalanceReply)->RangeMultiplier(10)->Range(fewest, most);
BENCHMARK(PastedTronAddress)->RangeMultiplier(10)->Range(fewest, most);

} // namespace

BENCHMARK_MAIN();
