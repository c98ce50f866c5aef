#pragma once

#include "TarvelKit/Encoding/Bytes.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tarvel::Base64 {

// The standard alphabet with "=" padding, as stored records write it.
std::string encode(ByteView bytes);
// The same text for secret bytes (passkey output), written straight into a wiping buffer.
SecureString encodeSecret(ByteView bytes);
// Strict: only the standard alphabet, length a multiple of 4, padding only at the end and
// unused bits zero. No value for anything else.
std::optional<ByteString> decode(std::string_view text);

} // namespace tarvel::Base64
