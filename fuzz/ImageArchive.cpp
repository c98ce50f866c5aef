// The update image's tar reader on any archive: it unpacks or refuses without faults, and
// nothing it writes lands outside the folder it unpacks into (no entry, no link target, nothing
// written through a link or into a hard link to a file outside).
#include "Updater/ImageArchive.hpp"
#include "fuzz/FuzzCheck.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>

using namespace tarvel;
namespace fs = std::filesystem;

namespace {

// A private scratch folder for the whole run. The unpack folder lies a few levels down, with a
// file beside it at every level, so that an entry climbing out of it is seen.
struct Scratch {
    fs::path root;
    fs::path archive;
    fs::path folder;
    std::set<fs::path> known;

    Scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "tarvel-fuzz-archive-XXXXXX").string();
        fuzz::require(::mkdtemp(pattern.data()) != nullptr, "a scratch folder");
        root = pattern;
        archive = root / "image.tar";
        folder = root / "a/b/c/unpacked";
        for (fs::path level = folder.parent_path(); level != root.parent_path(); level = level.parent_path()) {
            fs::create_directories(level);
            std::ofstream(level / "canary") << "canary";
            known.insert(level);
            known.insert(level / "canary");
        }
        known.insert(archive);
        known.insert(folder);
    }
    ~Scratch()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

Scratch& scratch()
{
    static Scratch shared;
    return shared;
}

// A link's target read from the folder holding it, without following anything on disk.
bool pointsInside(const fs::path& link, const fs::path& folder)
{
    const fs::path target = fs::read_symlink(link);
    if (target.is_absolute())
        return false;
    const fs::path resolved = (link.parent_path() / target).lexically_normal();
    const fs::path relative = resolved.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

// Folders may come out of an archive closed even to their owner: opens them again, so that the
// check can look inside and the next run can clear them away.
void openUp(const fs::path& folder)
{
    std::error_code ignored;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (fs::directory_iterator entries(folder, ignored), end; !ignored && entries != end; entries.increment(ignored))
        if (entries->is_directory(ignored) && !entries->is_symlink(ignored))
            openUp(entries->path());
}

void checkOutcome(const Scratch& s)
{
    for (fs::recursive_directory_iterator entries(s.root), end; entries != end; ++entries) {
        const fs::path& path = entries->path();
        const fs::path inUnpack = path.lexically_relative(s.folder);
        if (!inUnpack.empty() && *inUnpack.begin() != "..") {
            const auto status = entries->symlink_status();
            fuzz::require(fs::is_regular_file(status) || fs::is_directory(status) || fs::is_symlink(status),
                          "only files, folders and links are unpacked");
            if (fs::is_symlink(status))
                fuzz::require(pointsInside(path, s.folder), "a link stays inside the folder");
            continue;
        }
        fuzz::require(s.known.count(path) == 1, "nothing lands outside the folder");
        if (path.filename() == "canary") {
            struct stat info {};
            fuzz::require(::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1
                              && info.st_size == 6,
                          "a file outside the folder is left alone");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Scratch& s = scratch();
    std::ofstream(s.archive, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                       static_cast<std::streamsize>(size));
    fs::create_directory(s.folder);
    try {
        ImageArchive::unpack(s.archive, s.folder);
    } catch (const ImageArchive::Refused&) {
    }
    openUp(s.folder);
    checkOutcome(s);
    std::error_code ignored;
    fs::remove_all(s.folder, ignored);
    return 0;
}
