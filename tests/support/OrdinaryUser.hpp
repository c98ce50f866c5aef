#pragma once

#include "support/ChildProcess.hpp"

#include <grp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>

namespace tarvel::testing {

inline constexpr uid_t nobody = 65534;

// Runs `work` as an ordinary user and returns what it reports. Root reads a file of any mode and
// looks into any process, so a check of modes or of another process proves nothing as root: then
// `work` runs in a child that has become nobody, its temporary folders in /tmp, and its report
// comes back through a pipe. Run by anybody else, `work` runs right here. A child that can't
// become nobody reports "could not become nobody"; an exception's text is the report.
inline std::string asOrdinaryUser(const std::function<std::string()>& work)
{
    if (::geteuid() != 0)
        return reportOf(work);
    return inChildProcess([&work] {
        // A process whose user changed is left not dumpable; one that nobody started is not, so
        // what it starts sees it as it sees any program of its user.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0
            || ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) != 0)
            return std::string("could not become nobody");
        if (::unsetenv("TMPDIR") != 0)
            return std::string();
        return reportOf(work);
    });
}

// As asOrdinaryUser, for a test whose process has other threads at work (a server's): a forked
// child gets only the forking thread, and waits for good on a lock (the allocator's) that another
// thread held at the fork. Here `work` runs on a thread of its own instead, which alone becomes
// nobody; what it starts is nobody's too. Good for file modes: the kernel checks them by the
// thread's user. Not for what other processes see of the caller, which is the whole process:
// that takes asOrdinaryUser. Temporary folders stay where $TMPDIR says.
inline std::string onAThreadAsOrdinaryUser(const std::function<std::string()>& work)
{
    if (::geteuid() != 0)
        return reportOf(work);
    std::string seen;
    std::thread([&] {
        // The system calls themselves: the C library's wrappers change every thread's user.
        if (::syscall(SYS_setgroups, 0, nullptr) != 0 || ::syscall(SYS_setresgid, nobody, nobody, nobody) != 0 ||
            ::syscall(SYS_setresuid, nobody, nobody, nobody) != 0)
            seen = "could not become nobody";
        else
            seen = reportOf(work);
    }).join();
    // A thread that changed user left the process not dumpable.
    ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    return seen;
}

} // namespace tarvel::testing
