/*
 * Thin wrappers over flock and readdir for the folder claim: one takes an exclusive lock and
 * retries when a signal interrupts it, and the other lists a folder's names.
 */
#include "Platform/Folders/FolderAccess.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string_view>

namespace tarvel {

bool lockExclusively(int fd, LockWait wait)
{
    const int operation = wait == LockWait::yes ? LOCK_EX : LOCK_EX | LOCK_NB;
    int result = 0;
    while ((result = ::flock(fd, operation)) != 0 && errno == EINTR) {
    }
    return result == 0;
}

std::optional<std::vector<std::string>> namesIn(int folder)
{
    // Reopening "." gives the listing its own descriptor and offset; fdopendir takes this copy
    // over, so closedir closes it.
    const int copy = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0)
        return std::nullopt;
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(copy), &::closedir);
    if (!listing) {
        ::close(copy);
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on error, so errno is cleared first and only a
        // nonzero value afterwards marks an error.
        errno = 0;
        const dirent* entry = ::readdir(listing.get());
        if (entry == nullptr)
            break;
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    if (errno != 0)
        return std::nullopt;
    return names;
}

} // namespace tarvel
