// The Signer's wire records, the request reader first: any text either decodes or is refused
// with DecodingError, and a decoded record travels unchanged.
#include "TarvelKit/Encoding/JSONCoding.hpp"
#include "TarvelKit/Signing/SignerRecords.hpp"
#include "fuzz/FuzzCheck.hpp"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto text = fuzz::textOf(data, size);
    try {
        const auto request = SignerRequest::fromWireText(text);
        fuzz::require(SignerRequest::fromWireText(request.wireText().view()) == request, "request round trip");
    } catch (const DecodingError&) {
    }
    try {
        const auto reply = SignerReply::fromWireText(text);
        fuzz::require(SignerReply::fromWireText(reply.wireText().view()) == reply, "reply round trip");
    } catch (const DecodingError&) {
    }
    return 0;
}
