// The socket frame reader on whatever a peer writes: a frame it gives is exactly the bytes the
// length announced, and a length over the limit is refused without reading on.
#include "Platform/Ipc/IpcFrame.hpp"
#include "fuzz/FuzzCheck.hpp"

#include <algorithm>

#include <sys/socket.h>
#include <unistd.h>

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A small limit keeps the stream within the socket's buffer, so writing never blocks.
    constexpr std::size_t limit = 4096;
    if (size > limit + 64)
        return 0;
    int ends[2];
    fuzz::require(socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0, "socketpair");
    fuzz::require(write(ends[1], data, size) == static_cast<ssize_t>(size), "write");
    shutdown(ends[1], SHUT_WR);
    std::size_t offset = 0;
    for (;;) {
        const auto frame = Ipc::readFrame(ends[0], limit);
        if (!frame.payload)
            break;
        fuzz::require(offset + 4 <= size, "a frame has its length");
        const std::size_t length = (std::size_t{data[offset]} << 24) | (std::size_t{data[offset + 1]} << 16) |
                                   (std::size_t{data[offset + 2]} << 8) | data[offset + 3];
        fuzz::require(length <= limit && frame.payload->size() == length, "a frame is as long as announced");
        fuzz::require(std::equal(frame.payload->begin(), frame.payload->end(), data + offset + 4),
                      "a frame holds the bytes written");
        offset += 4 + length;
    }
    close(ends[0]);
    close(ends[1]);
    return 0;
}
