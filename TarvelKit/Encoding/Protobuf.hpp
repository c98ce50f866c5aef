#pragma once

#include "TarvelKit/Encoding/Bytes.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace tarvel {

// A reader of the protocol-buffer wire format, enough to take apart a message whose schema the
// caller knows. It never trusts the input: a truncated field, a varint longer than ten bytes or
// beyond 64 bits, a length that runs past the end, field number 0 and the group wire types all
// make the whole message unreadable.
namespace Protobuf {

enum class WireType : std::uint8_t { varint = 0, fixed64 = 1, lengthDelimited = 2, fixed32 = 5 };

struct Field {
    std::uint32_t number = 0;
    WireType type = WireType::varint;
    // The integer of a varint or fixed field; unused for a length-delimited one.
    std::uint64_t value = 0;
    // The payload of a length-delimited field, pointing into the message read.
    ByteView bytes;
};

// Reads one varint at `position`, moving past it.
std::optional<std::uint64_t> readVarint(ByteView message, std::size_t& position);

// Every field of the message, in the order written (repeated and duplicated numbers included).
std::optional<std::vector<Field>> fields(ByteView message);

// The varint form of a value: seven bits a byte, lowest group first.
ByteString varint(std::uint64_t value);

} // namespace Protobuf
} // namespace tarvel
