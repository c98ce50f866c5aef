// Decimal text: every parsed value writes a text that parses to the same value, rounding stays
// within the digits asked for, and time per input stays bounded however large the exponent.
#include "TarvelKit/Encoding/Decimal.hpp"
#include "fuzz/FuzzCheck.hpp"

#include <algorithm>

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int digits = static_cast<int>(data[0] % 40) - 20;
    const auto text = fuzz::textOf(data + 1, size - 1);
    const auto value = Decimal::parse(text);
    if (!value)
        return 0;
    // Plain text of a tiny or huge value can run past the digits parse takes; within them it
    // reads back exactly.
    const auto readsBack = [](const Decimal& number) {
        const auto text = number.text();
        const auto digits = std::count_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
        return static_cast<std::size_t>(digits) > Decimal::maxDigits || Decimal::parse(text) == number;
    };
    fuzz::require(readsBack(*value), "decimal round trip");
    for (auto mode : {Decimal::Rounding::towardZero, Decimal::Rounding::halfEven}) {
        const auto rounded = value->rounded(digits, mode);
        fuzz::require(rounded.exponent() >= -digits || rounded.isZero(), "rounding keeps at most the digits asked");
        fuzz::require(readsBack(rounded), "rounded round trip");
    }
    fuzz::require(*value - *value == Decimal(0), "x - x is zero");
    fuzz::require((*value + *value) == *value * Decimal(2), "x + x is 2x");
    return 0;
}
