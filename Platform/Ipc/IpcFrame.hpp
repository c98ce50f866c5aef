#pragma once

#include "TarvelKit/Crypto/SecureBytes.hpp"

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <initializer_list>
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
// Writes a frame for each payload, in order, with as few writes as the socket takes: the peer
// wakes once for them all. Nothing is written when one of them is over the limit. On a socket
// that doesn't block, what it can't take at once waits for room until `deadline`, and without
// one is not written (false).
bool writeFrames(int fd, std::initializer_list<std::span<const std::uint8_t>> payloads,
                 std::size_t limit = defaultFrameLimit,
                 std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

enum class ReadFailure {
    // The stream ended or failed before the frame was whole.
    closed,
    // The length is over the limit; none of the payload was read.
    tooLarge,
    // The frame was not whole by the deadline.
    late,
    // Bytes of the frame came from another process than the one it must come from.
    otherWriter,
};

struct FrameRead {
    std::optional<SecureBytes> payload;
    ReadFailure failure = ReadFailure::closed;
    // The length a frame over the limit announced.
    std::size_t announced = 0;
};

// How a service reads a request frame from a caller it hasn't heard yet.
struct FrameRules {
    std::size_t limit = defaultFrameLimit;
    // The whole frame must be in by then.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    // Every byte must have been written by this process (the socket must pass credentials,
    // SO_PASSCRED); any process when 0.
    pid_t writer = 0;
};

// Reads one whole frame, as long as it takes, and not a byte past it. A length over `limit` is
// refused before any of its bytes are read. The buffer grows with the bytes that arrive, not with
// the length announced.
FrameRead readFrame(int fd, std::size_t limit = defaultFrameLimit);
FrameRead readFrame(int fd, const FrameRules& rules);

// Reads the frames of one exchange in turn under the same rules. The read for a frame's start
// takes what follows it too, up to a few KiB, so frames written together (a challenge and the
// request behind it, a short reply) come in one read; and as the peer may not have written yet,
// that read waits for bytes before it is made. Every read of the exchange must go through the
// one reader: what it read ahead is its own, and it is wiped with the reader.
class FrameReader {
public:
    // Bytes read ahead wait at [begin, end) for the frame that needs them; up to `used`, the room
    // has held bytes and is wiped.
    struct ReadAhead {
        std::array<std::uint8_t, 4096> room{};
        std::size_t begin = 0;
        std::size_t end = 0;
        std::size_t used = 0;
    };

    FrameReader(int fd, const FrameRules& rules) : fd_(fd), rules_(rules) {}
    ~FrameReader();
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    // The next frame, refused over `limit` as readFrame does.
    FrameRead next(std::size_t limit);
    // Reads and drops the rest of a frame over the limit, `size` bytes, within the rules'
    // deadline: a caller still sending one can then read the answer to it.
    void skip(std::size_t size);

private:
    int fd_;
    FrameRules rules_;
    ReadAhead ahead_;
};

} // namespace tarvel::Ipc
