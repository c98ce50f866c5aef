#pragma once

#include "Platform/FileDescriptor.hpp"

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace tarvel::Ipc {

// A file, or a namespace, as the kernel knows it: the device and inode behind it.
struct FileID {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    friend bool operator==(const FileID&, const FileID&) = default;
};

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
    // The program's file: the path may lead to another file later, or in another mount
    // namespace, the file stays what it is.
    FileID programFile = {};
    // Its user, pid and mount namespaces. A process in namespaces of its own may name any
    // process of them as the writer of its bytes, and sees its own files at the paths of ours.
    std::array<FileID, 3> namespaces = {};

    friend bool operator==(const Peer&, const Peer&) = default;
};

// The process with this id as it is now: its effective user, start time, program and
// namespaces. None when there is no such process.
std::optional<Peer> processNamed(pid_t pid);

// The peer of a connected Unix socket: the process and user the kernel recorded when the
// connection was made (SO_PEERCRED), with that process's start time, program and namespaces as
// they are now. None when the kernel gives no credentials or the process is gone.
std::optional<Peer> peerOf(int fd);

// What a client checks of the service it reached: the process and user the kernel recorded for
// the listening end (SO_PEERCRED) and the program that process runs now; no start time. None
// when the kernel gives no credentials.
std::optional<Peer> serviceOf(int fd);

// True for a process of this user in this process's own user, pid and mount namespaces: the
// only callers whose credentials and paths mean what they say to this process.
bool isNeighbour(const Peer& peer);

// The caller of a connection, held by its /proc entry for as long as the service deals with
// it: what is read through the entry is that process's, and nothing is once it has ended, even
// when its id has passed to another.
class PeerProcess {
public:
    // peerOf, holding the process's entry. None as for peerOf.
    static std::optional<PeerProcess> of(int fd);

    const Peer& identity() const { return identity_; }

    // True while the process still runs, under the same user, the program file it ran when its
    // identity was taken.
    bool unchanged() const;

private:
    PeerProcess(std::shared_ptr<const FileDescriptor> entry, Peer identity)
        : entry_(std::move(entry)), identity_(std::move(identity))
    {
    }

    // Shared with the other connections of the same process.
    std::shared_ptr<const FileDescriptor> entry_;
    Peer identity_;
};

} // namespace tarvel::Ipc
