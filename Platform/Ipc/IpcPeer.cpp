#include "Platform/Ipc/IpcPeer.hpp"

#include "Platform/FileDescriptor.hpp"
#include "TarvelKit/Encoding/ASCII.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

namespace tarvel::Ipc {
namespace {

namespace fs = std::filesystem;

// "/proc/<pid>/<entry>", made without taking memory: these are read on every call.
struct ProcPath {
    std::array<char, 64> text{};

    ProcPath(pid_t pid, const char* entry)
    {
        std::snprintf(text.data(), text.size(), "/proc/%d/%s", static_cast<int>(pid), entry);
    }
    const char* c_str() const { return text.data(); }
};

// The start of a file of /proc, up to `Size` bytes, in one read: the kernel makes such a file at
// once, and what is read here is near its start. None when it can't be read.
template <std::size_t Size>
std::optional<std::string_view> procText(pid_t pid, const char* entry, std::array<char, Size>& room)
{
    const FileDescriptor file(::open(ProcPath(pid, entry).c_str(), O_RDONLY | O_CLOEXEC));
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

std::optional<std::uint64_t> startTime(pid_t pid)
{
    std::array<char, 1024> room;
    const auto line = procText(pid, "stat", room);
    // The command name in parentheses may hold spaces and parentheses itself: count fields from
    // the last ")". The start time is the 22nd field, the 20th after the name.
    const auto nameEnd = line ? line->rfind(')') : std::string_view::npos;
    if (nameEnd == std::string_view::npos)
        return std::nullopt;
    return numberAt(*line, nameEnd + 1, 19);
}

std::optional<uid_t> effectiveUser(pid_t pid)
{
    std::array<char, 1024> room;
    const auto text = procText(pid, "status", room);
    // "Uid:" then the real, effective, saved and file-system users.
    const auto start = text ? text->find("\nUid:") : std::string_view::npos;
    if (start == std::string_view::npos)
        return std::nullopt;
    const auto value = numberAt(*text, start + 5, 1);
    if (!value || *value > std::numeric_limits<uid_t>::max())
        return std::nullopt;
    return static_cast<uid_t>(*value);
}

fs::path programOf(pid_t pid)
{
    std::array<char, PATH_MAX> target;
    const ssize_t size = ::readlink(ProcPath(pid, "exe").c_str(), target.data(), target.size());
    if (size <= 0 || static_cast<std::size_t>(size) == target.size())
        return {};
    return fs::path(std::string_view(target.data(), static_cast<std::size_t>(size)));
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


// The process `pid` as it runs now, under `user` (its effective user when none is given). None
// once it has ended or its id has passed to another process meanwhile.
std::optional<Peer> named(pid_t pid, std::optional<uid_t> user)
{
    const auto started = startTime(pid);
    if (!user)
        user = effectiveUser(pid);
    if (!started || !user)
        return std::nullopt;
    Peer peer{pid, *user, programOf(pid), *started};
    // Read again: had the id passed to another process meanwhile, its start time would differ.
    if (startTime(pid) != started)
        return std::nullopt;
    return peer;
}

} // namespace

std::optional<Peer> processNamed(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    return named(pid, std::nullopt);
}

std::optional<Peer> peerOf(int fd)
{
    const auto credentials = credentialsOf(fd);
    if (!credentials)
        return std::nullopt;
    // The user the connection was made under, not whatever the process became since.
    return named(credentials->pid, credentials->uid);
}

std::optional<Peer> serviceOf(int fd)
{
    const auto credentials = credentialsOf(fd);
    if (!credentials)
        return std::nullopt;
    return Peer{credentials->pid, credentials->uid, programOf(credentials->pid), 0};
}

bool isUnchanged(const Peer& peer)
{
    // The start time last: had the id passed to another process since the program and the user
    // were read, its start time would differ.
    return peer.pid > 0 && programOf(peer.pid) == peer.program && effectiveUser(peer.pid) == peer.uid &&
           startTime(peer.pid) == peer.started;
}

} // namespace tarvel::Ipc
