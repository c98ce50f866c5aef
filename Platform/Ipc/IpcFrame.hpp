#pragma once

#include "TarvelKit/Crypto/SecureBytes.hpp"

#include <cstddef>
#include <optional>
#include <span>

namespace tarvel::Ipc {

// Every message on a service socket is one frame: its length as 4 bytes, most significant
// first, then that many bytes of JSON. Requests may carry passwords and recovery words, so
// frames are read into wiped buffers.

// The largest frame either side accepts unless a service sets its own, smaller, limit.
inline constexpr std::size_t defaultFrameLimit = 1 << 20;

// Writes one whole frame. False when the payload is over the limit or the socket failed.
bool writeFrame(int fd, std::span<const std::uint8_t> payload, std::size_t limit = defaultFrameLimit);

enum class ReadFailure { closed, tooLarge };

struct FrameRead {
    std::optional<SecureBytes> payload;
    ReadFailure failure = ReadFailure::closed;
};

// Reads one whole frame. A length over `limit` is refused before any of its bytes are read; an
// end of stream or error before the frame is complete is `closed`.
FrameRead readFrame(int fd, std::size_t limit = defaultFrameLimit);

} // namespace tarvel::Ipc
