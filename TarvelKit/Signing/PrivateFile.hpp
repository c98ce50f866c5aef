#pragma once

#include "TarvelKit/Encoding/Bytes.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvel::PrivateFile {

enum class Existing { replace, keep };

// Writes bytes to a file only its owner can read or write (mode 0600), whole or not at all:
// the bytes go to a temporary file in the same folder, reach the disk, and only then take the
// path's name, so a reader or a crash never sees half a file. With Existing::keep a file
// already at the path stays and the answer is false. The folder must exist. File-system
// failures throw std::filesystem::filesystem_error.
bool write(const std::filesystem::path& path, ByteView bytes, Existing existing = Existing::replace);

// Whether a folder's entry is a temporary file that a write of `path` makes (and a write cut
// short, a killed process's, leaves behind): a dot, the path's name, a dot and six letters or
// digits.
bool isTemporaryOf(const std::filesystem::path& path, std::string_view entry);

// The file's bytes, read whole; none when nothing is at the path (nor a folder on the way to it).
// A file that is there but can't be read whole (no permission, an I/O error, no descriptor left)
// throws std::filesystem::filesystem_error naming why: it is never taken for a missing one. A
// file of more than `largest` bytes throws "File too large" without being read.
std::optional<std::string> read(const std::filesystem::path& path, std::size_t largest);

// Makes the folder and every missing folder above it, each only its owner can enter (0700) from
// the moment it exists. Folders already there stay as they are. Throws
// std::filesystem::filesystem_error.
void makeFolders(const std::filesystem::path& folder);

} // namespace tarvel::PrivateFile
