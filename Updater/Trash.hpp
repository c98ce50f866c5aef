#pragma once

#include <filesystem>

namespace tarvel {

// The user's freedesktop Trash: a folder holding "files" (the trashed items) and "info" (one
// ".trashinfo" per item naming where it was and when it was trashed).
namespace Trash {

// "Trash" in the user's data folder ($XDG_DATA_HOME/Trash, or ~/.local/share/Trash); empty when
// there is no home folder.
std::filesystem::path homeTrash();

// Moves the item into the Trash, recorded as having been at `origin` (where the user knew it,
// which may differ from where it is now) and named after it ("Tarvel", or "Tarvel 2"... when
// taken). False when it can't be moved there, for example because the Trash lies on another
// file system; the item then stays where it is.
bool moveToTrash(const std::filesystem::path& item, const std::filesystem::path& origin,
                 const std::filesystem::path& trash);

} // namespace Trash
} // namespace tarvel
