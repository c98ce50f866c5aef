#include "Platform/Ipc/IpcFrame.hpp"

#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstdint>

namespace tarvel::Ipc {
namespace {

bool sendAll(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL: a peer that went away is an error here, not a SIGPIPE for the process.
        ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool receiveAll(int fd, std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        ssize_t got = ::recv(fd, data, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace

bool writeFrame(int fd, std::span<const std::uint8_t> payload, std::size_t limit)
{
    if (payload.size() > limit || payload.size() > UINT32_MAX)
        return false;
    auto size = static_cast<std::uint32_t>(payload.size());
    std::array<std::uint8_t, 4> header = {static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
                                          static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
    return sendAll(fd, header.data(), header.size()) && sendAll(fd, payload.data(), payload.size());
}

FrameRead readFrame(int fd, std::size_t limit)
{
    std::array<std::uint8_t, 4> header{};
    if (!receiveAll(fd, header.data(), header.size()))
        return {};
    std::size_t size = (std::size_t{header[0]} << 24) | (std::size_t{header[1]} << 16) |
                       (std::size_t{header[2]} << 8) | std::size_t{header[3]};
    if (size > limit)
        return {std::nullopt, ReadFailure::tooLarge};
    SecureBytes payload(size);
    if (!receiveAll(fd, payload.data(), size))
        return {};
    return {std::move(payload), ReadFailure::closed};
}

} // namespace tarvel::Ipc
