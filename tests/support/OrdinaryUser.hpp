#pragma once

#include <grp.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <string>

namespace tarvel::testing {

// Runs `work` as an ordinary user and returns what it reports. Root reads a file of any mode and
// looks into any process, so a check of modes or of another process proves nothing as root: then
// `work` runs in a child that has become nobody, its temporary folders in /tmp, and its report
// comes back through a pipe. Run by anybody else, `work` runs right here. A child that can't
// become nobody reports "could not become nobody"; an exception's text is the report.
inline std::string asOrdinaryUser(const std::function<std::string()>& work)
{
    const auto report = [&work] {
        try {
            return work();
        } catch (const std::exception& problem) {
            return std::string("error: ") + problem.what();
        }
    };
    if (::geteuid() != 0)
        return report();
    constexpr uid_t nobody = 65534;
    int pipe[2];
    if (::pipe(pipe) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        std::string seen;
        // A process whose user changed is left not dumpable; one that nobody started is not, so
        // what it starts sees it as it sees any program of its user.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0
            || ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) != 0)
            seen = "could not become nobody";
        else if (::unsetenv("TMPDIR") == 0)
            seen = report();
        const bool written = ::write(pipe[1], seen.data(), seen.size()) == static_cast<ssize_t>(seen.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(pipe[1]);
    std::string seen;
    char buffer[256];
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        seen.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return seen;
}

} // namespace tarvel::testing
