#pragma once

#include "Platform/Ipc/IpcEndpoint.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>

namespace tarvel::Ipc {

// The service side: listens on a socket in a private folder, takes one request frame on each
// accepted connection and hands it to the service with a Responder for its one reply. Callers
// of another user are turned away before anything is read; which program may call is the
// service's own decision, made on Responder::peer().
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
    Server(std::filesystem::path socket, Handler handler, std::size_t frameLimit = defaultFrameLimit);
    // stop()s.
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Stops accepting, drops connections still sending their request and waits for handlers
    // that are running. Responders kept by the service stay usable. Idempotent.
    void stop();

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace tarvel::Ipc
