#pragma once

#include "Platform/FileDescriptor.hpp"
#include "Platform/Folders/FolderAccess.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvel {

// A folder the Updater makes for its own work (an install's work folder, the staging copy
// beside the app): private to this user and marked as the Updater's own by a file in it, so
// that one a killed install left is told apart from any other folder, whatever its name. It is
// held open from the moment it is made or checked, and everything done to it afterwards, its
// removal above all, goes through that descriptor: renaming its path, or putting something else
// at it, can't turn the removal onto another folder.
class MarkedFolder {
public:
    // The file that marks a folder as the Updater's.
    static constexpr const char* mark = ".tarvel-update-work";
    // How many characters mkdtemp adds to a fresh folder's name.
    static constexpr std::size_t uniqueSuffixLength = 6;

    // Makes `name` in `parent`, private, and marks it. Throws std::system_error when it can't:
    // EEXIST when something, marked or not, is there already.
    static MarkedFolder make(const std::filesystem::path& parent, const std::string& name);
    // Makes a folder of a fresh name, `prefix` and characters mkdtemp picks, locks it and
    // only then marks it, so that no sweep ever takes it while it is being made. Throws
    // std::system_error when it can't.
    static MarkedFolder makeLocked(const std::filesystem::path& parent, std::string_view prefix);
    // The folder `name` in `parent` if it is one the Updater made: opened without following a
    // link, a folder of this user's that only this user can enter, holding the mark (a file of
    // this user's, not a link). None for anything else.
    static std::optional<MarkedFolder> find(const std::filesystem::path& parent, const std::string& name);

    // An exclusive lock on the folder, held until it is dropped (lockExclusively).
    bool lock(LockWait wait) const { return lockExclusively(folder_.get(), wait); }

    // Where it was made or found; a rename since then is not followed.
    std::filesystem::path path() const { return parentPath_ / name_; }
    // The open folder, for work relative to it.
    int descriptor() const { return folder_.get(); }

    // Removes all the folder holds, through its descriptor and without following a link, then
    // the emptied folder itself if its path still names it. False when something stayed. Never
    // throws.
    bool remove() const noexcept;

private:
    MarkedFolder(std::filesystem::path parentPath, FileDescriptor parent, std::string name, FileDescriptor folder);

    std::filesystem::path parentPath_;
    FileDescriptor parent_;
    std::string name_;
    FileDescriptor folder_;
};

} // namespace tarvel
