#pragma once

#include "TarvelKit/Encoding/Bytes.hpp"

#include <cstdint>
#include <optional>

namespace tarvel::FileDigest {

// No file of a bundle is larger than this: one byte less than 300 MiB, as no update image that
// carries a bundle may be larger.
inline constexpr std::uint64_t sizeLimit = 314'572'799;

// SHA-256 of what is left to read from an open file, read in pieces. None when reading fails or
// more than `limit` bytes come.
std::optional<ByteString> sha256(int fd, std::uint64_t limit = sizeLimit);

} // namespace tarvel::FileDigest
