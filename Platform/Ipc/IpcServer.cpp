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

struct Server::Responder::Call {
    int fd;
    Peer peer;
    std::size_t frameLimit;
    std::mutex lock;
    bool answered = false;

    Call(int fd, Peer peer, std::size_t frameLimit) : fd(fd), peer(std::move(peer)), frameLimit(frameLimit) {}
    ~Call() { ::close(fd); }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
};

void Server::Responder::answer(std::span<const std::uint8_t> reply) const
{
    std::lock_guard guard(call_->lock);
    if (call_->answered)
        return;
    call_->answered = true;
    // A reply the frame limit refuses goes out as nothing: the client sees the call cut.
    writeFrame(call_->fd, reply, call_->frameLimit);
}

const Peer& Server::Responder::peer() const
{
    return call_->peer;
}

// Connections are served by a few threads that each accept one, serve it and go back to
// accepting. A thread that takes the last idle place spawns another first, so a caller that is
// slow to send never holds the others up; threads past a few idle ones end. Threads already
// waiting are woken at once on a busy machine, where a new thread may wait its turn for a while.
struct Server::State {
    static constexpr int maxIdle = 4;

    std::filesystem::path socket;
    std::unique_ptr<SocketClaim> claim;
    Handler handler;
    std::size_t frameLimit;
    int listener = -1;

    std::mutex lock;
    std::condition_variable ended;
    std::set<int> reading;
    int threads = 0;
    int idle = 0;
    bool stopped = false;

    // Under `lock`.
    void spawn()
    {
        ++threads;
        std::thread([this] { work(); }).detach();
    }

    // Under `lock`; the thread touches nothing of the state afterwards.
    void end()
    {
        --threads;
        ended.notify_all();
    }

    void work()
    {
        for (;;) {
            {
                std::lock_guard guard(lock);
                if (stopped || idle >= maxIdle)
                    return end();
                ++idle;
            }
            int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            int error = errno;
            {
                std::lock_guard guard(lock);
                --idle;
                if (fd >= 0 && stopped)
                    ::close(fd);
                if (stopped || (fd < 0 && error != EINTR && error != ECONNABORTED))
                    return end();
                if (fd < 0)
                    continue;
                reading.insert(fd);
                if (idle == 0)
                    spawn();
            }
            serve(fd);
        }
    }

    void serve(int fd)
    {
        auto peer = peerOf(fd);
        FrameRead read;
        if (peer && peer->uid == ::geteuid())
            read = readFrame(fd, frameLimit);
        {
            std::lock_guard guard(lock);
            reading.erase(fd);
        }
        if (!read.payload) {
            ::close(fd);
            return;
        }
        auto call = std::make_shared<Responder::Call>(fd, *peer, frameLimit);
        try {
            handler(std::move(*read.payload), Responder(std::move(call)));
        } catch (...) {
            // Nothing escapes a service thread; a call its handler gave up on is cut unanswered.
        }
    }
};

namespace {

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
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(socket.c_str(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        throw std::runtime_error("The service could not listen on its socket.");
    }
    return fd;
}

} // namespace

Server::Server(std::filesystem::path socket, Handler handler, std::size_t frameLimit)
    : state_(std::make_shared<State>())
{
    if (!isPrivateDirectory(socket.parent_path()))
        throw std::runtime_error("The service's folder is open to other users.");
    state_->claim = std::make_unique<SocketClaim>(socket);
    removeStaleSocket(socket);
    state_->socket = std::move(socket);
    state_->handler = std::move(handler);
    state_->frameLimit = frameLimit;
    state_->listener = listenAt(state_->socket);
    std::lock_guard guard(state_->lock);
    state_->spawn();
}

Server::~Server()
{
    stop();
}

void Server::stop()
{
    std::unique_lock guard(state_->lock);
    if (state_->stopped)
        return;
    state_->stopped = true;
    ::shutdown(state_->listener, SHUT_RDWR);
    for (int fd : state_->reading)
        ::shutdown(fd, SHUT_RDWR);
    state_->ended.wait(guard, [this] { return state_->threads == 0; });
    ::close(state_->listener);
    ::unlink(state_->socket.c_str());
    state_->claim.reset();
}

} // namespace tarvel::Ipc
