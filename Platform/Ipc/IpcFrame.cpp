#include "Platform/Ipc/IpcFrame.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

namespace tarvel::Ipc {
namespace {

// The first piece of a payload is read into this much room at most; each later piece at most
// doubles what has arrived, so memory follows the bytes a peer really sent.
constexpr std::size_t firstPiece = 4096;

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

// Takes bytes off the socket under the rules, remembering why it stopped.
class Receiver {
public:
    Receiver(int fd, const FrameRules& rules) : fd_(fd), rules_(rules) {}

    ReadFailure failure() const { return failure_; }

    // Fills all of `size` bytes, or fails.
    bool fill(std::uint8_t* data, std::size_t size)
    {
        while (size > 0) {
            const std::size_t got = some(data, size);
            if (got == 0)
                return false;
            data += got;
            size -= got;
        }
        return true;
    }

    // At least one byte and at most `size`, or 0 on failure.
    std::size_t some(std::uint8_t* data, std::size_t size)
    {
        if (!waitForBytes())
            return 0;
        ssize_t got;
        do
            got = rules_.writer == 0 ? ::recv(fd_, data, size, 0) : receiveChecked(data, size);
        while (got < 0 && errno == EINTR);
        if (got <= 0)
            return 0;
        return static_cast<std::size_t>(got);
    }

private:
    bool waitForBytes()
    {
        if (rules_.deadline == std::chrono::steady_clock::time_point::max())
            return true;
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(rules_.deadline -
                                                                           std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                failure_ = ReadFailure::late;
                return false;
            }
            pollfd wait{fd_, POLLIN, 0};
            const int ready = ::poll(&wait, 1, static_cast<int>(std::min<std::int64_t>(left.count(), INT_MAX)));
            if (ready > 0)
                return true;
            if (ready < 0 && errno != EINTR)
                return false;
        }
    }

    // The kernel never joins bytes of two writers in one read, so each read names its writer.
    ssize_t receiveChecked(std::uint8_t* data, std::size_t size)
    {
        alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(ucred))> control{};
        iovec piece{data, size};
        msghdr message{};
        message.msg_iov = &piece;
        message.msg_iovlen = 1;
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        const ssize_t got = ::recvmsg(fd_, &message, MSG_CMSG_CLOEXEC);
        if (got <= 0)
            return got;
        const cmsghdr* header = CMSG_FIRSTHDR(&message);
        ucred writer{};
        if (header == nullptr || header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_CREDENTIALS ||
            header->cmsg_len != CMSG_LEN(sizeof writer)) {
            failure_ = ReadFailure::otherWriter;
            return 0;
        }
        std::memcpy(&writer, CMSG_DATA(header), sizeof writer);
        if (writer.pid != rules_.writer) {
            failure_ = ReadFailure::otherWriter;
            return 0;
        }
        return got;
    }

    int fd_;
    const FrameRules rules_;
    ReadFailure failure_ = ReadFailure::closed;
};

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
    return readFrame(fd, FrameRules{.limit = limit});
}

FrameRead readFrame(int fd, const FrameRules& rules)
{
    Receiver receiver(fd, rules);
    std::array<std::uint8_t, 4> header{};
    if (!receiver.fill(header.data(), header.size()))
        return {std::nullopt, receiver.failure()};
    const std::size_t size = (std::size_t{header[0]} << 24) | (std::size_t{header[1]} << 16) |
                             (std::size_t{header[2]} << 8) | std::size_t{header[3]};
    if (size > rules.limit)
        return {std::nullopt, ReadFailure::tooLarge, size};
    SecureBytes payload;
    while (payload.size() < size) {
        const std::size_t have = payload.size();
        const std::size_t room = std::min(size - have, std::max(have, firstPiece));
        payload.resize(have + room);
        const std::size_t got = receiver.some(payload.data() + have, room);
        payload.resize(have + got);
        if (got == 0)
            return {std::nullopt, receiver.failure()};
    }
    return {std::move(payload), ReadFailure::closed};
}

void skipFrame(int fd, std::size_t size, const FrameRules& rules)
{
    Receiver receiver(fd, FrameRules{rules.limit, rules.deadline, 0});
    std::array<std::uint8_t, 4096> dropped{};
    while (size > 0) {
        const std::size_t got = receiver.some(dropped.data(), std::min(size, dropped.size()));
        if (got == 0)
            return;
        size -= got;
    }
}

} // namespace tarvel::Ipc
