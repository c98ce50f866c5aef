#include "Platform/Ipc/IpcConnection.hpp"

#include "Platform/Ipc/IpcChallenge.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <set>
#include <utility>

namespace tarvel::Ipc {

struct Connection::State {
    Endpoint endpoint;
    Handlers handlers;
    std::optional<ServiceLaunch> launch;
    std::mutex lock;
    std::set<int> open;
    bool closed = false;

    enum class Outcome { replied, refused, notThere, wentAway };

    // Registers a new call socket, or none once the connection is gone. A call with a deadline
    // never blocks on its socket: it waits for it, as long as the deadline lets it.
    int openSocket()
    {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (endpoint.answerWithin ? SOCK_NONBLOCK : 0), 0);
        if (fd < 0)
            return -1;
        std::lock_guard guard(lock);
        if (closed) {
            ::close(fd);
            return -1;
        }
        open.insert(fd);
        return fd;
    }

    void closeSocket(int fd)
    {
        {
            std::lock_guard guard(lock);
            open.erase(fd);
        }
        ::close(fd);
    }

    // Nothing answering is the one failure a start can mend; a peer that answers but is not who
    // it must be is never replaced from here.
    bool connectOrStart(int fd) const
    {
        if (connectInTime(fd))
            return true;
        if (!launch || (errno != ENOENT && errno != ECONNREFUSED))
            return false;
        return startService(endpoint.socket, *launch) && connectInTime(fd);
    }

    // A socket that doesn't block connects at once unless the service's queue of connections is
    // full; then it blocks, as long as the endpoint's time, and so do its writes from then on.
    bool connectInTime(int fd) const
    {
        if (connectTo(fd, endpoint.socket))
            return true;
        if (errno != EAGAIN || !endpoint.answerWithin)
            return false;
        const int flags = ::fcntl(fd, F_GETFL);
        return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 &&
               boundWrites(fd, *endpoint.answerWithin) && connectTo(fd, endpoint.socket);
    }

    // A service that doesn't answer in time is taken for none: it may be stuck for good, or not
    // be the service at all.
    Outcome exchange(int fd, const SecureBytes& request, std::optional<SecureBytes>& reply) const
    {
        if (!connectOrStart(fd))
            return Outcome::notThere;
        const auto deadline = endpoint.answerWithin ? std::chrono::steady_clock::now() + *endpoint.answerWithin
                                                    : std::chrono::steady_clock::time_point::max();
        auto peer = serviceOf(fd);
        if (!peer || !endpoint.accepts(*peer))
            return Outcome::refused;
        auto read = callOn(fd, request, endpoint.frameLimit, deadline);
        if (!read.payload && read.failure == ReadFailure::late)
            return Outcome::notThere;
        if (!read.payload && read.failure == ReadFailure::closed)
            return Outcome::wentAway;
        reply = std::move(read.payload);
        return Outcome::replied;
    }

    // A connect to a service that never accepts waits at most this long, and so does each
    // write to one that never reads.
    static bool boundWrites(int fd, std::chrono::milliseconds wait)
    {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
        const timeval limit{static_cast<time_t>(seconds.count()),
                            static_cast<suseconds_t>(std::chrono::microseconds(wait - seconds).count())};
        return ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0;
    }

    void report(Outcome outcome)
    {
        std::function<void()> handler;
        {
            std::lock_guard guard(lock);
            if (closed)
                return;
            // A service that went away, or is not there or not who it must be, answers none of
            // the calls still waiting: they end now rather than whenever their sockets do.
            for (int fd : open)
                ::shutdown(fd, SHUT_RDWR);
            handler = outcome == Outcome::wentAway ? handlers.interrupted : handlers.invalidated;
        }
        if (handler)
            handler();
    }

    void run(SecureBytes request, const OnReply& onReply, const OnFailure& onFailure)
    {
        int fd = openSocket();
        if (fd < 0) {
            onFailure();
            return;
        }
        std::optional<SecureBytes> reply;
        Outcome outcome = exchange(fd, request, reply);
        closeSocket(fd);
        request.clear();
        if (outcome == Outcome::replied) {
            onReply(std::move(reply));
            return;
        }
        report(outcome);
        onFailure();
    }
};

Connection::Connection(Endpoint endpoint, Handlers handlers, std::optional<ServiceLaunch> launch)
    : state_(std::make_shared<State>())
{
    state_->endpoint = std::move(endpoint);
    state_->handlers = std::move(handlers);
    state_->launch = std::move(launch);
}

Connection::~Connection()
{
    std::lock_guard guard(state_->lock);
    state_->closed = true;
    for (int fd : state_->open)
        ::shutdown(fd, SHUT_RDWR);
}

void Connection::send(SecureBytes request, OnReply onReply, OnFailure onFailure)
{
    if (request.size() > state_->endpoint.frameLimit) {
        onFailure();
        return;
    }
    // The state outlives this call even if the connection is dropped while it waits.
    auto state = state_;
    state->run(std::move(request), onReply, onFailure);
}

} // namespace tarvel::Ipc
