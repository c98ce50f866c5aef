#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarvel {

enum class LockWait { yes, no };

// Takes an exclusive lock (flock) on an open file or folder, held until its descriptor is closed,
// however the process ends: a lock that can be taken is one nobody alive holds. False when it
// can't be had, errno telling why (EWOULDBLOCK with LockWait::no: another process holds it).
bool lockExclusively(int fd, LockWait wait);

// The names an open folder holds, "." and ".." left out, read from its start through a
// descriptor of their own (the folder's own keeps its place); none when the folder can't be read
// to its end.
std::optional<std::vector<std::string>> namesIn(int folder);

} // namespace tarvel
