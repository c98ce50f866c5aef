#include "Platform/Ipc/IpcEndpoint.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace tarvel::Ipc {

std::optional<Peer> peerOf(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials ||
        credentials.pid <= 0)
        return std::nullopt;
    Peer peer{credentials.pid, credentials.uid, {}};
    std::error_code error;
    peer.program = std::filesystem::read_symlink("/proc/" + std::to_string(credentials.pid) + "/exe", error);
    return peer;
}

bool isPrivateDirectory(const std::filesystem::path& folder)
{
    struct stat info{};
    if (::lstat(folder.c_str(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

std::optional<Endpoint> Endpoint::forService(std::string_view service, std::filesystem::path program)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || service.empty() || service.find('/') != std::string_view::npos)
        return std::nullopt;
    std::filesystem::path folder(runtime);
    if (!folder.is_absolute() || !isPrivateDirectory(folder))
        return std::nullopt;
    return Endpoint{folder / service, std::move(program)};
}

bool Endpoint::accepts(const Peer& peer) const
{
    if (peer.uid != ::geteuid() || peer.program.empty())
        return false;
    std::error_code error;
    auto expected = std::filesystem::weakly_canonical(program, error);
    return !error && !expected.empty() && peer.program == expected;
}

} // namespace tarvel::Ipc
