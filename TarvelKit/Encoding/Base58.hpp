#pragma once

#include "TarvelKit/Encoding/Bytes.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tarvel {

// Bitcoin's Base58: one "1" per leading zero byte, then the rest as a big-endian base-58 number.
namespace Base58 {

std::string encode(ByteView bytes);
// No value when a character is outside the alphabet.
std::optional<ByteString> decode(std::string_view text);

} // namespace Base58

// Base58 of the payload followed by the first 4 bytes of its double SHA-256.
namespace Base58Check {

std::string encode(ByteView payload);
// No value for bad characters, fewer than 4 bytes or a checksum that does not match.
std::optional<ByteString> decode(std::string_view text);

} // namespace Base58Check
} // namespace tarvel
