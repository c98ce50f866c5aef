#pragma once

#include "Platform/Ipc/IpcFrame.hpp"

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace tarvel::Ipc {

// Who is on the other end of a connected local socket, as the kernel reports it.
struct Peer {
    pid_t pid = 0;
    uid_t uid = 0;
    // The program the peer process runs; empty when it cannot be read.
    std::filesystem::path program;
};

// The peer of a connected Unix socket: pid and uid from SO_PEERCRED, the program from
// /proc/<pid>/exe. None when the kernel gives no credentials.
std::optional<Peer> peerOf(int fd);

// Where a service listens and who must be listening there. A client sends nothing before the
// peer runs under this user and runs `program`, because requests carry passwords and passkey
// output.
struct Endpoint {
    std::filesystem::path socket;
    std::filesystem::path program;
    std::size_t frameLimit = defaultFrameLimit;

    // The service's socket in the user's runtime directory: $XDG_RUNTIME_DIR/<service>. None
    // when that directory is unset, not absolute, not ours or open to other users.
    static std::optional<Endpoint> forService(std::string_view service, std::filesystem::path program);

    bool accepts(const Peer& peer) const;
};

// A folder only this user can enter: owned by us, a real directory, no group or other bits.
bool isPrivateDirectory(const std::filesystem::path& folder);

} // namespace tarvel::Ipc
