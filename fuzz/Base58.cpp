// Base58 and Base58Check: decoding never reads past its bounds, and the format is canonical,
// so every text that decodes is the text its bytes encode to.
#include "TarvelKit/Encoding/Base58.hpp"
#include "fuzz/FuzzCheck.hpp"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t maxBytes = data[0];
    const auto text = fuzz::textOf(data + 1, size - 1);
    if (auto bytes = Base58::decode(text, maxBytes)) {
        fuzz::require(bytes->size() <= maxBytes, "Base58 decodes within its limit");
        fuzz::require(Base58::encode(*bytes) == text, "Base58 text is canonical");
    }
    if (auto payload = Base58Check::decode(text, maxBytes)) {
        fuzz::require(payload->size() <= maxBytes, "Base58Check decodes within its limit");
        fuzz::require(Base58Check::encode(*payload) == text, "Base58Check text is canonical");
    }
    const ByteView raw(data + 1, size - 1);
    fuzz::require(Base58::decode(Base58::encode(raw), raw.size()) == ByteString(raw.begin(), raw.end()),
                  "Base58 round trip");
    return 0;
}
