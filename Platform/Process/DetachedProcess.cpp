#include "Platform/Process/DetachedProcess.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarvel::DetachedProcess {
namespace {

// Everything from here to execve runs in a copy of a process that has other threads, so it may
// only make async-signal-safe calls: no allocation, no locks, no exceptions.

// Closes every descriptor from 3 up but `keep`. Descriptors left over on a kernel without
// close_range are still closed at exec, since the programs here open everything close-on-exec.
void closeAllBut(int keep)
{
    if (keep > 3)
        ::syscall(SYS_close_range, 3U, static_cast<unsigned>(keep - 1), 0U);
    ::syscall(SYS_close_range, static_cast<unsigned>(keep + 1), ~0U, 0U);
}

bool standardStreamsToNull()
{
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0)
        return false;
    for (int stream = 0; stream < 3; ++stream)
        if (null != stream && ::dup2(null, stream) < 0)
            return false;
    if (null > 2)
        ::close(null);
    return true;
}

// The signal mask and handlers of whichever thread forked are not the new program's business.
void defaultSignals()
{
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int number = 1; number < NSIG; ++number)
        ::signal(number, SIG_DFL);
}

bool writeAll(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

[[noreturn]] void run(const char* program, char* const* argv, const Steps& steps, int report)
{
    closeAllBut(report);
    defaultSignals();
    if (::chdir("/") != 0 || !standardStreamsToNull())
        ::_exit(127);
    if (steps.prepare != nullptr && !steps.prepare(steps.context))
        ::_exit(127);
    if (::access(program, X_OK) != 0)
        ::_exit(127);
    const pid_t self = ::getpid();
    if (!writeAll(report, &self, sizeof self))
        ::_exit(127);
    ::close(report);
    if (steps.beforeExec != nullptr)
        steps.beforeExec(steps.context);
    ::execve(program, argv, environ);
    ::_exit(127);
}

} // namespace

std::optional<pid_t> start(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           const Steps& steps)
{
    if (program.empty() || arguments.empty())
        return std::nullopt;
    // Built before fork: the new process may not allocate.
    const std::string programText = program.string();
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return std::nullopt;
    const pid_t leader = ::fork();
    if (leader == 0) {
        // The first child leads a new session and leaves at once; its child is then nobody's to
        // wait for here and, leading no session, can never take a controlling terminal.
        ::close(pipe[0]);
        if (::setsid() < 0)
            ::_exit(1);
        const pid_t started = ::fork();
        if (started == 0)
            run(programText.c_str(), argv.data(), steps, pipe[1]);
        ::_exit(started < 0 ? 1 : 0);
    }
    ::close(pipe[1]);
    if (leader < 0) {
        ::close(pipe[0]);
        return std::nullopt;
    }
    int status = 0;
    while (::waitpid(leader, &status, 0) < 0 && errno == EINTR) {
    }
    pid_t started = 0;
    std::size_t got = 0;
    auto* into = reinterpret_cast<char*>(&started);
    while (got < sizeof started) {
        const ssize_t read = ::read(pipe[0], into + got, sizeof started - got);
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            break;
        got += static_cast<std::size_t>(read);
    }
    ::close(pipe[0]);
    if (got != sizeof started || started <= 0)
        return std::nullopt;
    return started;
}

} // namespace tarvel::DetachedProcess
