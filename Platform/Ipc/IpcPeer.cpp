#include "Platform/Ipc/IpcPeer.hpp"

#include "Platform/FileDescriptor.hpp"
#include "TarvelKit/Encoding/ASCII.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace tarvel::Ipc {
namespace {

namespace fs = std::filesystem;

// "/proc/<pid>" or "/proc/<pid>/<entry>", made without taking memory: they are read on every call.
struct ProcPath {
    std::array<char, 64> text{};

    explicit ProcPath(pid_t pid, const char* entry = nullptr)
    {
        if (entry == nullptr)
            std::snprintf(text.data(), text.size(), "/proc/%d", static_cast<int>(pid));
        else
            std::snprintf(text.data(), text.size(), "/proc/%d/%s", static_cast<int>(pid), entry);
    }
    const char* c_str() const { return text.data(); }
};

// A process's entry in /proc: what is read through it is that process's, and nothing is once it
// has ended, even when its id has passed to another.
FileDescriptor entryOf(pid_t pid)
{
    return FileDescriptor(::open(ProcPath(pid).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// The start of a file of a process's entry, up to `Size` bytes, in one read: the kernel makes
// such a file at once, and what is read here is near its start. None when it can't be read.
template <std::size_t Size>
std::optional<std::string_view> procText(int entry, const char* name, std::array<char, Size>& room)
{
    const FileDescriptor file(::openat(entry, name, O_RDONLY | O_CLOEXEC));
    if (!file)
        return std::nullopt;
    ssize_t size;
    do
        size = ::read(file.get(), room.data(), room.size());
    while (size < 0 && errno == EINTR);
    if (size <= 0)
        return std::nullopt;
    return std::string_view(room.data(), static_cast<std::size_t>(size));
}

// The field at `index`, counted from 0, of a line whose fields are separated by runs of blanks.
std::optional<std::string_view> fieldAt(std::string_view line, int index)
{
    constexpr std::string_view blanks = " \t";
    for (int field = 0;; ++field) {
        const auto start = line.find_first_not_of(blanks);
        if (start == std::string_view::npos)
            return std::nullopt;
        line.remove_prefix(start);
        const auto end = std::min(line.find_first_of(blanks), line.size());
        if (field == index)
            return line.substr(0, end);
        line.remove_prefix(end);
    }
}

// The number in field `index` (as fieldAt counts) of the line that starts at `from`.
std::optional<std::uint64_t> numberAt(std::string_view text, std::size_t from, int index)
{
    const auto line = text.substr(from, text.find('\n', from) - from);
    const auto field = fieldAt(line, index);
    return field ? ASCII::decimalUInt64(*field) : std::nullopt;
}

std::optional<std::uint64_t> startTime(int entry)
{
    std::array<char, 1024> room;
    const auto line = procText(entry, "stat", room);
    // The command name in parentheses may hold spaces and parentheses itself: count fields from
    // the last ")". The start time is the 22nd field, the 20th after the name.
    const auto nameEnd = line ? line->rfind(')') : std::string_view::npos;
    if (nameEnd == std::string_view::npos)
        return std::nullopt;
    return numberAt(*line, nameEnd + 1, 19);
}

std::optional<uid_t> effectiveUser(int entry)
{
    std::array<char, 1024> room;
    const auto text = procText(entry, "status", room);
    // "Uid:" then the real, effective, saved and file-system users.
    const auto start = text ? text->find("\nUid:") : std::string_view::npos;
    if (start == std::string_view::npos)
        return std::nullopt;
    const auto value = numberAt(*text, start + 5, 1);
    if (!value || *value > std::numeric_limits<uid_t>::max())
        return std::nullopt;
    return static_cast<uid_t>(*value);
}

// The program a process runs: its "exe" link, read relative to `folder` (its entry, or any
// folder for an absolute path).
fs::path programAt(int folder, const char* exe = "exe")
{
    std::array<char, PATH_MAX> target;
    const ssize_t size = ::readlinkat(folder, exe, target.data(), target.size());
    if (size <= 0 || static_cast<std::size_t>(size) == target.size())
        return {};
    return fs::path(std::string_view(target.data(), static_cast<std::size_t>(size)));
}

// What the name in the entry leads to (the program, a namespace); nothing when it can't be read.
FileID fileAt(int entry, const char* name)
{
    struct stat info{};
    if (::fstatat(entry, name, &info, 0) != 0)
        return {};
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Every namespace is a file of the kernel's one namespace file system, and its link's text names
// the file ("user:[4026531837]"): read, it tells what a look-up of the file would, at a fraction
// of the cost (the kernel makes the file anew for each look-up).
FileID namespaceAt(int entry, const char* link)
{
    static const auto device = [] {
        struct stat info{};
        return ::stat("/proc/self/ns/user", &info) == 0 ? static_cast<std::uint64_t>(info.st_dev) : 0;
    }();
    std::array<char, 64> target;
    const ssize_t size = ::readlinkat(entry, link, target.data(), target.size());
    if (device == 0 || size <= 0 || static_cast<std::size_t>(size) == target.size())
        return {};
    // "ns/user" names a "user:[...]".
    const std::string_view kind = std::string_view(link).substr(3);
    std::string_view text(target.data(), static_cast<std::size_t>(size));
    if (!text.starts_with(kind) || !text.substr(kind.size()).starts_with(":[") || !text.ends_with(']'))
        return {};
    const auto inode = ASCII::decimalUInt64(text.substr(kind.size() + 2, text.size() - kind.size() - 3));
    return inode ? FileID{device, *inode} : FileID{};
}

// A process's pid namespace is the one it started in, for as long as it runs: once known, it is
// not read again. Its user and mount namespaces may change (unshare, setns).
std::array<FileID, 3> namespacesAt(int entry, std::optional<FileID> pidNamespace = std::nullopt)
{
    const bool known = pidNamespace && *pidNamespace != FileID{};
    return {namespaceAt(entry, "ns/user"), known ? *pidNamespace : namespaceAt(entry, "ns/pid"),
            namespaceAt(entry, "ns/mnt")};
}

std::optional<ucred> credentialsOf(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials ||
        credentials.pid <= 0)
        return std::nullopt;
    return credentials;
}

// The rest of the identity of the process behind the entry, which runs `program` now.
Peer runningAt(int entry, pid_t pid, uid_t user, std::uint64_t started, fs::path program,
               std::optional<FileID> pidNamespace = std::nullopt)
{
    return Peer{pid, user, std::move(program), started, fileAt(entry, "exe"), namespacesAt(entry, pidNamespace)};
}

// The process behind the entry as it runs now, under `user` (its effective user when none is
// given). None once it has ended.
std::optional<Peer> identityAt(int entry, pid_t pid, std::optional<uid_t> user)
{
    const auto started = startTime(entry);
    if (!user)
        user = effectiveUser(entry);
    if (!started || !user)
        return std::nullopt;
    return runningAt(entry, pid, *user, *started, programAt(entry));
}

// Processes that called lately, each held by its entry, with its start time and pid namespace
// read through it. While a read through an entry answers, the process behind it still runs and
// so still holds its id: a connection made under that id is that process's, whose start time and
// pid namespace are already known.
class RecentCallers {
public:
    struct Known {
        pid_t pid = 0;
        std::shared_ptr<const FileDescriptor> entry;
        std::uint64_t started = 0;
        FileID pidNamespace;
    };

    std::optional<Known> find(pid_t pid)
    {
        std::lock_guard guard(lock_);
        const auto known = std::find_if(recent_.begin(), recent_.end(), [pid](const Known& k) { return k.pid == pid; });
        return known == recent_.end() ? std::nullopt : std::optional<Known>(*known);
    }

    // In place of what was known under its id, or else of the one known longest.
    void remember(Known known)
    {
        std::lock_guard guard(lock_);
        auto slot = std::find_if(recent_.begin(), recent_.end(), [&](const Known& k) { return k.pid == known.pid; });
        if (slot == recent_.end())
            slot = recent_.begin() + static_cast<std::ptrdiff_t>(next_++ % recent_.size());
        *slot = std::move(known);
    }

private:
    std::mutex lock_;
    std::array<Known, 8> recent_{};
    std::size_t next_ = 0;
};

} // namespace

std::optional<Peer> processNamed(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    const auto entry = entryOf(pid);
    return entry ? identityAt(entry.get(), pid, std::nullopt) : std::nullopt;
}

std::optional<Peer> peerOf(int fd)
{
    auto process = PeerProcess::of(fd);
    return process ? std::optional<Peer>(process->identity()) : std::nullopt;
}

std::optional<Peer> serviceOf(int fd)
{
    const auto credentials = credentialsOf(fd);
    if (!credentials)
        return std::nullopt;
    // By its path, without holding the entry: a client makes this check on every call.
    return Peer{credentials->pid, credentials->uid, programAt(AT_FDCWD, ProcPath(credentials->pid, "exe").c_str()), 0};
}

bool isNeighbour(const Peer& peer)
{
    // A process's namespaces stay what they are while it runs; its user may change.
    static const std::array<FileID, 3> own = [] {
        const FileDescriptor self(::open("/proc/self", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        return self ? namespacesAt(self.get()) : std::array<FileID, 3>{};
    }();
    const bool known = std::none_of(own.begin(), own.end(), [](const FileID& id) { return id == FileID{}; });
    return known && peer.uid == ::geteuid() && peer.namespaces == own;
}

std::optional<PeerProcess> PeerProcess::of(int fd)
{
    const auto credentials = credentialsOf(fd);
    if (!credentials)
        return std::nullopt;
    // The user the connection was made under, not whatever the process became since.
    const pid_t pid = credentials->pid;
    static RecentCallers recent;
    if (const auto known = recent.find(pid)) {
        const int entry = known->entry->get();
        // Read first: it answers only while the process runs (and runs a program).
        auto program = programAt(entry);
        if (!program.empty())
            return PeerProcess(known->entry, runningAt(entry, pid, credentials->uid, known->started, std::move(program),
                                                       known->pidNamespace));
    }
    auto entry = std::make_shared<const FileDescriptor>(entryOf(pid));
    if (!*entry)
        return std::nullopt;
    auto identity = identityAt(entry->get(), pid, credentials->uid);
    if (!identity)
        return std::nullopt;
    recent.remember({pid, entry, identity->started, identity->namespaces[1]});
    return PeerProcess(std::move(entry), std::move(*identity));
}

bool PeerProcess::unchanged() const
{
    // The program first: once the process has ended nothing is read through its entry. The
    // entry's owner is the process's effective user (it is readable, so dumpable).
    if (identity_.programFile == FileID{} || fileAt(entry_->get(), "exe") != identity_.programFile)
        return false;
    struct stat info{};
    return ::fstat(entry_->get(), &info) == 0 && info.st_uid == identity_.uid;
}

} // namespace tarvel::Ipc
