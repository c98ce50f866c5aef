// The 256-bit number readers: decimal and hex texts that read give the same number back, and
// the arithmetic never wraps.
#include "TarvelKit/Encoding/UInt256.hpp"
#include "fuzz/FuzzCheck.hpp"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto text = fuzz::textOf(data, size);
    // The same text is read both as decimal and as hex; each reading that succeeds must survive
    // every writer.
    const auto decimal = UInt256::fromDecimal(text);
    if (decimal) {
        fuzz::require(UInt256::fromDecimal(decimal->description()) == decimal, "decimal round trip");
        fuzz::require(UInt256::fromHex(decimal->hexQuantity()) == decimal, "hex quantity round trip");
        fuzz::require(UInt256::fromBytes(decimal->minimalBytes()) == decimal, "bytes round trip");
    }
    const auto hex = UInt256::fromHex(text);
    if (hex)
        fuzz::require(UInt256::fromDecimal(hex->description()) == hex, "hex to decimal round trip");
    // Both readings exist only when one text parses both ways. The arithmetic then runs on two
    // numbers taken from a single input.
    if (decimal && hex) {
        // adding gives no value when the sum does not fit, so only a sum it actually returns is
        // checked.
        if (auto sum = decimal->adding(*hex)) {
            fuzz::require(*sum >= *decimal && *sum >= *hex, "a sum is never smaller");
            fuzz::require(sum->subtracting(*hex) == decimal, "subtracting undoes adding");
        }
        // subtracting gives no value when the result would go below zero. That must happen exactly
        // when decimal is smaller than hex.
        if (auto difference = decimal->subtracting(*hex))
            fuzz::require(*decimal >= *hex && difference->adding(*hex) == decimal, "adding undoes subtracting");
        else
            fuzz::require(*decimal < *hex, "only a larger number cannot be subtracted");
    }
    if (decimal && size >= 1) {
        // The first input byte serves as a factor from 0 to 255. Factor 0 is skipped because its
        // product, zero, may be smaller than the number.
        const std::uint64_t factor = data[0];
        if (auto product = decimal->multiplied(factor); product && factor > 0)
            fuzz::require(*product >= *decimal, "a product is never smaller");
    }
    return 0;
}
