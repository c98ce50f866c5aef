#include "Platform/Ipc/IpcFrame.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tarvel::Ipc {
namespace {

// The first piece of a payload is read into this much room at most; each later piece at most
// doubles what has arrived, so memory follows the bytes a peer really sent.
constexpr std::size_t firstPiece = 4096;

using Clock = std::chrono::steady_clock;

enum class Wait { ready, late, failed };

// Until the socket is ready for `events` (or closed) or the deadline passes.
Wait readyBy(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return Wait::late;
        pollfd wait{fd, events, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(std::min<std::int64_t>(left.count(), INT_MAX)));
        if (ready > 0)
            return Wait::ready;
        if (ready < 0 && errno != EINTR)
            return Wait::failed;
    }
}

// Sends every piece, in order, however the socket splits them.
bool sendAll(int fd, std::span<iovec> pieces, Clock::time_point deadline)
{
    while (!pieces.empty()) {
        msghdr message{};
        message.msg_iov = pieces.data();
        message.msg_iovlen = pieces.size();
        // MSG_NOSIGNAL: a peer that went away is an error here, not a SIGPIPE for the process.
        ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && deadline != Clock::time_point::max() &&
            readyBy(fd, POLLOUT, deadline) == Wait::ready)
            continue;
        if (sent <= 0)
            return false;
        auto left = static_cast<std::size_t>(sent);
        while (!pieces.empty() && left >= pieces.front().iov_len) {
            left -= pieces.front().iov_len;
            pieces = pieces.subspan(1);
        }
        if (!pieces.empty()) {
            pieces.front().iov_base = static_cast<std::uint8_t*>(pieces.front().iov_base) + left;
            pieces.front().iov_len -= left;
        }
    }
    return true;
}

// Takes bytes off the socket under the rules, remembering why it stopped.
class Receiver {
public:
    Receiver(int fd, const FrameRules& rules) : fd_(fd), rules_(rules) {}

    ReadFailure failure() const { return failure_; }

    // At least one byte and at most `size`, or 0 on failure. Bytes already there are taken
    // without waiting, unless the peer is known to be still at its turn (`waitFirst`): then a
    // read that would find nothing is not made. The deadline is looked at before each read.
    std::size_t some(std::uint8_t* data, std::size_t size, bool waitFirst = false)
    {
        const bool bounded = rules_.deadline != Clock::time_point::max();
        if (bounded && waitFirst && !waitForBytes())
            return 0;
        for (;;) {
            if (bounded && Clock::now() >= rules_.deadline) {
                failure_ = ReadFailure::late;
                return 0;
            }
            const int flags = bounded ? MSG_DONTWAIT : 0;
            const ssize_t got = rules_.writer == 0 ? ::recv(fd_, data, size, flags) : receiveChecked(data, size, flags);
            if (got > 0)
                return static_cast<std::size_t>(got);
            if (got == 0)
                return 0;
            if (errno == EINTR)
                continue;
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || !bounded || !waitForBytes())
                return 0;
        }
    }

private:
    // Until bytes arrive, the peer closes or the deadline passes.
    bool waitForBytes()
    {
        const auto waited = readyBy(fd_, POLLIN, rules_.deadline);
        if (waited == Wait::late)
            failure_ = ReadFailure::late;
        return waited == Wait::ready;
    }

    // The kernel never joins bytes of two writers in one read, so each read names its writer.
    ssize_t receiveChecked(std::uint8_t* data, std::size_t size, int flags)
    {
        alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(ucred))> control{};
        iovec piece{data, size};
        msghdr message{};
        message.msg_iov = &piece;
        message.msg_iovlen = 1;
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        const ssize_t got = ::recvmsg(fd_, &message, MSG_CMSG_CLOEXEC | flags);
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

// The bytes of an exchange as its frames take them: those read ahead first, then the socket's.
// Without room to read ahead, nothing is read past what a frame needs.
class Source {
public:
    Source(int fd, const FrameRules& rules, FrameReader::ReadAhead* ahead = nullptr)
        : receiver_(fd, rules), ahead_(ahead)
    {
    }

    ReadFailure failure() const { return receiver_.failure(); }

    // Fills all of `size` bytes, or fails. The first read is a frame's start: the peer may not
    // have written it yet, and it takes what follows it too when there is room for that.
    bool fillStart(std::uint8_t* data, std::size_t size)
    {
        for (bool first = true; size > 0; first = false) {
            if (ahead_ && ahead_->begin == ahead_->end && ahead_->room.size() >= size) {
                ahead_->begin = 0;
                ahead_->end = receiver_.some(ahead_->room.data(), ahead_->room.size(), first);
                ahead_->used = std::max(ahead_->used, ahead_->end);
                if (ahead_->end == 0)
                    return false;
            }
            std::size_t got = taken(data, size);
            if (got == 0)
                got = receiver_.some(data, size, first);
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
        const std::size_t got = taken(data, size);
        return got > 0 ? got : receiver_.some(data, size);
    }

private:
    // Moves up to `size` bytes read ahead to `data`.
    std::size_t taken(std::uint8_t* data, std::size_t size)
    {
        if (!ahead_)
            return 0;
        const std::size_t got = std::min(size, ahead_->end - ahead_->begin);
        std::memcpy(data, ahead_->room.data() + ahead_->begin, got);
        ahead_->begin += got;
        return got;
    }

    Receiver receiver_;
    FrameReader::ReadAhead* ahead_;
};

FrameRead readFrom(Source& source, std::size_t limit)
{
    std::array<std::uint8_t, 4> header{};
    if (!source.fillStart(header.data(), header.size()))
        return {std::nullopt, source.failure()};
    const std::size_t size = (std::size_t{header[0]} << 24) | (std::size_t{header[1]} << 16) |
                             (std::size_t{header[2]} << 8) | std::size_t{header[3]};
    if (size > limit)
        return {std::nullopt, ReadFailure::tooLarge, size};
    SecureBytes payload;
    while (payload.size() < size) {
        const std::size_t have = payload.size();
        const std::size_t room = std::min(size - have, std::max(have, firstPiece));
        payload.resize(have + room);
        const std::size_t got = source.some(payload.data() + have, room);
        payload.resize(have + got);
        if (got == 0)
            return {std::nullopt, source.failure()};
    }
    return {std::move(payload), ReadFailure::closed};
}

} // namespace

bool writeFrame(int fd, std::span<const std::uint8_t> payload, std::size_t limit)
{
    return writeFrames(fd, {payload}, limit);
}

bool writeFrames(int fd, std::initializer_list<std::span<const std::uint8_t>> payloads, std::size_t limit,
                 Clock::time_point deadline)
{
    std::vector<std::array<std::uint8_t, 4>> headers;
    std::vector<iovec> pieces;
    headers.reserve(payloads.size());
    pieces.reserve(2 * payloads.size());
    for (const auto& payload : payloads) {
        if (payload.size() > limit || payload.size() > UINT32_MAX)
            return false;
        const auto size = static_cast<std::uint32_t>(payload.size());
        headers.push_back({static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
                           static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)});
        pieces.push_back({headers.back().data(), headers.back().size()});
        if (!payload.empty())
            pieces.push_back({const_cast<std::uint8_t*>(payload.data()), payload.size()});
    }
    return sendAll(fd, pieces, deadline);
}

FrameRead readFrame(int fd, std::size_t limit)
{
    return readFrame(fd, FrameRules{.limit = limit});
}

FrameRead readFrame(int fd, const FrameRules& rules)
{
    Source source(fd, rules);
    return readFrom(source, rules.limit);
}

FrameReader::~FrameReader()
{
    secureWipe(ahead_.room.data(), ahead_.used);
}

FrameRead FrameReader::next(std::size_t limit)
{
    Source source(fd_, rules_, &ahead_);
    return readFrom(source, limit);
}

void FrameReader::skip(std::size_t size)
{
    // Whoever writes them: they are dropped unread.
    Source source(fd_, FrameRules{rules_.limit, rules_.deadline, 0}, &ahead_);
    std::array<std::uint8_t, 4096> dropped{};
    while (size > 0) {
        const std::size_t got = source.some(dropped.data(), std::min(size, dropped.size()));
        if (got == 0)
            return;
        size -= got;
    }
}

} // namespace tarvel::Ipc
