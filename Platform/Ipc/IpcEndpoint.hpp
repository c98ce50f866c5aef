#pragma once

#include "Platform/Ipc/IpcFrame.hpp"
#include "Platform/Ipc/IpcPeer.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace tarvel::Ipc {

// Where a service listens and who must be listening there. A client sends nothing before the
// peer runs under this user, because requests carry passwords and passkey output; and when the
// peer's program can be read, before it is `program`. A service closed to other processes of its
// user (not dumpable, as the Signer is, so that they can't read its memory) shows them no
// program: then the user is all that can be checked.
struct Endpoint {
    std::filesystem::path socket;
    std::filesystem::path program;
    std::size_t frameLimit = defaultFrameLimit;
    // How long a call may take from its connection to the end of the reply, its connection
    // included; past it the call fails as if nothing answered there. Unset, a call waits as long
    // as the service takes.
    std::optional<std::chrono::milliseconds> answerWithin = std::nullopt;

    // The service's socket in the user's runtime directory: $XDG_RUNTIME_DIR/<service>. None
    // when that directory is unset, not absolute, not ours or open to other users.
    static std::optional<Endpoint> forService(std::string_view service, std::filesystem::path program);

    bool accepts(const Peer& peer) const;
};

// A folder only this user can enter: owned by us, a real directory, no group or other bits.
bool isPrivateDirectory(const std::filesystem::path& folder);

} // namespace tarvel::Ipc
