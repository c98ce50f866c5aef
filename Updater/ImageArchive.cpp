#include "Updater/ImageArchive.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <string>

namespace tarvel::ImageArchive {
namespace {

namespace fs = std::filesystem;

struct ReaderDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};
using Reader = std::unique_ptr<archive, ReaderDeleter>;
using Writer = std::unique_ptr<archive, WriterDeleter>;

constexpr std::size_t blockSize = 65536;

// A relative path that stays below the folder: no root, no "..", not empty.
bool staysInside(const fs::path& path)
{
    if (path.empty() || path.has_root_path())
        return false;
    for (const auto& part : path)
        if (part == "..")
            return false;
    return true;
}

// A symbolic link's target resolved from the folder holding the link, without following
// anything on disk: it must not climb above the unpack folder.
bool linkStaysInside(const fs::path& entry, const fs::path& target)
{
    if (target.empty() || target.has_root_path())
        return false;
    const fs::path resolved = (entry.parent_path() / target).lexically_normal();
    return !resolved.empty() && *resolved.begin() != "..";
}

void check(archive_entry* entry)
{
    const char* name = archive_entry_pathname(entry);
    if (name == nullptr || !staysInside(name))
        throw Refused("An entry of the update lies outside its folder.");
    if (const char* hardlink = archive_entry_hardlink(entry); hardlink && !staysInside(hardlink))
        throw Refused("A link in the update leads outside its folder.");
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
    case AE_IFDIR:
        return;
    case AE_IFLNK: {
        const char* target = archive_entry_symlink(entry);
        if (target == nullptr || !linkStaysInside(name, target))
            throw Refused("A link in the update leads outside its folder.");
        return;
    }
    default:
        throw Refused("The update holds something other than files and folders.");
    }
}

// Points the entry's path (and a hard link's target) into the folder.
void place(archive_entry* entry, const fs::path& folder)
{
    archive_entry_set_pathname(entry, (folder / archive_entry_pathname(entry)).c_str());
    if (const char* hardlink = archive_entry_hardlink(entry))
        archive_entry_set_hardlink(entry, (folder / hardlink).c_str());
}

void copyData(archive* in, archive* out)
{
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
        const int status = archive_read_data_block(in, &block, &size, &offset);
        if (status == ARCHIVE_EOF)
            return;
        if (status != ARCHIVE_OK || archive_write_data_block(out, block, size, offset) != ARCHIVE_OK)
            throw Refused("The update can't be unpacked.");
    }
}

} // namespace

void unpack(const fs::path& file, const fs::path& folder)
{
    Reader in(archive_read_new());
    Writer out(archive_write_disk_new());
    if (!in || !out)
        throw std::bad_alloc();
    archive_read_support_format_tar(in.get());
    // The checks above come first; these make the library refuse the same things again, and
    // refuse to write through a link that an earlier entry made.
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_SYMLINKS
                                                  | ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_NO_OVERWRITE);
    if (archive_read_open_filename(in.get(), file.c_str(), blockSize) != ARCHIVE_OK)
        throw Refused("The update can't be unpacked.");
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(in.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK)
            throw Refused("The update can't be unpacked.");
        check(entry);
        place(entry, folder);
        // A warning (a time or owner not restored) leaves the entry written.
        if (archive_write_header(out.get(), entry) < ARCHIVE_WARN)
            throw Refused("The update can't be unpacked.");
        if (archive_entry_size(entry) > 0)
            copyData(in.get(), out.get());
        if (archive_write_finish_entry(out.get()) < ARCHIVE_WARN)
            throw Refused("The update can't be unpacked.");
    }
    if (archive_write_close(out.get()) != ARCHIVE_OK)
        throw Refused("The update can't be unpacked.");
}

} // namespace tarvel::ImageArchive
