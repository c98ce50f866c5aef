// Protocol-buffer fields: reading is total and every field it gives lies inside the message.
#include "TarvelKit/Encoding/Protobuf.hpp"
#include "fuzz/FuzzCheck.hpp"

using namespace tarvel;

// Runs two independent probes on the same bytes: a full field scan and a single varint read from
// the start.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ByteView message(data, size);
    if (auto fields = Protobuf::fields(message)) {
        for (const auto& field : *fields) {
            fuzz::require(field.number != 0, "field number 0 is refused");
            // Empty views are exempt, because their data pointer need not point into the message.
            if (field.type == Protobuf::WireType::lengthDelimited)
                fuzz::require(field.bytes.empty() || (field.bytes.data() >= data &&
                                                      field.bytes.data() + field.bytes.size() <= data + size),
                              "a field's bytes lie inside the message");
        }
    }
    // readVarint advances position past what it read, so from 0 the final position is the number
    // of bytes the varint took.
    std::size_t position = 0;
    if (auto value = Protobuf::readVarint(message, position)) {
        fuzz::require(position <= size, "a varint ends inside the message");
        // The input may pad a value with extra continuation bytes, so the re-encoding can only be
        // required to be no longer than those bytes, not equal to them.
        fuzz::require(Protobuf::varint(*value).size() <= position, "the shortest form is never longer");
    }
    return 0;
}
