/*
 * Moves an item into a freedesktop Trash folder. It makes sure "files" and "info" exist and writes
 * an info record holding the percent-encoded origin path and the local deletion time. A name is
 * claimed by creating that record exclusively, and the item is then renamed in. If the rename
 * fails, the claimed record is unlinked again, so a failed move leaves no info file behind.
 */
#include "Updater/Trash.hpp"

#include "Platform/Folders/UserFolders.hpp"
#include "TarvelKit/Encoding/ASCII.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace tarvel::Trash {
namespace {

namespace fs = std::filesystem;

// The plain name is tried first, then "name 2" up to "name 1000"; past that the move gives up.
constexpr int maxNameTries = 1000;

// The info file's Path: the item's absolute path with every byte but unreserved ones and "/"
// percent-encoded, as the Trash's readers expect.
std::string escapedPath(const fs::path& path)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : path.string()) {
        if (ASCII::isAlphanumeric(static_cast<char>(c)) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            // Each other byte becomes "%" and two upper-case hex digits, so a space (0x20) becomes
            // "%20".
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 0x0F]);
        }
    }
    return out;
}

std::string localTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    // This is local time with no zone, as DeletionDate takes it; the 19 characters fit easily in
    // 32 bytes.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

bool writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t count = ::write(fd, text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        // A zero-byte write counts as failure, so the loop can't spin forever.
        if (count <= 0)
            return false;
        done += static_cast<std::size_t>(count);
    }
    return true;
}

// Claims a free name by creating its info file exclusively; the name to use, or none. A name
// whose info file is gone but whose item is still there is not free either.
std::optional<std::string> claimName(const fs::path& trash, const std::string& name, const std::string& contents)
{
    for (int attempt = 1; attempt <= maxNameTries; ++attempt) {
        const std::string candidate = attempt == 1 ? name : name + " " + std::to_string(attempt);
        const fs::path file = trash / "info" / (candidate + ".trashinfo");
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return std::nullopt;
        }
        std::error_code error;
        // The symlink status is used, so a dangling link at the name still counts as taken; an
        // error while looking counts as free.
        if (fs::exists(fs::symlink_status(trash / "files" / candidate, error))) {
            ::close(fd);
            ::unlink(file.c_str());
            continue;
        }
        const bool written = writeAll(fd, contents);
        ::close(fd);
        if (!written) {
            ::unlink(file.c_str());
            return std::nullopt;
        }
        return candidate;
    }
    return std::nullopt;
}

} // namespace

fs::path homeTrash()
{
    try {
        return UserFolders::data() / "Trash";
    } catch (const std::runtime_error&) {
        // An empty path makes moveToTrash refuse.
        return {};
    }
}

bool moveToTrash(const fs::path& item, const fs::path& origin, const fs::path& trash)
{
    const std::string name = origin.filename().string();
    if (trash.empty() || name.empty())
        return false;
    std::error_code error;
    const fs::path files = trash / "files";
    const fs::path info = trash / "info";
    // Errors here are ignored; a missing "info" folder makes claimName's open fail instead.
    fs::create_directories(files, error);
    fs::create_directories(info, error);
    fs::permissions(trash, fs::perms::owner_all, error);
    const std::string contents =
        "[Trash Info]\nPath=" + escapedPath(fs::absolute(origin)) + "\nDeletionDate=" + localTimeNow() + "\n";
    const auto claimed = claimName(trash, name, contents);
    if (!claimed)
        return false;
    // rename works only within one file system, so a Trash on another one fails here.
    if (::rename(item.c_str(), (files / *claimed).c_str()) != 0) {
        ::unlink((info / (*claimed + ".trashinfo")).c_str());
        return false;
    }
    return true;
}

} // namespace tarvel::Trash
