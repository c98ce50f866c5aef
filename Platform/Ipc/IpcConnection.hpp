#pragma once

#include "Platform/Ipc/IpcEndpoint.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace tarvel::Ipc {

// The client side of a service. Each call gets a socket of its own: connect, check the peer,
// send one request frame, wait for one reply frame. The wait runs on a thread of the call's
// own, so the caller may stop waiting (the connection lost, say) while the socket is still
// open; a reply that arrives after that is handed over all the same and the caller's own
// once-only rule drops it.
class Connection {
public:
    // Connection-wide events, as the service's users see them. `invalidated`: the service is not
    // there, or is not who it must be. `interrupted`: it went away in the middle of a call.
    // Either is reported before the failing call's own `onFailure`.
    struct Handlers {
        std::function<void()> invalidated;
        std::function<void()> interrupted;
    };

    // The reply frame, or none when the service sent a frame over the limit.
    using OnReply = std::function<void(std::optional<SecureBytes> reply)>;
    using OnFailure = std::function<void()>;

    Connection(Endpoint endpoint, Handlers handlers);
    // Cuts the calls still in flight: each one's `onFailure` still runs, but no handler does.
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Returns at once. Exactly one of `onReply` and `onFailure` runs, once, on the call's thread.
    // A request over the frame limit fails without touching the service.
    void send(SecureBytes request, OnReply onReply, OnFailure onFailure);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace tarvel::Ipc
