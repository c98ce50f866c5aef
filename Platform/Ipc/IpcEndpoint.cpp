/*
 * Finds the service's socket in the user's runtime folder and decides whether a connected peer is
 * the expected program.
 */
#include "Platform/Ipc/IpcEndpoint.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace tarvel::Ipc {

bool isPrivateDirectory(const std::filesystem::path& folder)
{
    struct stat info{};
    if (::lstat(folder.c_str(), &info) != 0)
        return false;
    // lstat doesn't follow a symlink, so a link fails S_ISDIR; mode 0700 passes the 077 mask,
    // while 0750 doesn't.
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

std::optional<Endpoint> Endpoint::forService(std::string_view service, std::filesystem::path program)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A slash in the name would place the socket somewhere other than directly in the runtime
    // folder.
    if (runtime == nullptr || service.empty() || service.find('/') != std::string_view::npos)
        return std::nullopt;
    std::filesystem::path folder(runtime);
    if (!folder.is_absolute() || !isPrivateDirectory(folder))
        return std::nullopt;
    return Endpoint{folder / service, std::move(program)};
}

bool Endpoint::accepts(const Peer& peer) const
{
    if (peer.uid != ::geteuid())
        return false;
    // The program as named: nothing to resolve (a call makes this check every time).
    if (peer.program.empty() || peer.program == program)
        return true;
    std::error_code error;
    // weakly_canonical resolves links in the parts of the path that exist; any error rejects the
    // peer.
    auto expected = std::filesystem::weakly_canonical(program, error);
    return !error && !expected.empty() && peer.program == expected;
}

} // namespace tarvel::Ipc
