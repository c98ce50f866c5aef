#pragma once

#include "Platform/Ipc/IpcEndpoint.hpp"
#include "Platform/Ipc/ServiceStart.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace tarvel::Ipc {

// The client side of a service. Each call gets a socket of its own: connect, check the peer,
// send one request frame, wait for one reply frame, all on the calling thread. Any number of
// calls may run at once from different threads. When one call finds the service gone (or not
// there, not answering within the endpoint's time, or not who it must be), or the connection is
// dropped, the calls still waiting are cut so that no caller waits for an answer that cannot
// come.
class Connection {
public:
    // Connection-wide events, as the service's users see them. `invalidated`: the service is not
    // there, doesn't answer in time, or is not who it must be. `interrupted`: it went away in the middle of a call.
    // Either is reported before the failing call's own `onFailure`.
    struct Handlers {
        std::function<void()> invalidated;
        std::function<void()> interrupted;
    };

    // The reply frame, or none when the service sent a frame over the limit.
    using OnReply = std::function<void(std::optional<SecureBytes> reply)>;
    using OnFailure = std::function<void()>;

    // With a launch, a call that finds nothing answering on the socket (no file, or one left by
    // a service that died) starts the service first (startService) and goes through once it
    // answers; only a service that cannot be started makes it fail as "not there".
    Connection(Endpoint endpoint, Handlers handlers, std::optional<ServiceLaunch> launch = std::nullopt);
    // Cuts the calls still in flight: each one's `onFailure` still runs, but no handler does.
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Blocks until the call ends; exactly one of `onReply` and `onFailure` has then run, once,
    // on this thread. A request over the frame limit fails without touching the service.
    void send(SecureBytes request, OnReply onReply, OnFailure onFailure);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace tarvel::Ipc
