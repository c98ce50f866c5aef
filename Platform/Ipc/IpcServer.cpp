#include "Platform/Ipc/IpcServer.hpp"

#include "Platform/Ipc/IpcChallenge.hpp"
#include "Platform/Ipc/ServiceStart.hpp"
#include "TarvelKit/Crypto/SecureBytes.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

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

using Clock = std::chrono::steady_clock;

// The caller of a new connection as the rules judge it, before a byte of it is read, held by
// its process from then on. None for a caller of another user or of namespaces of its own, whom
// nothing is told, or one the rules turn away, who gets the refusal where a reply would come:
// behind a challenge.
std::optional<PeerProcess> judged(int fd, const ServerRules& rules)
{
    auto caller = PeerProcess::of(fd);
    if (!caller || !isNeighbour(caller->identity()))
        return std::nullopt;
    if (rules.callers && !rules.callers(caller->identity())) {
        if (offerChallenge(fd))
            turnAway(fd, rules.refusal);
        return std::nullopt;
    }
    return caller;
}

// The caller let in still runs the program it ran then, as the same process: with no rules, any
// program of this user would do.
bool stillTheCaller(const PeerProcess& caller, const ServerRules& rules)
{
    return !rules.callers || caller.unchanged();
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

// The caller was let in, and given its place, when its connection was accepted at `accepted`.
// Its challenge goes out only now: a caller that has one holds a place among the connections.
void serve(int fd, const PeerProcess& caller, Clock::time_point accepted, const Server::Handler& handler,
           const ServerRules& rules, const Hooks& hooks)
{
    const auto deadline = accepted + rules.frameDeadline;
    auto call = std::make_shared<Server::Responder::Call>(fd, rules.frameLimit, hooks.closing);
    call->peer = caller.identity();
    const FrameRules frame{rules.frameLimit, deadline, call->peer.pid};
    FrameReader reader(fd, frame);
    FrameRead read;
    const auto challenge = offerChallenge(fd);
    if (challenge && challengeMet(reader, *challenge))
        read = reader.next(rules.frameLimit);
    // The program is looked at again once the request is in: a caller that became another
    // program since its connection was let in is not the caller any more.
    if (!read.payload && read.failure == ReadFailure::tooLarge && !rules.oversize.empty() &&
        stillTheCaller(caller, rules)) {
        call->send(bytesOf(rules.oversize));
        reader.skip(read.announced);
    }
    if (hooks.heard)
        hooks.heard();
    if (!read.payload)
        return;
    if (!stillTheCaller(caller, rules)) {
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

int serviceListener(const std::filesystem::path& socket)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("The service's socket could not be made.");
    // Accepted connections inherit it: every byte a caller writes names its writer.
    const int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 || !listenAt(fd, socket)) {
        const bool tooLong = errno == ENAMETOOLONG;
        ::close(fd);
        throw std::runtime_error(tooLong ? "The service's socket path is too long."
                                         : "The service could not listen on its socket.");
    }
    return fd;
}

} // namespace

// A few threads wait in accept; the one that takes a connection judges its caller, serves it if
// it is let in and goes back to accepting. A thread that takes the last waiting place starts
// another first, before it judges, so neither a slow caller check nor a caller slow to send holds
// the others up; at most a few threads judge at once, and threads past a few waiting ones end. A
// caller turned away costs a thread only the look at its identity, and past the connection limit
// a caller let in is closed at once, so a flood of callers that never finish their request costs
// neither memory nor threads, and each of those let in is dropped at its deadline.
struct Server::State : std::enable_shared_from_this<State> {
    static constexpr int maxWaiting = 8;
    static constexpr int maxJudging = 8;

    std::filesystem::path socket;
    std::unique_ptr<SocketClaim> claim;
    Handler handler;
    ServerRules rules;
    int listener = -1;

    std::mutex lock;
    std::condition_variable ended;
    std::set<int> reading;
    std::size_t open = 0;
    // Every thread is joined, by the next one started or by stop(): a thread is not gone until it
    // has run its thread-local clean-ups (the random generator's among them), which must not
    // race the process's own at exit.
    std::map<std::thread::id, std::thread> running;
    std::vector<std::thread> finished;
    int waiting = 0;
    int judging = 0;
    bool stopped = false;
    bool stopEnded = false;

    // Under `lock`.
    void spawn()
    {
        joinFinished();
        try {
            std::thread thread([this] { work(); });
            const auto id = thread.get_id();
            running.emplace(id, std::move(thread));
        } catch (const std::system_error&) {
            // The threads there are go on accepting once their callers are served.
        }
    }

    // Under `lock`; the threads joined have left it already.
    void joinFinished()
    {
        for (auto& thread : finished)
            thread.join();
        finished.clear();
    }

    // Under `lock`; the thread touches nothing of the state afterwards.
    void end()
    {
        auto self = running.find(std::this_thread::get_id());
        finished.push_back(std::move(self->second));
        running.erase(self);
        ended.notify_all();
    }

    void work()
    {
        for (;;) {
            {
                std::lock_guard guard(lock);
                if (stopped || waiting >= maxWaiting)
                    return end();
                ++waiting;
            }
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            const int error = errno;
            const auto accepted = Clock::now();
            {
                std::unique_lock guard(lock);
                --waiting;
                if (stopped) {
                    if (fd >= 0)
                        ::close(fd);
                    return end();
                }
                if (fd < 0) {
                    guard.unlock();
                    // Out of descriptors or memory: the waiting connection stays queued; try
                    // again shortly.
                    if (error != EINTR && error != ECONNABORTED)
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    continue;
                }
                if (waiting == 0 && judging < maxJudging)
                    spawn();
                ++judging;
            }
            // Right away: as close to the connection as the server can be.
            const auto caller = judged(fd, rules);
            {
                std::lock_guard guard(lock);
                --judging;
                if (stopped) {
                    ::close(fd);
                    return end();
                }
                if (!caller || open >= rules.connectionLimit) {
                    ::close(fd);
                    continue;
                }
                ++open;
                reading.insert(fd);
            }
            serve(fd, *caller, accepted, handler, rules, hooks(fd));
            // The frames of a request may have held a phrase or a password.
            wipeStackBelow();
        }
    }

    Hooks hooks(int fd)
    {
        std::weak_ptr<State> weak = weak_from_this();
        return {[this, fd] {
                    std::lock_guard guard(lock);
                    reading.erase(fd);
                },
                [weak, fd] {
                    // A Responder kept by the service may close its connection after the server
                    // is gone.
                    if (auto self = weak.lock()) {
                        std::lock_guard guard(self->lock);
                        self->reading.erase(fd);
                        --self->open;
                    }
                }};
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
    state_->listener = serviceListener(state_->socket);
    std::lock_guard guard(state_->lock);
    state_->spawn();
    if (state_->running.empty()) {
        ::close(state_->listener);
        ::unlink(state_->socket.c_str());
        throw std::runtime_error("The service could not start its threads.");
    }
}

Server::~Server()
{
    stop();
}

void Server::stop()
{
    std::unique_lock guard(state_->lock);
    // A stop made while another runs returns once that one is over, so the server can go then.
    if (state_->stopped) {
        state_->ended.wait(guard, [this] { return state_->stopEnded; });
        return;
    }
    state_->stopped = true;
    ::shutdown(state_->listener, SHUT_RDWR);
    for (int fd : state_->reading)
        ::shutdown(fd, SHUT_RDWR);
    state_->ended.wait(guard, [this] { return state_->running.empty(); });
    state_->joinFinished();
    ::close(state_->listener);
    ::unlink(state_->socket.c_str());
    state_->claim.reset();
    state_->stopEnded = true;
    state_->ended.notify_all();
}

void Server::serveConnection(int fd, const Handler& handler, const ServerRules& rules)
{
    const auto accepted = Clock::now();
    if (const auto caller = judged(fd, rules))
        serve(fd, *caller, accepted, handler, rules, {});
    else
        ::close(fd);
}

} // namespace tarvel::Ipc
