/*
 * Builds tar archives in memory for the updater tests with libarchive. tarOf writes each
 * TarEntry's header and then its bytes, and an append callback collects libarchive's output in one
 * string. entriesOf turns a folder tree into such entries, each carrying the permission bits found
 * on disk, so a real tree can be packed the same way.
 */
#include "Updater/support/TarImage.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace tarvel::testing {
namespace {

namespace fs = std::filesystem;

// libarchive's write callback: `target` is the string given to archive_write_open, and returning
// `size` tells libarchive that every byte was taken.
la_ssize_t append(archive*, void* target, const void* bytes, std::size_t size)
{
    static_cast<std::string*>(target)->append(static_cast<const char*>(bytes), size);
    return static_cast<la_ssize_t>(size);
}

// Turns a failed libarchive step into an exception named after that step, e.g. "tar: header".
void require(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("tar: ") + what);
}

} // namespace

std::string tarOf(const std::vector<TarEntry>& entries)
{
    std::string out;
    // The deleter frees the writer on every way out, including a throw from require.
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), archive_write_free);
    require(writer && archive_write_set_format_pax_restricted(writer.get()) == ARCHIVE_OK, "format");
    require(archive_write_open(writer.get(), &out, nullptr, append, nullptr) == ARCHIVE_OK, "open");
    for (const auto& e : entries) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname(entry.get(), e.path.c_str());
        archive_entry_set_filetype(entry.get(), e.type);
        archive_entry_set_perm(entry.get(), e.mode);
        // The hard-link flag wins over the type, so a hard link gets its target even when its type
        // is AE_IFLNK.
        if (e.hardlink)
            archive_entry_set_hardlink(entry.get(), e.link.c_str());
        else if (e.type == AE_IFLNK)
            archive_entry_set_symlink(entry.get(), e.link.c_str());
        if (e.type == AE_IFCHR)
            archive_entry_set_rdev(entry.get(), makedev(1, 3));
        // Only a regular file that is not a hard link declares a size; a hard link carries no
        // data.
        if (e.type == AE_IFREG && !e.hardlink)
            archive_entry_set_size(entry.get(), static_cast<la_int64_t>(e.content.size()));
        require(archive_write_header(writer.get(), entry.get()) == ARCHIVE_OK, "header");
        if (!e.content.empty())
            require(archive_write_data(writer.get(), e.content.data(), e.content.size())
                        == static_cast<la_ssize_t>(e.content.size()),
                    "data");
    }
    require(archive_write_close(writer.get()) == ARCHIVE_OK, "close");
    return out;
}

std::vector<TarEntry> entriesOf(const fs::path& folder, const std::string& prefix)
{
    std::vector<fs::path> paths;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        paths.push_back(item.path());
    std::sort(paths.begin(), paths.end()); // a folder sorts before what it holds
    // The root entry is named `prefix` itself and takes the folder's own mode.
    std::vector<TarEntry> entries{
        {.path = prefix, .type = AE_IFDIR, .mode = static_cast<unsigned>(fs::status(folder).permissions())}};
    for (const auto& path : paths) {
        const auto mode = static_cast<unsigned>(fs::status(path).permissions());
        // For folder /w/app, path /w/app/bin/x and prefix "app", the name is "app/bin/x".
        const std::string name = prefix + "/" + path.lexically_relative(folder).generic_string();
        if (fs::is_directory(path)) {
            entries.push_back({.path = name, .type = AE_IFDIR, .mode = mode});
        } else {
            // fs::status and is_directory follow symbolic links, so a link to a file is packed as
            // a regular file holding its target's bytes.
            std::ifstream in(path, std::ios::binary);
            entries.push_back({.path = name,
                               .content = std::string(std::istreambuf_iterator<char>(in), {}),
                               .mode = mode});
        }
    }
    return entries;
}

} // namespace tarvel::testing
