/*
 * Splits a protocol-buffer message into its fields. fields walks the message with one shared
 * position, and readField reads each key varint and then the value its wire type calls for.
 * readVarint and readFixed move that position only past bytes they have found present. Any failure
 * makes the whole result none, never a partial list. varint is the writer's counterpart to
 * readVarint.
 */
#include "TarvelKit/Encoding/Protobuf.hpp"

namespace tarvel::Protobuf {
namespace {

// Field numbers take the key's bits above the three wire-type bits and may not exceed 2^29 - 1.
constexpr std::uint64_t maxFieldNumber = (1u << 29) - 1;

std::optional<std::uint64_t> readFixed(ByteView message, std::size_t& position, std::size_t width)
{
    // Comparing the bytes left, rather than adding width to position, keeps the check from
    // wrapping around.
    if (message.size() - position < width)
        return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= std::uint64_t{message[position + i]} << (8 * i);
    position += width;
    return value;
}

std::optional<Field> readField(ByteView message, std::size_t& position)
{
    auto key = readVarint(message, position);
    if (!key)
        return std::nullopt;
    // For key 0x12, the number is 2 and the low three bits give wire type 2, length-delimited.
    const auto number = *key >> 3;
    if (number == 0 || number > maxFieldNumber)
        return std::nullopt;
    Field field;
    field.number = static_cast<std::uint32_t>(number);
    std::optional<std::uint64_t> value;
    switch (*key & 7) {
    case 0:
        field.type = WireType::varint;
        value = readVarint(message, position);
        break;
    case 1:
        field.type = WireType::fixed64;
        value = readFixed(message, position, 8);
        break;
    case 2:
        field.type = WireType::lengthDelimited;
        value = readVarint(message, position);
        // The length is checked against the bytes remaining, so a huge declared length cannot wrap
        // position past the end.
        if (value && *value > message.size() - position)
            return std::nullopt;
        if (value) {
            field.bytes = message.subspan(position, static_cast<std::size_t>(*value));
            position += static_cast<std::size_t>(*value);
            // The length was only needed to step over the payload. It is set to 0, not none, so
            // the check below passes and value stays unused for this type.
            value = 0;
        }
        break;
    case 5:
        field.type = WireType::fixed32;
        value = readFixed(message, position, 4);
        break;
    default: // groups (3, 4) are long obsolete; 6 and 7 do not exist
        return std::nullopt;
    }
    if (!value)
        return std::nullopt;
    field.value = *value;
    return field;
}

} // namespace

std::optional<std::uint64_t> readVarint(ByteView message, std::size_t& position)
{
    std::uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (position >= message.size())
            return std::nullopt;
        const std::uint8_t byte = message[position++];
        // The tenth byte may only carry the one remaining bit.
        if (shift == 63 && byte > 1)
            return std::nullopt;
        // The low seven bits of each byte fill the value from the lowest group up, and a clear
        // high bit ends the varint.
        value |= std::uint64_t{byte & 0x7fu} << shift;
        if ((byte & 0x80) == 0)
            return value;
    }
    return std::nullopt;
}

std::optional<std::vector<Field>> fields(ByteView message)
{
    std::vector<Field> out;
    std::size_t position = 0;
    while (position < message.size()) {
        auto field = readField(message, position);
        if (!field)
            return std::nullopt;
        out.push_back(*field);
    }
    return out;
}

ByteString varint(std::uint64_t value)
{
    ByteString out;
    // For 300 this emits 0xAC and then 0x02: the low seven bits with the continuation bit set,
    // then the remaining bits.
    while (value >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(value));
    return out;
}

} // namespace tarvel::Protobuf
