#pragma once

#include <filesystem>

namespace tarvel::UserFolders {

// The user's data folder: $XDG_DATA_HOME when it is an absolute path, else ~/.local/share, the
// home folder taken from $HOME or, when that is unset or empty, from the user database. Throws
// std::runtime_error when there is no home folder at all.
std::filesystem::path data();

} // namespace tarvel::UserFolders
