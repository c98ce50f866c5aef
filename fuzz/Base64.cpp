// Base64: decoding is total and strict, so a decoded text is the one its bytes encode to.
#include "TarvelKit/Encoding/Base64.hpp"
#include "fuzz/FuzzCheck.hpp"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto text = fuzz::textOf(data, size);
    if (auto bytes = Base64::decode(text))
        fuzz::require(Base64::encode(*bytes) == text, "Base64 text is canonical");
    const ByteView raw(data, size);
    fuzz::require(Base64::decode(Base64::encode(raw)) == ByteString(raw.begin(), raw.end()), "Base64 round trip");
    return 0;
}
