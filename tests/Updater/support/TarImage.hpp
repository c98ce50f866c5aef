#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tarvel::testing {

// One entry of a hand-made tar archive: a file (`content`), a folder, a symbolic or hard link
// (`link`), or any other type libarchive knows (a device node, a pipe).
struct TarEntry {
    std::string path;
    unsigned type = 0100000; // AE_IFREG
    std::string content = {};
    std::string link = {};
    bool hardlink = false;
    unsigned mode = 0644;
};

// A tar archive (POSIX pax format) of the entries, in order.
std::string tarOf(const std::vector<TarEntry>& entries);

// The entries of a folder's tree under `prefix`, each folder before what it holds, with the
// permission bits found on disk.
std::vector<TarEntry> entriesOf(const std::filesystem::path& folder, const std::string& prefix);

} // namespace tarvel::testing
