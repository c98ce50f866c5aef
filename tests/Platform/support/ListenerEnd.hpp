#pragma once

#include "Platform/Ipc/IpcEndpoint.hpp"
#include "Platform/Ipc/ServiceStart.hpp"
#include "support/HangLimit.hpp"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

namespace tarvel::testing {

// Ends (SIGTERM) the process that listens on `socket`, one that the test did not start itself
// (a service started on demand), when the object goes.
class ListenerEnd {
public:
    explicit ListenerEnd(std::filesystem::path socket) : socket_(std::move(socket)) {}
    ~ListenerEnd()
    {
        const auto peer = listener();
        if (!peer)
            return;
        ::kill(peer->pid, SIGTERM);
        // It removes its socket as it stops.
        const auto giveUp = std::chrono::steady_clock::now() + hangLimit;
        while (std::filesystem::exists(socket_) && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ListenerEnd(const ListenerEnd&) = delete;
    ListenerEnd& operator=(const ListenerEnd&) = delete;

    // The process listening there now, if any.
    std::optional<Ipc::Peer> listener() const
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        std::optional<Ipc::Peer> peer;
        if (fd >= 0 && Ipc::connectTo(fd, socket_))
            peer = Ipc::peerOf(fd);
        if (fd >= 0)
            ::close(fd);
        return peer;
    }

private:
    std::filesystem::path socket_;
};

} // namespace tarvel::testing
