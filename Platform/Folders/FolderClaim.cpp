/*
 * Claims a folder for one process by locking a lock file opened relative to the folder's
 * descriptor, then checks that the locked file is still the one the path names. take may be called
 * again and again: it keeps a claim that is still in place and retakes one whose file was removed
 * or replaced. removeLeftovers acts only while the claim is held, and only through that same
 * folder descriptor.
 */
#include "Platform/Folders/FolderClaim.hpp"

#include "Platform/Folders/FolderAccess.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tarvel {
namespace {

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

FolderClaim::FolderClaim(std::filesystem::path folder, std::string lockName)
    : folder_(std::move(folder)), lockName_(std::move(lockName))
{
    // An empty path names no folder, so "." stands in for the current one.
    if (folder_.empty())
        folder_ = ".";
}

FolderClaim::Outcome FolderClaim::unavailable(int problem)
{
    problem_ = problem;
    return Outcome::unavailable;
}

bool FolderClaim::stillAtPath() const
{
    struct stat locked {};
    struct stat named {};
    if (::fstat(lock_.get(), &locked) != 0)
        return true;
    if (::fstatat(AT_FDCWD, (folder_ / lockName_).c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        return errno != ENOENT && errno != ENOTDIR;
    return sameFile(locked, named);
}

FolderClaim::Outcome FolderClaim::take()
{
    if (lock_) {
        if (stillAtPath())
            return Outcome::held;
        lock_ = FileDescriptor();
        folderFd_ = FileDescriptor();
    }
    FileDescriptor folder(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        return unavailable(errno);
    // O_NOFOLLOW refuses a symlink at the lock name, and the S_ISREG check below refuses anything
    // else that isn't a plain file.
    FileDescriptor lock(::openat(folder.get(), lockName_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock)
        return unavailable(errno);
    struct stat info {};
    if (::fstat(lock.get(), &info) != 0)
        return unavailable(errno);
    if (!S_ISREG(info.st_mode))
        return unavailable(EINVAL);
    if (!lockExclusively(lock.get(), LockWait::no))
        return errno == EWOULDBLOCK ? Outcome::heldElsewhere : unavailable(errno);
    folderFd_ = std::move(folder);
    lock_ = std::move(lock);
    // Removed or replaced between opening and locking: what is locked is no longer the lock, and
    // the next take tries again.
    if (!stillAtPath()) {
        lock_ = FileDescriptor();
        folderFd_ = FileDescriptor();
        return unavailable(ESTALE);
    }
    problem_ = 0;
    return Outcome::taken;
}

void FolderClaim::removeLeftovers(const std::function<bool(std::string_view)>& isLeftover) const
{
    if (!lock_)
        return;
    const auto names = namesIn(folderFd_.get());
    if (!names)
        return;
    for (const auto& name : *names) {
        struct stat info {};
        if (!isLeftover(name))
            continue;
        if (::fstatat(folderFd_.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)
            && info.st_uid == ::geteuid())
            ::unlinkat(folderFd_.get(), name.c_str(), 0);
    }
}

} // namespace tarvel
