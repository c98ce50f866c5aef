#pragma once

#include "TarvelKit/Encoding/Bytes.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarvel {

// Bitcoin's Base58: one "1" per leading zero byte, then the rest as a big-endian base-58 number.
namespace Base58 {

std::string encode(ByteView bytes);

// At least the length of the longest text that encodes `bytes` bytes (each byte takes under
// 1.38 characters).
constexpr std::size_t maxTextLength(std::size_t bytes) { return bytes * 138 / 100 + 1; }

// No value when a character is outside the alphabet, or when the text could not fit in
// `maxBytes`. Decoding costs the square of the length, so callers name the longest value they
// expect and pasted text of any length is refused before any work.
std::optional<ByteString> decode(std::string_view text, std::size_t maxBytes);

} // namespace Base58

// Base58 of the payload followed by the first 4 bytes of its double SHA-256.
namespace Base58Check {

std::string encode(ByteView payload);
// No value for bad characters, fewer than 4 bytes, a payload longer than `maxPayloadBytes` or a
// checksum that does not match.
std::optional<ByteString> decode(std::string_view text, std::size_t maxPayloadBytes);

} // namespace Base58Check
} // namespace tarvel
