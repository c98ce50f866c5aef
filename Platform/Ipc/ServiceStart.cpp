#include "Platform/Ipc/ServiceStart.hpp"

#include "Platform/Process/DetachedProcess.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <thread>

namespace tarvel::Ipc {
namespace {

using Clock = std::chrono::steady_clock;

// How often a waiting client looks again at a lock or a socket.
constexpr std::chrono::milliseconds pollPause{20};

// Lock files live beside the socket, in the user's private runtime folder, and are never removed:
// removing a lock file while another process waits on it would let a third take a second lock.
int openLockFile(const std::filesystem::path& socket, const char* suffix)
{
    const std::string path = socket.string() + suffix;
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// Holds the lock under which one client at a time starts a service.
class StartLock {
public:
    StartLock(const std::filesystem::path& socket, Clock::time_point giveUp) : fd_(openLockFile(socket, ".start"))
    {
        if (fd_ < 0)
            return;
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || Clock::now() >= giveUp) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
            std::this_thread::sleep_for(pollPause);
        }
    }
    ~StartLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    StartLock(const StartLock&) = delete;
    StartLock& operator=(const StartLock&) = delete;

    bool held() const { return fd_ >= 0; }

private:
    int fd_;
};

// A process that has ended is not running even while nobody has reaped it yet (it is no child
// of ours, and whoever took it over may be slow to): its state in /proc/PID/stat, the letter
// after its name, is then Z.
bool stillRuns(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto nameEnd = text.rfind(") ");
    return nameEnd != std::string::npos && nameEnd + 2 < text.size() && text[nameEnd + 2] != 'Z' &&
           text[nameEnd + 2] != 'X';
}

// The address of the socket file `socket`; none, with errno set, when the path doesn't fit.
std::optional<sockaddr_un> addressOf(const std::filesystem::path& socket)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& path = socket.native();
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return std::nullopt;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

} // namespace

bool connectTo(int fd, const std::filesystem::path& socket)
{
    const auto address = addressOf(socket);
    if (!address)
        return false;
    int result;
    do
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

bool listenAt(int fd, const std::filesystem::path& socket)
{
    const auto address = addressOf(socket);
    return address && ::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0
        && ::chmod(socket.c_str(), 0600) == 0 && ::listen(fd, SOMAXCONN) == 0;
}

bool answers(const std::filesystem::path& socket)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool connected = connectTo(fd, socket);
    ::close(fd);
    return connected;
}

bool startService(const std::filesystem::path& socket, const ServiceLaunch& launch)
{
    if (socket.empty() || launch.program.empty())
        return false;
    const auto giveUp = Clock::now() + launch.patience;
    const StartLock lock(socket, giveUp);
    // Another client's start may have ended while this one waited for the lock (or used up all
    // of its patience).
    if (answers(socket))
        return true;
    if (!lock.held())
        return false;
    std::vector<std::string> arguments{launch.program.string()};
    arguments.insert(arguments.end(), launch.arguments.begin(), launch.arguments.end());
    const auto started = DetachedProcess::start(launch.program, arguments);
    if (!started)
        return false;
    while (Clock::now() < giveUp) {
        if (answers(socket))
            return true;
        // A service that ended at start (another copy took the socket, say) is not waited for.
        if (!stillRuns(*started))
            break;
        std::this_thread::sleep_for(pollPause);
    }
    return answers(socket);
}

SocketClaim::SocketClaim(const std::filesystem::path& socket) : fd_(openLockFile(socket, ".lock"))
{
    if (fd_ < 0)
        throw std::runtime_error("The service's lock file could not be made.");
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0 || answers(socket)) {
        ::close(fd_);
        throw std::runtime_error("Another copy of the service is already running.");
    }
}

SocketClaim::~SocketClaim()
{
    ::close(fd_);
}

} // namespace tarvel::Ipc
