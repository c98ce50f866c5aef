#pragma once

#include "support/ChildProcess.hpp"

#include <grp.h>
#include <sys/prctl.h>
#include <unistd.h>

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
    if (::geteuid() != 0)
        return reportOf(work);
    constexpr uid_t nobody = 65534;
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

} // namespace tarvel::testing
