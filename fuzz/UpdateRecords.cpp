// The Updater's request and reply records on any bytes: a text either decodes or is refused with
// DecodingError, and a decoded record travels unchanged.
#include "TarvelKit/Encoding/JSONCoding.hpp"
#include "Updater/UpdateProtocol.hpp"
#include "fuzz/FuzzCheck.hpp"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto text = fuzz::textOf(data, size);
    try {
        const auto request = UpdateRequest::fromWireText(text);
        fuzz::require(UpdateRequest::fromWireText(request.wireText()) == request, "request round trip");
    } catch (const DecodingError&) {
    }
    try {
        const auto reply = UpdateReply::fromWireText(text);
        fuzz::require(UpdateReply::fromWireText(reply.wireText()) == reply, "reply round trip");
    } catch (const DecodingError&) {
    }
    return 0;
}
