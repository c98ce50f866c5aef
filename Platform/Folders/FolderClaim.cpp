#include "Platform/Folders/FolderClaim.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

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
    FileDescriptor lock(::openat(folder.get(), lockName_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock)
        return unavailable(errno);
    struct stat info {};
    if (::fstat(lock.get(), &info) != 0)
        return unavailable(errno);
    if (!S_ISREG(info.st_mode))
        return unavailable(EINVAL);
    int result = 0;
    while ((result = ::flock(lock.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (result != 0)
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
    // The listing reads through a descriptor of its own; the folder's stays for the removals.
    const int listed = ::openat(folderFd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0)
        return;
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::fdopendir(listed), ::closedir);
    if (!folder) {
        ::close(listed);
        return;
    }
    std::vector<std::string> picked;
    while (const dirent* entry = ::readdir(folder.get())) {
        if (isLeftover(entry->d_name))
            picked.emplace_back(entry->d_name);
    }
    for (const auto& name : picked) {
        struct stat info {};
        if (::fstatat(folderFd_.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)
            && info.st_uid == ::geteuid())
            ::unlinkat(folderFd_.get(), name.c_str(), 0);
    }
}

} // namespace tarvel
