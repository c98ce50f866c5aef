#include "Platform/Ipc/IpcServer.hpp"

#include "Platform/Ipc/ServiceStart.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace tarvel::Ipc {
namespace {

// What the server that owns a connection is told about it.
struct Hooks {
    // The request is in (or will never be): the connection is no longer waiting for its caller.
    std::function<void()> heard;
    // The connection is about to close.
    std::function<void()> closing;
};

std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// True when another process holding the connection could be let in on its own: a connection
// handed to a process the rules refuse is refused. Processes whose open files can't be read
// are not seen; the request's own bytes must still come from the caller.
bool othersHoldingItPass(int fd, const Peer& peer, const ServerRules& rules)
{
    const auto holders = otherHolders(fd, peer.pid);
    if (!holders)
        return true;
    for (pid_t holder : *holders) {
        const auto other = processNamed(holder);
        if (other && (other->uid != peer.uid || !rules.callers(*other)))
            return false;
    }
    return true;
}

bool letsIn(int fd, const Peer& peer, const ServerRules& rules)
{
    if (!rules.callers)
        return true;
    // In this order: a program changed while the check ran shows afterwards.
    return rules.callers(peer) && isUnchanged(peer) && othersHoldingItPass(fd, peer, rules);
}

} // namespace

struct Server::Responder::Call {
    int fd;
    Peer peer;
    std::size_t frameLimit;
    std::function<void()> closing;
    std::mutex lock;
    bool answered = false;

    Call(int fd, std::size_t frameLimit, std::function<void()> closing)
        : fd(fd), frameLimit(frameLimit), closing(std::move(closing))
    {
    }
    ~Call()
    {
        // Told before the descriptor is closed, so its number can't be given to another
        // connection while the server still counts it as this one.
        if (closing)
            closing();
        ::close(fd);
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    void send(std::span<const std::uint8_t> reply)
    {
        std::lock_guard guard(lock);
        if (answered)
            return;
        answered = true;
        // A reply the frame limit refuses goes out as nothing: the client sees the call cut.
        writeFrame(fd, reply, frameLimit);
    }
};

void Server::Responder::answer(std::span<const std::uint8_t> reply) const
{
    call_->send(reply);
}

const Peer& Server::Responder::peer() const
{
    return call_->peer;
}

namespace {

// `peer` is who made the connection, taken as soon as it was accepted, before a byte of it is
// read.
void serve(int fd, const std::optional<Peer>& peer, const Server::Handler& handler, const ServerRules& rules,
           const Hooks& hooks)
{
    const auto deadline = std::chrono::steady_clock::now() + rules.frameDeadline;
    auto call = std::make_shared<Server::Responder::Call>(fd, rules.frameLimit, hooks.closing);
    if (!peer || peer->uid != ::geteuid()) {
        if (hooks.heard)
            hooks.heard();
        return;
    }
    call->peer = *peer;
    const FrameRules frame{rules.frameLimit, deadline, peer->pid};
    auto read = readFrame(fd, frame);
    if (!read.payload && read.failure == ReadFailure::tooLarge && !rules.oversize.empty() &&
        letsIn(fd, *peer, rules)) {
        call->send(bytesOf(rules.oversize));
        skipFrame(fd, read.announced, frame);
    }
    if (hooks.heard)
        hooks.heard();
    if (!read.payload)
        return;
    if (!letsIn(fd, *peer, rules)) {
        if (!rules.refusal.empty())
            call->send(bytesOf(rules.refusal));
        return;
    }
    try {
        handler(std::move(*read.payload), Server::Responder(std::move(call)));
    } catch (...) {
        // Nothing escapes a service thread; a call its handler gave up on is cut unanswered.
    }
}

// Called under the service's claim, once nothing answers on the socket.
void removeStaleSocket(const std::filesystem::path& socket)
{
    struct stat info{};
    if (::lstat(socket.c_str(), &info) != 0)
        return;
    if (!S_ISSOCK(info.st_mode) || ::unlink(socket.c_str()) != 0)
        throw std::runtime_error("Another file is in the way of the service's socket.");
}

int listenAt(const std::filesystem::path& socket)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socket.native().empty() || socket.native().size() >= sizeof address.sun_path)
        throw std::runtime_error("The service's socket path is too long.");
    std::memcpy(address.sun_path, socket.c_str(), socket.native().size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("The service's socket could not be made.");
    // Accepted connections inherit it: every byte a caller writes names its writer.
    const int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(socket.c_str(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        throw std::runtime_error("The service could not listen on its socket.");
    }
    return fd;
}

} // namespace

// One thread accepts; each connection it lets in gets a thread of its own. Past the connection
// limit a new connection is closed at once, so a flood of callers that never finish their
// request costs neither memory nor threads, and each of them is dropped at its deadline.
struct Server::State : std::enable_shared_from_this<State> {
    std::filesystem::path socket;
    std::unique_ptr<SocketClaim> claim;
    Handler handler;
    ServerRules rules;
    int listener = -1;
    std::thread acceptor;

    std::mutex lock;
    std::condition_variable ended;
    std::set<int> reading;
    std::size_t open = 0;
    int workers = 0;
    bool stopped = false;

    void acceptAll()
    {
        for (;;) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            const int error = errno;
            std::unique_lock guard(lock);
            if (stopped) {
                if (fd >= 0)
                    ::close(fd);
                return;
            }
            if (fd < 0) {
                guard.unlock();
                // Out of descriptors or memory: the waiting connection stays queued; try again shortly.
                if (error != EINTR && error != ECONNABORTED)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            if (open >= rules.connectionLimit) {
                ::close(fd);
                continue;
            }
            ++open;
            ++workers;
            reading.insert(fd);
            guard.unlock();
            // Here rather than on the connection's own thread: as close to the connection as
            // the server can be.
            start(fd, peerOf(fd));
        }
    }

    void start(int fd, std::optional<Peer> peer)
    {
        try {
            std::thread([self = shared_from_this(), fd, peer = std::move(peer)] { self->work(fd, peer); }).detach();
        } catch (const std::system_error&) {
            std::lock_guard guard(lock);
            reading.erase(fd);
            --open;
            --workers;
            ::close(fd);
            ended.notify_all();
        }
    }

    void work(int fd, const std::optional<Peer>& peer)
    {
        std::weak_ptr<State> weak = weak_from_this();
        Hooks hooks{[this, fd] {
                        std::lock_guard guard(lock);
                        reading.erase(fd);
                    },
                    [weak, fd] {
                        // A Responder kept by the service may close its connection after the
                        // server is gone.
                        if (auto self = weak.lock()) {
                            std::lock_guard guard(self->lock);
                            self->reading.erase(fd);
                            --self->open;
                        }
                    }};
        serve(fd, peer, handler, rules, hooks);
        std::lock_guard guard(lock);
        --workers;
        ended.notify_all();
    }
};

Server::Server(std::filesystem::path socket, Handler handler, ServerRules rules)
    : state_(std::make_shared<State>())
{
    if (!isPrivateDirectory(socket.parent_path()))
        throw std::runtime_error("The service's folder is open to other users.");
    state_->claim = std::make_unique<SocketClaim>(socket);
    removeStaleSocket(socket);
    state_->socket = std::move(socket);
    state_->handler = std::move(handler);
    state_->rules = std::move(rules);
    state_->listener = listenAt(state_->socket);
    state_->acceptor = std::thread([state = state_.get()] { state->acceptAll(); });
}

Server::~Server()
{
    stop();
}

void Server::stop()
{
    {
        std::lock_guard guard(state_->lock);
        if (state_->stopped)
            return;
        state_->stopped = true;
        ::shutdown(state_->listener, SHUT_RDWR);
        for (int fd : state_->reading)
            ::shutdown(fd, SHUT_RDWR);
    }
    if (state_->acceptor.joinable())
        state_->acceptor.join();
    std::unique_lock guard(state_->lock);
    state_->ended.wait(guard, [this] { return state_->workers == 0; });
    ::close(state_->listener);
    ::unlink(state_->socket.c_str());
    state_->claim.reset();
}

void Server::serveConnection(int fd, const Handler& handler, const ServerRules& rules)
{
    serve(fd, peerOf(fd), handler, rules, {});
}

} // namespace tarvel::Ipc
