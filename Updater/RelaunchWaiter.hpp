#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tarvel::RelaunchWaiter {

// Starts a waiter in a session of its own, detached from this process, that waits until the
// process `pid` has ended and then runs `program` with `arguments` (argv[0] included) and this
// process's environment, which is the user's desktop session the app was started in. Nothing
// passes through a shell, so a path or argument is never read as a command.
//
// True only once the waiter runs and is watching `pid`, with `program` found executable; false
// when the waiter could not be started. A pid that has already ended starts `program` at once.
bool start(pid_t pid, const std::filesystem::path& program, const std::vector<std::string>& arguments);

} // namespace tarvel::RelaunchWaiter
