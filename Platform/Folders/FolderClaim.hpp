#pragma once

#include "Platform/FileDescriptor.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tarvel {

// One process's claim on a folder: an exclusive lock (flock) on a lock file inside it, opened
// through the folder itself. Every path that reaches the folder (a symlink, a bind mount, a
// name spelled otherwise) meets the same lock file and so the same lock, and the lock ends with
// its holder however that ends. The lock file is never removed: removing it while another
// process waits on it would let a third take a second lock.
class FolderClaim {
public:
    enum class Outcome {
        taken,         // held from now on
        held,          // held already, and still the lock file at the path
        heldElsewhere, // another holder has it
        unavailable,   // no folder, or no lock to be had there (see problem())
    };

    // Takes nothing yet.
    FolderClaim(std::filesystem::path folder, std::string lockName);

    // Takes the claim when it isn't held, or when the folder or its lock file at the path are no
    // longer the ones locked (removed or replaced meanwhile). Never waits.
    Outcome take();
    bool held() const noexcept { return static_cast<bool>(lock_); }
    // Why the last take was unavailable: an errno value (ENOENT: no folder).
    int problem() const noexcept { return problem_; }

    // While held: removes the folder's entries whose names `isLeftover` picks that are regular
    // files of this user. Through the folder's descriptor, never following a link, never outside
    // the folder; an entry that can't be removed is left.
    void removeLeftovers(const std::function<bool(std::string_view)>& isLeftover) const;

private:
    // The lock held is the lock file that the path names now; true too when that can't be told.
    bool stillAtPath() const;
    Outcome unavailable(int problem);

    std::filesystem::path folder_;
    std::string lockName_;
    FileDescriptor folderFd_;
    FileDescriptor lock_;
    int problem_ = 0;
};

} // namespace tarvel
