// Hex text: what decodes writes back as the same digits in lower case, without the prefix.
#include "TarvelKit/Encoding/ASCII.hpp"
#include "TarvelKit/Encoding/Bytes.hpp"
#include "fuzz/FuzzCheck.hpp"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto text = fuzz::textOf(data, size);
    if (auto bytes = Bytes::fromHex(text)) {
        auto digits = text;
        if (digits.starts_with("0x") || digits.starts_with("0X"))
            digits.remove_prefix(2);
        fuzz::require(Bytes::hex(*bytes) == ASCII::lowercased(digits), "hex round trip");
    }
    const ByteView raw(data, size);
    fuzz::require(Bytes::fromHex(Bytes::prefixedHex(raw)) == ByteString(raw.begin(), raw.end()), "bytes round trip");
    return 0;
}
