#include "Updater/RelaunchWaiter.hpp"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarvel::RelaunchWaiter {
namespace {

// Everything between fork and exec runs in a copy of a process that has other threads, so it
// may only make async-signal-safe calls: no allocation, no locks, no exceptions.

constexpr char readyByte = 'r';

// Closes every descriptor from 3 up except `keepA` and `keepB` (-1 for none), so the waiter and
// the app after it hold none of the service's sockets. Descriptors left over on a kernel without
// close_range are still closed at exec, since the service opens everything close-on-exec.
void closeAllBut(int keepA, int keepB)
{
    int first = 3;
    int keep[2] = {keepA < keepB ? keepA : keepB, keepA < keepB ? keepB : keepA};
    for (int kept : keep) {
        if (kept < first)
            continue;
        if (kept > first)
            ::syscall(SYS_close_range, first, kept - 1, 0);
        first = kept + 1;
    }
    ::syscall(SYS_close_range, first, ~0U, 0);
}

bool processExists(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Blocks until `pid` has ended: through a process descriptor, which cannot be fooled by the id
// being given to a newcomer, or, where the kernel has none, by looking every 0.2 s.
void waitForEnd(pid_t pid, int processFD)
{
    if (processFD >= 0) {
        pollfd watch{processFD, POLLIN, 0};
        while (::poll(&watch, 1, -1) < 0 && errno == EINTR) {
        }
        ::close(processFD);
        return;
    }
    const timespec pause{0, 200'000'000};
    while (processExists(pid))
        ::nanosleep(&pause, nullptr);
}

[[noreturn]] void runWaiter(pid_t pid, const char* program, char* const* argv, int ready)
{
    const int processFD = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    const bool alreadyGone = processFD < 0 && errno == ESRCH;
    closeAllBut(ready, processFD);
    if (::access(program, X_OK) != 0)
        ::_exit(127);
    if (::write(ready, &readyByte, 1) != 1)
        ::_exit(127);
    ::close(ready);
    if (!alreadyGone)
        waitForEnd(pid, processFD);
    ::execve(program, argv, environ);
    ::_exit(127);
}

} // namespace

bool start(pid_t pid, const std::filesystem::path& program, const std::vector<std::string>& arguments)
{
    if (pid <= 0 || program.empty() || arguments.empty())
        return false;
    // Built before fork: the child may not allocate.
    const std::string programText = program.string();
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return false;
    const pid_t leader = ::fork();
    if (leader == 0) {
        // The first child leads a new session and leaves at once; its child, the waiter, is then
        // nobody's to wait for here and can never take a controlling terminal.
        ::close(pipe[0]);
        if (::setsid() < 0)
            ::_exit(1);
        const pid_t waiter = ::fork();
        if (waiter == 0)
            runWaiter(pid, programText.c_str(), argv.data(), pipe[1]);
        ::_exit(waiter < 0 ? 1 : 0);
    }
    ::close(pipe[1]);
    if (leader < 0) {
        ::close(pipe[0]);
        return false;
    }
    int status = 0;
    while (::waitpid(leader, &status, 0) < 0 && errno == EINTR) {
    }
    char answer = 0;
    ssize_t got;
    while ((got = ::read(pipe[0], &answer, 1)) < 0 && errno == EINTR) {
    }
    ::close(pipe[0]);
    return got == 1 && answer == readyByte;
}

} // namespace tarvel::RelaunchWaiter
