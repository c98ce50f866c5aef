#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tarvel::Ipc {

// One process as a service sees it on the other end of a connection. The process id and its
// start time together name one process for its whole life; the program is what it runs.
struct Peer {
    pid_t pid = 0;
    uid_t uid = 0;
    // The program the process runs; empty when it can't be read: the process is gone, or it is
    // closed to other processes of its user (not dumpable), as the Signer is.
    std::filesystem::path program;
    // Clock ticks after boot at which the process started.
    std::uint64_t started = 0;

    friend bool operator==(const Peer&, const Peer&) = default;
};

// The process with this id as it is now: its effective user, start time and program. None when
// there is no such process.
std::optional<Peer> processNamed(pid_t pid);

// The peer of a connected Unix socket: the process and user the kernel recorded when the
// connection was made (SO_PEERCRED), with that process's start time and program as they are
// now. None when the kernel gives no credentials or the process is gone.
std::optional<Peer> peerOf(int fd);

// What a client checks of the service it reached: the process and user the kernel recorded for
// the listening end (SO_PEERCRED) and the program that process runs now; no start time. None
// when the kernel gives no credentials.
std::optional<Peer> serviceOf(int fd);

// True while the process still runs the program it ran, under the same user, and has not been
// replaced by another with the same id.
bool isUnchanged(const Peer& peer);

} // namespace tarvel::Ipc
