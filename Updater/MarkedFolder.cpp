#include "Updater/MarkedFolder.hpp"

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tarvel {
namespace {

namespace fs = std::filesystem;

FileDescriptor openFolder(const fs::path& path)
{
    return FileDescriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// The entry `name` of an open folder, when it is a folder: a link there is not followed.
FileDescriptor openFolderAt(int parent, const char* name)
{
    return FileDescriptor(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

std::optional<struct stat> statusOf(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    return info;
}

bool isPrivateFolderOfOurs(const struct stat& info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 07777) == S_IRWXU;
}

// The open folder holds the mark: a file of this user's, not a link to one.
bool isMarked(int folder)
{
    struct stat info {};
    return ::fstatat(folder, MarkedFolder::mark, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)
           && info.st_uid == ::geteuid();
}

bool leaveMark(int folder)
{
    const FileDescriptor file(
        ::openat(folder, MarkedFolder::mark, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    return static_cast<bool>(file);
}

// The entry `name` of the open folder `parent` is the open folder `folder`, not something put
// in its place.
bool stillNames(int parent, const char* name, int folder)
{
    struct stat entry {};
    const auto held = statusOf(folder);
    return held && ::fstatat(parent, name, &entry, AT_SYMLINK_NOFOLLOW) == 0 && entry.st_dev == held->st_dev
           && entry.st_ino == held->st_ino;
}

bool removeEntry(int parent, const std::string& name);

// Removes everything in the open folder but the entry `keep`: files and links by name relative
// to it, folders emptied in the same way through a descriptor of their own first.
bool empty(int folder, std::string_view keep = {})
{
    const auto entries = namesIn(folder);
    if (!entries)
        return false;
    bool emptied = true;
    for (const auto& name : *entries)
        if (name != keep)
            emptied = removeEntry(folder, name) && emptied;
    return emptied;
}

// Removes the emptied folder `folder` from `parent`, as long as `name` still names it.
bool removeEmptied(int parent, const char* name, int folder)
{
    return stillNames(parent, name, folder) && ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

bool removeEntry(int parent, const std::string& name)
{
    struct stat info {};
    if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(info.st_mode))
        return ::unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT;
    // A folder that became a link since is not opened (O_NOFOLLOW), and stays.
    const FileDescriptor folder = openFolderAt(parent, name.c_str());
    if (!folder)
        return errno == ENOENT;
    return empty(folder.get()) && removeEmptied(parent, name.c_str(), folder.get());
}

// Opens the folder `name` just made in `parent` and makes it private (the umask may have taken
// bits off the mode it was made with). None when it is gone, or is no folder of this user's any
// more (errno EEXIST).
FileDescriptor claim(int parent, const std::string& name)
{
    FileDescriptor folder = openFolderAt(parent, name.c_str());
    if (!folder)
        return folder;
    const auto info = statusOf(folder.get());
    if (!info || info->st_uid != ::geteuid()) {
        errno = EEXIST;
        return FileDescriptor();
    }
    if (::fchmod(folder.get(), S_IRWXU) != 0)
        return FileDescriptor();
    return folder;
}

} // namespace

MarkedFolder::MarkedFolder(fs::path parentPath, FileDescriptor parent, std::string name, FileDescriptor folder)
    : parentPath_(std::move(parentPath)), parent_(std::move(parent)), name_(std::move(name)), folder_(std::move(folder))
{
}

MarkedFolder MarkedFolder::make(const fs::path& parentPath, const std::string& name)
{
    FileDescriptor parent = openFolder(parentPath);
    if (!parent || ::mkdirat(parent.get(), name.c_str(), S_IRWXU) != 0)
        throw std::system_error(errno, std::generic_category(), "No folder for the update");
    FileDescriptor folder = claim(parent.get(), name);
    if (!folder)
        throw std::system_error(errno, std::generic_category(), "No folder for the update");
    if (!leaveMark(folder.get())) {
        const int error = errno;
        removeEmptied(parent.get(), name.c_str(), folder.get());
        throw std::system_error(error, std::generic_category(), "No folder for the update");
    }
    return MarkedFolder(parentPath, std::move(parent), name, std::move(folder));
}

MarkedFolder MarkedFolder::makeLocked(const fs::path& parentPath, std::string_view prefix)
{
    FileDescriptor parent = openFolder(parentPath);
    if (!parent)
        throw std::system_error(errno, std::generic_category(), "No working folder");
    // A folder may be removed in the instant before it is locked (an earlier version's sweep took
    // such folders unmarked); another is made.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string pattern = (parentPath / prefix).string() + std::string(uniqueSuffixLength, 'X');
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "No working folder");
        const std::string name = fs::path(pattern).filename().string();
        FileDescriptor folder = claim(parent.get(), name);
        if (!folder || !lockExclusively(folder.get(), LockWait::yes))
            continue;
        if (const auto info = statusOf(folder.get()); !info || info->st_nlink == 0)
            continue;
        if (!leaveMark(folder.get())) {
            const int error = errno;
            removeEmptied(parent.get(), name.c_str(), folder.get());
            throw std::system_error(error, std::generic_category(), "No working folder");
        }
        return MarkedFolder(parentPath, std::move(parent), name, std::move(folder));
    }
    throw std::runtime_error("No working folder");
}

std::optional<MarkedFolder> MarkedFolder::find(const fs::path& parentPath, const std::string& name)
{
    FileDescriptor parent = openFolder(parentPath);
    if (!parent)
        return std::nullopt;
    FileDescriptor folder = openFolderAt(parent.get(), name.c_str());
    if (!folder)
        return std::nullopt;
    const auto info = statusOf(folder.get());
    if (!info || !isPrivateFolderOfOurs(*info) || !isMarked(folder.get()))
        return std::nullopt;
    return MarkedFolder(parentPath, std::move(parent), name, std::move(folder));
}

bool MarkedFolder::remove() const noexcept
{
    try {
        // The mark goes last: a removal cut short leaves a folder the next sweep still knows.
        return empty(folder_.get(), mark) && ::unlinkat(folder_.get(), mark, 0) == 0
               && removeEmptied(parent_.get(), name_.c_str(), folder_.get());
    } catch (...) {
        // Only the list of names can fail to be made (no memory); what stays is left.
        return false;
    }
}

} // namespace tarvel
