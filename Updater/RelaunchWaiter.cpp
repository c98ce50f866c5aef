#include "Updater/RelaunchWaiter.hpp"

#include "Platform/Process/DetachedProcess.hpp"

#include <cerrno>
#include <ctime>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarvel::RelaunchWaiter {
namespace {

// The waiter's own record of the process it waits for; filled and read in the waiter only, where
// every call must be async-signal-safe.
struct Watch {
    pid_t pid = 0;
    int processFD = -1;
    bool alreadyGone = false;
};

bool processExists(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// A process descriptor cannot be fooled by the id being given to a newcomer; where the kernel
// has none, the waiter looks every 0.2 s instead.
bool watch(void* context)
{
    auto& watch = *static_cast<Watch*>(context);
    watch.processFD = static_cast<int>(::syscall(SYS_pidfd_open, watch.pid, 0));
    watch.alreadyGone = watch.processFD < 0 && errno == ESRCH;
    return true;
}

// Blocks until the watched process has ended.
void waitForEnd(void* context)
{
    const auto& watch = *static_cast<const Watch*>(context);
    if (watch.alreadyGone)
        return;
    if (watch.processFD >= 0) {
        pollfd ended{watch.processFD, POLLIN, 0};
        while (::poll(&ended, 1, -1) < 0 && errno == EINTR) {
        }
        ::close(watch.processFD);
        return;
    }
    const timespec pause{0, 200'000'000};
    while (processExists(watch.pid))
        ::nanosleep(&pause, nullptr);
}

} // namespace

bool start(pid_t pid, const std::filesystem::path& program, const std::vector<std::string>& arguments)
{
    if (pid <= 0)
        return false;
    Watch watched{pid};
    return DetachedProcess::start(program, arguments, {&watch, &waitForEnd, &watched}).has_value();
}

} // namespace tarvel::RelaunchWaiter
