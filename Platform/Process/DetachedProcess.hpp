#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarvel::DetachedProcess {

// Steps of the new process of its own, run between fork and exec in a copy of a process that has
// other threads: async-signal-safe calls only (no allocation, no locks, no exceptions). `context`
// is the caller's, copied with the rest of its memory.
struct Steps {
    // Before the start is reported; false ends the new process and the start fails.
    bool (*prepare)(void* context) = nullptr;
    // After the start is reported, before `program` replaces the process (a wait, say).
    void (*beforeExec)(void* context) = nullptr;
    void* context = nullptr;
};

// Starts `program` with `arguments` (argv[0] included) and this process's environment, as argv
// (never through a shell), in a new session and as no child of this process: it outlives the
// caller, is never waited for here and can never take a controlling terminal. It starts in "/"
// with default signal handling, every descriptor but its standard three closed and those three
// on /dev/null.
//
// Returns its process id once it runs, `steps.prepare` passed and `program` is executable;
// none when it could not be started. What `program` does afterwards is its own affair.
std::optional<pid_t> start(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           const Steps& steps = {});

} // namespace tarvel::DetachedProcess
