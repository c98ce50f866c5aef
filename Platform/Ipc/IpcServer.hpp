#pragma once

#include "Platform/Ipc/IpcEndpoint.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace tarvel::Ipc {

// How a service hears its callers.
struct ServerRules {
    // Who may call, judged on the identity the connection was made with, as soon as it is
    // accepted. Any process of this user (in this process's namespaces) when unset.
    std::function<bool(const Peer& peer)> callers = {};
    // What a caller that isn't let in gets in place of a reply before its connection is closed;
    // nothing at all when empty.
    std::string refusal = {};
    std::size_t frameLimit = defaultFrameLimit;
    // What a caller whose request frame is over the limit gets; nothing at all when empty.
    std::string oversize = {};
    // Connections of callers let in, open at once, those still being answered included; one more
    // is closed as soon as it is let in.
    std::size_t connectionLimit = 32;
    // From the connection to the end of its request frame.
    std::chrono::milliseconds frameDeadline = std::chrono::seconds(5);
};

// The service side: listens on a socket in a private folder, takes one request frame on each
// accepted connection and hands it to the service with a Responder for its one reply.
//
// The caller is the process that made the connection. Its identity (process, start time,
// program file, namespaces) is taken as soon as the connection is accepted, before anything is
// read, and the process is held by its /proc entry from then on; right then it is judged by the
// rules, off the threads waiting for the next connection. A caller of another user or of
// namespaces of its own, or one the rules turn away, is closed before it holds a place among the
// connections, so callers that never finish their request can't keep the service from the ones
// it serves. A caller let in takes its place and is sent a challenge (IpcChallenge.hpp); its
// request must come behind that challenge, written by that process alone, and the process must
// still run the same program file once the request is in.
class Server {
public:
    // Answers one request. Copies share the same call; the first answer goes out, later ones do
    // nothing. When the last copy goes unanswered the call is closed, which its client sees as
    // the service going away in the middle of the call.
    class Responder {
    public:
        void answer(std::span<const std::uint8_t> reply) const;
        const Peer& peer() const;

        struct Call;
        explicit Responder(std::shared_ptr<Call> call) : call_(std::move(call)) {}

    private:
        std::shared_ptr<Call> call_;
    };

    // Runs on the connection's own thread; may answer there or keep the Responder and answer
    // later from any thread. A handler that throws leaves its call unanswered.
    using Handler = std::function<void(SecureBytes request, Responder responder)>;

    // Starts listening, claiming the socket for the server's life (SocketClaim). A stale socket
    // left at `socket` is replaced once nothing answers on it; another copy of the service (one
    // that holds the claim or answers), any other file there, or a folder that is not private to
    // this user throws std::runtime_error.
    Server(std::filesystem::path socket, Handler handler, ServerRules rules = {});
    // stop()s.
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Stops accepting, drops connections still sending their request and waits for handlers
    // that are running. Responders kept by the service stay usable. Idempotent; a call made while
    // another runs, from any thread, returns once that one has stopped the server.
    void stop();

    // Serves one connection that is already made, on this thread, as the server serves each of
    // its own: for a connection the caller accepted itself. The socket must pass credentials
    // (SO_PASSCRED) from before the caller could write. Takes the descriptor and closes it.
    static void serveConnection(int fd, const Handler& handler, const ServerRules& rules);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace tarvel::Ipc
