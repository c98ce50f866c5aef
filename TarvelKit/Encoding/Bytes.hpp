#pragma once

#include "TarvelKit/Crypto/SecureBytes.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

inline ByteView asBytes(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline void append(ByteString& out, ByteView bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

inline ByteString concat(std::initializer_list<ByteView> parts)
{
    ByteString out;
    for (auto part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Hex text, hashes and small fixed-width helpers. Hex written here is always lower case.
namespace Bytes {

std::vector<std::string> hexPairs(ByteView bytes);
std::string hex(ByteView bytes);
std::string prefixedHex(ByteView bytes);
// Accepts one optional "0x"/"0X" prefix and digits of either case; no value for anything else.
std::optional<ByteString> fromHex(std::string_view text);

ByteString sha256(ByteView bytes);
ByteString sha256d(ByteView bytes);
ByteString hash160(ByteView bytes);

ByteString be32(std::uint32_t value);
// Zero bytes in front up to n, or the last n bytes when longer.
ByteString leftPad(ByteView bytes, std::size_t n);

} // namespace Bytes
} // namespace tarvel
