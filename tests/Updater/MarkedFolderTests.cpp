/*
 * Checks the rules by which MarkedFolder tells a folder of the Updater's from anything else at a
 * path. find accepts only a real directory with mode owner_all that holds a regular mark file,
 * reached without any link. remove deletes the whole tree without following links inside it, and
 * stays on the folder that was checked even if that folder is renamed away. make creates a folder
 * only where nothing exists yet, with owner-only mode whatever the umask. Each case starts again
 * from the folder a killed install leaves, beside a user's folder whose file must survive.
 */
#include "Updater/MarkedFolder.hpp"

#include "support/FileText.hpp"
#include "support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <system_error>

namespace tarvel {
namespace {

namespace fs = std::filesystem;
using testing::readFile;

// Missing parent folders are created first, and the file is truncated, so writing again leaves
// exactly `text` and nothing from before.
void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A parent folder, a user's folder elsewhere holding a file that must never go, and a folder as a
// killed install leaves it: private, marked, holding a copy of the app with a subfolder.
struct MarkedFolderTest : ::testing::Test {
    // Everything the tests make lives under this one temporary folder.
    testing::TempFolder root{"tarvel-marked"};
    const fs::path parent = root.path() / "parent";
    const fs::path users = root.path() / "users";
    const fs::path left = parent / "left";

    MarkedFolderTest()
    {
        writeFile(users / "notes.txt", "mine");
        // So every test starts with "left" already in the state that find should accept.
        leave(left);
    }

    // The files are written before the mode is set, so the last step leaves the folder at exactly
    // owner_all (0700), the mode find looks for.
    static void leave(const fs::path& folder)
    {
        writeFile(folder / "Tarvel.app/tarvel", "#!/bin/sh\n");
        writeFile(folder / "Tarvel.app/share/emblem.svg", "<svg/>");
        writeFile(folder / MarkedFolder::mark, "");
        fs::permissions(folder, fs::perms::owner_all);
    }

    // Comparing the content fails both when the file is deleted and when it is overwritten.
    bool usersFileIsThere() const { return readFile(users / "notes.txt") == "mine"; }
};

TEST_F(MarkedFolderTest, OnlyAPrivateFolderHoldingTheMarkIsTheUpdaters)
{
    // `plant` spoils the freshly left folder in one way, and `found` is what find must answer for
    // it.
    const struct {
        const char* name;
        std::function<void(const fs::path&)> plant;
        bool found;
    } cases[] = {
        {"as a killed install left it", [](const fs::path&) {}, true},
        {"without the mark", [](const fs::path& f) { fs::remove(f / MarkedFolder::mark); }, false},
        {"its mark a folder",
         [](const fs::path& f) {
             fs::remove(f / MarkedFolder::mark);
             fs::create_directory(f / MarkedFolder::mark);
         },
         false},
        {"its mark a link to a file",
         [this](const fs::path& f) {
             fs::remove(f / MarkedFolder::mark);
             // A link to a regular file still does not count as the mark, so the mark must be
             // checked without following links.
             fs::create_symlink(users / "notes.txt", f / MarkedFolder::mark);
         },
         false},
        {"open to others", [](const fs::path& f) { fs::permissions(f, fs::perms(0755)); }, false},
        {"a link to a marked folder",
         [this](const fs::path& f) {
             // "elsewhere" is a fully valid marked folder, so only the link in front of it can
             // make find refuse.
             leave(root.path() / "elsewhere");
             fs::remove_all(f);
             fs::create_directory_symlink(root.path() / "elsewhere", f);
         },
         false},
        {"a file",
         [](const fs::path& f) {
             fs::remove_all(f);
             writeFile(f, "x");
         },
         false},
        {"nothing", [](const fs::path& f) { fs::remove_all(f); }, false},
    };
    // Each case rebuilds "left" and clears "elsewhere", so what one case planted never carries
    // over into the next.
    for (const auto& c : cases) {
        fs::remove_all(left);
        fs::remove_all(root.path() / "elsewhere");
        leave(left);
        c.plant(left);
        // The case name is printed with any failure, since every case shares this one line.
        EXPECT_EQ(MarkedFolder::find(parent, "left").has_value(), c.found) << c.name;
    }
}

TEST_F(MarkedFolderTest, RemovalTakesTheWholeTreeAndNoLinkIsFollowed)
{
    // These links lead into the user's folder, once as a folder link and once as a file link, so
    // removal must take the links themselves and leave their targets alone.
    fs::create_directory_symlink(users, left / "Tarvel.app/share/linked");
    fs::create_symlink(users / "notes.txt", left / "notes-link");
    const auto found = MarkedFolder::find(parent, "left");
    ASSERT_TRUE(found);

    EXPECT_TRUE(found->remove());

    // symlink_status does not follow links, so a dangling link left at the path would still count
    // as existing and fail this check.
    EXPECT_FALSE(fs::exists(fs::symlink_status(left)));
    EXPECT_TRUE(usersFileIsThere());
}

// Whatever is put at the checked folder's path between the check and the removal (a rename by
// another process, say), the removal stays on the folder that was checked: it is emptied where
// it now is, and what now has its name stays with all it holds.
TEST_F(MarkedFolderTest, ARenameBetweenCheckAndRemovalCantRedirectIt)
{
    // putInPlace runs after the checked folder has moved to "moved", and fills the freed name.
    const struct {
        const char* name;
        std::function<void(const MarkedFolderTest&)> putInPlace;
    } cases[] = {
        {"a user's folder", [](const MarkedFolderTest& t) { fs::rename(t.users, t.left); }},
        {"a link to a user's folder", [](const MarkedFolderTest& t) { fs::create_directory_symlink(t.users, t.left); }},
        // One that a check now would take for the Updater's: still not the folder checked.
        {"another marked folder",
         [](const MarkedFolderTest& t) {
             writeFile(t.users / MarkedFolder::mark, "");
             fs::permissions(t.users, fs::perms::owner_all);
             fs::rename(t.users, t.left);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both folders are built again from nothing, because some cases rename the user's folder
        // away.
        fs::remove_all(parent);
        fs::remove_all(users);
        writeFile(users / "notes.txt", "mine");
        leave(left);
        const auto checked = MarkedFolder::find(parent, "left");
        ASSERT_TRUE(checked);
        // This rename stands for another process moving the folder between the check and the
        // removal.
        fs::rename(left, parent / "moved");
        c.putInPlace(*this);

        // remove answers false because the folder is no longer at its path, yet it still empties
        // the folder where it now is.
        EXPECT_FALSE(checked->remove());

        // For the link case this reads through the link into the user's folder, so it shows that
        // the target's file is still there.
        EXPECT_EQ(readFile(left / "notes.txt"), "mine");
        EXPECT_TRUE(fs::is_empty(parent / "moved"));
    }
}

TEST_F(MarkedFolderTest, AFolderIsMadeOnlyWhereNothingIsAndIsFoundAsTheUpdaters)
{
    // "left" already exists from the fixture, and "link" is a link to the user's folder, so make
    // must fail with EEXIST rather than follow the link and create inside it.
    for (const auto* name : {"left", "link"}) {
        if (std::string(name) == "link")
            fs::create_directory_symlink(users, parent / name);
        try {
            MarkedFolder::make(parent, name);
            ADD_FAILURE() << "made over " << name;
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code().value(), EEXIST) << name;
        }
    }
    // Neither failed make touched the user's file or spoiled the existing marked folder.
    EXPECT_TRUE(usersFileIsThere());
    EXPECT_TRUE(MarkedFolder::find(parent, "left"));

    // With umask 0777 a folder made with default mode bits would get no permissions at all, so
    // getting owner_all shows that make sets its mode itself. The old mask is put back at once, so
    // the rest of the process is unaffected.
    const mode_t previous = ::umask(0777);
    const auto made = MarkedFolder::make(parent, "new");
    ::umask(previous);
    EXPECT_EQ(fs::status(parent / "new").permissions(), fs::perms::owner_all);
    EXPECT_TRUE(MarkedFolder::find(parent, "new"));
    // The handle returned by make can remove the folder it made.
    EXPECT_TRUE(made.remove());
    EXPECT_FALSE(fs::exists(parent / "new"));
}

} // namespace
} // namespace tarvel
