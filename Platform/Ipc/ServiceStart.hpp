#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace tarvel::Ipc {

// Starting a service on demand, the first time a client finds nothing answering on its socket,
// and the service's own claim on that socket. Which peer may answer is the client's check
// (Endpoint::accepts); this part only brings a service up.

// Connects the stream socket `fd` to the socket file `socket`, retrying when interrupted. False
// with errno set when it fails: ENOENT (no file), ECONNREFUSED (nobody listening) and the rest.
bool connectTo(int fd, const std::filesystem::path& socket);

// Binds the stream socket `fd` to a new socket file `socket` that only this user may use (mode
// 600) and listens on it. False with errno set when it fails: EADDRINUSE (a file is there already)
// and the rest.
bool listenAt(int fd, const std::filesystem::path& socket);

// True when a process accepts connections on `socket` now: a socket file with nobody listening
// (left by a service that died) answers nothing.
bool answers(const std::filesystem::path& socket);

// How a client starts the service that should answer on a socket: the bundle's own program.
struct ServiceLaunch {
    std::filesystem::path program;
    // After argv[0], which is the program's path.
    std::vector<std::string> arguments;
    // How long the new service may take to answer before the start counts as failed.
    std::chrono::milliseconds patience{10000};
};

// Makes sure something answers on `socket`: when nothing does, starts `launch.program` in a
// session of its own (it outlives the caller) and waits, at most `launch.patience`, until it
// answers. Callers that race, in this process or in others, start one service: the start is
// made under a lock file beside the socket, and a caller that gets the lock after another's
// start finds the service answering. False when nothing answers in the end (the program is
// missing, ended at start or was too slow).
bool startService(const std::filesystem::path& socket, const ServiceLaunch& launch);

// A service's claim on its socket path, held for its life in a lock file beside the socket. Only
// the holder may replace a socket file left there, and only once nothing answers on it, so a
// second copy of a service never takes the socket from the first.
class SocketClaim {
public:
    // Throws std::runtime_error when another copy of the service holds the claim or answers on
    // the socket.
    explicit SocketClaim(const std::filesystem::path& socket);
    ~SocketClaim();
    SocketClaim(const SocketClaim&) = delete;
    SocketClaim& operator=(const SocketClaim&) = delete;

private:
    int fd_ = -1;
};

} // namespace tarvel::Ipc
