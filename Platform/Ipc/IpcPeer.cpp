#include "Platform/Ipc/IpcPeer.hpp"

#include "Platform/FileDescriptor.hpp"
#include "TarvelKit/Encoding/ASCII.hpp"

#include <dirent.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace tarvel::Ipc {
namespace {

namespace fs = std::filesystem;

fs::path procPath(pid_t pid, const char* entry)
{
    return fs::path("/proc") / std::to_string(pid) / entry;
}

std::optional<std::uint64_t> startTime(pid_t pid)
{
    std::ifstream in(procPath(pid, "stat"));
    std::string line;
    if (!std::getline(in, line))
        return std::nullopt;
    // The command name in parentheses may hold spaces and parentheses itself: count fields from
    // the last ")". The start time is the 22nd field, the 20th after the name.
    const auto nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos)
        return std::nullopt;
    std::istringstream fields(line.substr(nameEnd + 1));
    std::string field;
    for (int i = 0; i < 20 && fields >> field; ++i) {
    }
    std::uint64_t ticks = 0;
    if (!(std::istringstream(field) >> ticks))
        return std::nullopt;
    return ticks;
}

std::optional<uid_t> effectiveUser(pid_t pid)
{
    std::ifstream in(procPath(pid, "status"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Uid:", 0) == 0) {
            std::istringstream fields(line.substr(4));
            uid_t real = 0, effective = 0;
            if (fields >> real >> effective)
                return effective;
        }
    }
    return std::nullopt;
}

fs::path programOf(pid_t pid)
{
    std::error_code error;
    auto program = fs::read_symlink(procPath(pid, "exe"), error);
    return error ? fs::path() : program;
}

// The inode of the socket at the far end of a connected Unix socket, asked of the kernel's
// socket diagnostics: the only place that pairs the two ends.
std::optional<ino_t> peerInode(int fd)
{
    struct stat mine {};
    if (::fstat(fd, &mine) != 0 || !S_ISSOCK(mine.st_mode))
        return std::nullopt;
    const FileDescriptor link(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!link)
        return std::nullopt;

    struct {
        nlmsghdr header;
        unix_diag_req request;
    } query{};
    query.header.nlmsg_len = sizeof query;
    query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    query.header.nlmsg_flags = NLM_F_REQUEST;
    query.request.sdiag_family = AF_UNIX;
    query.request.udiag_states = ~0u;
    query.request.udiag_ino = static_cast<std::uint32_t>(mine.st_ino);
    query.request.udiag_show = UDIAG_SHOW_PEER;
    // No cookie: the socket is named by its inode alone.
    query.request.udiag_cookie[0] = ~0u;
    query.request.udiag_cookie[1] = ~0u;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(link.get(), &query, sizeof query, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0)
        return std::nullopt;

    alignas(nlmsghdr) std::array<char, 1024> answer{};
    ssize_t size;
    do
        size = ::recv(link.get(), answer.data(), answer.size(), 0);
    while (size < 0 && errno == EINTR);
    const auto* header = reinterpret_cast<const nlmsghdr*>(answer.data());
    if (size < 0 || !NLMSG_OK(header, static_cast<unsigned>(size)) || header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
        header->nlmsg_len < NLMSG_LENGTH(sizeof(unix_diag_msg)))
        return std::nullopt;
    const auto* message = static_cast<const unix_diag_msg*>(NLMSG_DATA(header));
    if (message->udiag_ino != mine.st_ino)
        return std::nullopt;
    int left = static_cast<int>(header->nlmsg_len - NLMSG_LENGTH(sizeof *message));
    for (auto* attribute = reinterpret_cast<const rtattr*>(message + 1); RTA_OK(attribute, left);
         attribute = RTA_NEXT(attribute, left)) {
        if (attribute->rta_type == UNIX_DIAG_PEER && RTA_PAYLOAD(attribute) >= sizeof(std::uint32_t)) {
            std::uint32_t inode = 0;
            std::memcpy(&inode, RTA_DATA(attribute), sizeof inode);
            return inode;
        }
    }
    return std::nullopt;
}

// True when one of the process's open files is the socket with this inode. A process whose
// open files can't be read (another user's, or one closed to us) counts as not holding it.
bool holds(pid_t pid, std::string_view socketLink)
{
    std::unique_ptr<DIR, int (*)(DIR*)> files(::opendir(procPath(pid, "fd").c_str()), &::closedir);
    if (!files)
        return false;
    std::array<char, 64> target{};
    while (const dirent* entry = ::readdir(files.get())) {
        const ssize_t size = ::readlinkat(::dirfd(files.get()), entry->d_name, target.data(), target.size());
        if (size > 0 && std::string_view(target.data(), static_cast<std::size_t>(size)) == socketLink)
            return true;
    }
    return false;
}

} // namespace

std::optional<Peer> processNamed(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    const auto started = startTime(pid);
    const auto user = effectiveUser(pid);
    if (!started || !user)
        return std::nullopt;
    Peer peer{pid, *user, programOf(pid), *started};
    // Read again: had the id passed to another process meanwhile, its start time would differ.
    if (startTime(pid) != started)
        return std::nullopt;
    return peer;
}

std::optional<Peer> peerOf(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials ||
        credentials.pid <= 0)
        return std::nullopt;
    auto peer = processNamed(credentials.pid);
    if (!peer)
        return std::nullopt;
    // The user the connection was made under, not whatever the process became since.
    peer->uid = credentials.uid;
    return peer;
}

bool isUnchanged(const Peer& peer)
{
    const auto now = processNamed(peer.pid);
    return now && *now == peer;
}

std::optional<std::vector<pid_t>> otherHolders(int fd, pid_t except)
{
    const auto inode = peerInode(fd);
    if (!inode)
        return std::nullopt;
    const std::string socketLink = "socket:[" + std::to_string(*inode) + "]";
    std::vector<pid_t> holders;
    std::unique_ptr<DIR, int (*)(DIR*)> processes(::opendir("/proc"), &::closedir);
    if (!processes)
        return std::nullopt;
    while (const dirent* entry = ::readdir(processes.get())) {
        const auto pid = ASCII::decimalUInt64(entry->d_name);
        if (!pid || *pid == 0 || *pid > static_cast<std::uint64_t>(INT32_MAX))
            continue;
        const auto id = static_cast<pid_t>(*pid);
        if (id != except && holds(id, socketLink))
            holders.push_back(id);
    }
    return holders;
}

} // namespace tarvel::Ipc
