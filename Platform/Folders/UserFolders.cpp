/*
 * Resolves the per-user data folder from the environment, falling back to the user database when
 * the environment gives no home.
 */
#include "Platform/Folders/UserFolders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace tarvel::UserFolders {

std::filesystem::path data()
{
    namespace fs = std::filesystem;
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome && fs::path(dataHome).is_absolute())
        return dataHome;
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        // getpwuid may return null, and then there is no home folder.
        const passwd* entry = ::getpwuid(::getuid());
        home = entry ? entry->pw_dir : nullptr;
    }
    if (home == nullptr)
        throw std::runtime_error("The user's home folder is unknown.");
    // For example, with XDG_DATA_HOME unset and HOME set to /h, the result is /h/.local/share.
    return fs::path(home) / ".local" / "share";
}

} // namespace tarvel::UserFolders
