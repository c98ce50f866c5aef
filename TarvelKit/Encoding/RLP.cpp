/*
 * Builds the RLP encoding of an item tree. appendEncoding recurses through lists and encodes each
 * child into a payload buffer first, because a list's header carries the payload's total length.
 * appendHeader writes that prefix in the short or long form.
 */
#include "TarvelKit/Encoding/RLP.hpp"

namespace tarvel {
namespace {

constexpr std::uint8_t stringOffset = 0x80;
constexpr std::uint8_t listOffset = 0xc0;
constexpr std::size_t shortLengthLimit = 55;

void appendHeader(ByteString& out, std::size_t length, std::uint8_t offset)
{
    // Short form is one byte, offset plus length: a 3-byte string gets 0x83, and an empty list
    // gets 0xc0.
    if (length <= shortLengthLimit) {
        out.push_back(static_cast<std::uint8_t>(offset + length));
        return;
    }
    // Long form: the marker counts the length's own bytes, then the big-endian length follows. A
    // 56-byte string starts 0xb8, then 0x38.
    auto lengthBytes = UInt256(static_cast<std::uint64_t>(length)).minimalBytes();
    out.push_back(static_cast<std::uint8_t>(offset + shortLengthLimit + lengthBytes.size()));
    out.insert(out.end(), lengthBytes.begin(), lengthBytes.end());
}

void appendEncoding(ByteString& out, const RLP& item)
{
    if (!item.isList()) {
        const auto& value = item.byteString();
        // A single byte below 0x80 is its own encoding. An empty string, which is how integer zero
        // is held, becomes 0x80.
        if (value.size() == 1 && value[0] < stringOffset) {
            out.push_back(value[0]);
            return;
        }
        appendHeader(out, value.size(), stringOffset);
        out.insert(out.end(), value.begin(), value.end());
        return;
    }
    ByteString payload;
    for (const auto& child : item.items())
        appendEncoding(payload, child);
    appendHeader(out, payload.size(), listOffset);
    out.insert(out.end(), payload.begin(), payload.end());
}

} // namespace

RLP RLP::bytes(ByteString value)
{
    RLP item;
    item.bytes_ = std::move(value);
    return item;
}

RLP RLP::list(std::vector<RLP> items)
{
    RLP item;
    item.isList_ = true;
    item.items_ = std::move(items);
    return item;
}

RLP RLP::integer(std::uint64_t value)
{
    return integer(UInt256(value));
}

RLP RLP::integer(const UInt256& value)
{
    return bytes(value.minimalBytes());
}

ByteString RLP::encode(const RLP& item)
{
    ByteString out;
    appendEncoding(out, item);
    return out;
}

} // namespace tarvel
