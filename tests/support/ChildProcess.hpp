#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <string>

namespace tarvel::testing {

// What `work` reports, or the text of what it threw.
inline std::string reportOf(const std::function<std::string()>& work)
{
    try {
        return work();
    } catch (const std::exception& problem) {
        return std::string("error: ") + problem.what();
    }
}

// Runs `work` in a forked child, for what must not touch this process (its user, its
// namespaces), and returns what it reports through a pipe. A child that ends any other way than
// by writing its report (a crash, a sanitizer's finding) reports how it ended, which no test
// takes for a pass.
inline std::string inChildProcess(const std::function<std::string()>& work)
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        const std::string seen = reportOf(work);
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
    if (::waitpid(child, &status, 0) != child)
        return "the child was lost";
    if (WIFSIGNALED(status))
        return "the child was ended by signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) != 0)
        return "the child exited with " + std::to_string(WEXITSTATUS(status)) + " after reporting \"" + seen + "\"";
    return seen;
}

} // namespace tarvel::testing
