#include "Updater/UpdateInstaller.hpp"

#include "Platform/CodeSign/CodeSignStatus.hpp"
#include "Platform/FileDescriptor.hpp"
#include "TARVEL/Chain/Net/BundleInfo.hpp"
#include "TarvelKit/Encoding/ASCII.hpp"
#include "TarvelKit/Wallet/CodeSigningSettings.hpp"
#include "Updater/ImageArchive.hpp"
#include "Updater/MarkedFolder.hpp"
#include "Updater/Trash.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <string_view>
#include <sys/xattr.h>
#include <system_error>
#include <unistd.h>

namespace tarvel {
namespace {

namespace fs = std::filesystem;

const char* const notFromUs = "That update didn't come from tarvel.";
const char* const alreadyInstalled = "This version is already installed.";
const char* const downloadFailed = "The download failed.";
const char* const checksumMismatch = "The download doesn't match the published checksum.";
const char* const notAnApp = "The update isn't a Tarvel app.";
const char* const notSigned = "The update isn't signed and notarized by Tarvel. Nothing was changed.";
const char* const versionMismatch = "The update's version doesn't match.";

// What the downloader sets on what it fetches; the installed app must not carry it.
const char* const quarantineAttribute = "user.xdg.origin.url";

const char* const workFolderPrefix = "tarvel-update-";

// An exclusive lock on the install folder, held until dropped (lockExclusively).
class FolderLock {
public:
    // Waits for another holder to let go; throws when the folder can't be opened or locked.
    explicit FolderLock(const fs::path& folder) : FolderLock(folder, LockWait::yes)
    {
        if (!held())
            throw std::system_error(error_, std::generic_category(), "The install folder can't be locked");
    }
    // A lock that is there unless held() says otherwise; never waits with LockWait::no.
    FolderLock(const fs::path& folder, LockWait wait)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
    {
        if (!fd_ || !lockExclusively(fd_.get(), wait)) {
            error_ = errno;
            fd_ = FileDescriptor();
        }
    }

    bool held() const { return static_cast<bool>(fd_); }

private:
    FileDescriptor fd_;
    int error_ = 0;
};

// Work folders are named "tarvel-update-" and the characters that mkdtemp picks.
bool isWorkFolderName(std::string_view name)
{
    return ASCII::isPrefixThenAlphanumerics(name, workFolderPrefix, MarkedFolder::uniqueSuffixLength);
}

// Removes the folder when the install ends, however it ends: the work folder with the image and
// what was unpacked from it (while still locked, so no sweep takes part in it); the staging
// folder with a partial or unverified copy after a failure, or the old app when the Trash would
// not take it after the swap.
struct RemovedAtEnd {
    const MarkedFolder& folder;
    ~RemovedAtEnd() { folder.remove(); }
};

// Removes the work folders that installs killed before their end left in `parent`: the user's
// own private folders of the work folders' names, marked as the Updater's own, that no living
// install holds.
void removeAbandonedWorkFolders(const fs::path& parent)
{
    std::error_code error;
    for (fs::directory_iterator entries(parent, error), end; !error && entries != end; entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        if (!isWorkFolderName(name))
            continue;
        if (const auto abandoned = MarkedFolder::find(parent, name); abandoned && abandoned->lock(LockWait::no))
            abandoned->remove();
    }
}

// Removes the staging folder a killed install left beside the app; nothing else of that name.
void removeAbandonedStaging(const fs::path& installFolder)
{
    if (const auto staging = MarkedFolder::find(installFolder, UpdateInstaller::stagingName))
        staging->remove();
}

// Copies the app's folder tree. Files keep their modes exactly (the copy sets them whatever the
// umask); folders are given theirs afterwards, since a new folder's mode passes through the
// umask: the copy must match the manifest, which lists both.
void copyApp(const fs::path& from, const fs::path& to, std::error_code& error)
{
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error)
        return;
    const fs::file_status top = fs::symlink_status(from, error);
    if (!error)
        fs::permissions(to, top.permissions(), error);
    if (error)
        return;
    for (fs::recursive_directory_iterator entries(from, error), end; !error && entries != end;
         entries.increment(error)) {
        const auto status = entries->symlink_status(error);
        if (!error && fs::is_directory(status))
            fs::permissions(to / entries->path().lexically_relative(from), status.permissions(), error);
    }
}

void removeQuarantine(const fs::path& app)
{
    ::lremovexattr(app.c_str(), quarantineAttribute);
    std::error_code error;
    for (fs::recursive_directory_iterator entries(app, error), end; !error && entries != end; entries.increment(error))
        ::lremovexattr(entries->path().c_str(), quarantineAttribute);
}

} // namespace

UpdateInstaller::UpdateInstaller(Settings settings, const LinuxCodeSigning& signing)
    : settings_(std::move(settings)), signing_(signing)
{
}

std::string UpdateInstaller::updateRequirement()
{
    return "anchor apple generic and identifier \"" + std::string(BuildSettings::bundleIdentifier)
         + "\" and certificate 1[field.1.2.840.113635.100.6.2.6] exists"
           " and certificate leaf[field.1.2.840.113635.100.6.1.13] exists"
           " and certificate leaf[subject.OU] = \""
         + std::string(BuildSettings::teamIdentifier) + "\" and notarized";
}

fs::path UpdateInstaller::install(const UpdateRequest& request)
{
    // The digest's characters are not examined here: one that isn't hex never matches.
    if (!request.url || !isTrustedUpdateURL(*request.url) || !request.sha256 || request.sha256->size() != 64
        || !request.version)
        throw Problem(notFromUs);
    const fs::path& app = settings_.installedApp;
    const fs::path installFolder = app.parent_path();
    // Held to the end, so a second install reads the version the first one left.
    const FolderLock lock(installFolder);
    removeAbandonedWorkFolders(settings_.temporaryFolder);
    if (!isNewerVersion(*request.version, bundleVersion(app)))
        throw Problem(alreadyInstalled);

    const MarkedFolder work = MarkedFolder::makeLocked(settings_.temporaryFolder, workFolderPrefix);
    const RemovedAtEnd workCleanUp{work};
    const fs::path image = download(request, work.path());
    const fs::path unpacked = work.path() / "image";
    fs::create_directory(unpacked);
    try {
        ImageArchive::unpack(image, unpacked);
    } catch (const ImageArchive::Refused& refused) {
        throw Problem(refused.what());
    }
    const fs::path imageAppPath = unpacked / imageApp;
    verify(imageAppPath, *request.version);

    const Problem cantWrite("Tarvel can't write to " + installFolder.string()
                            + ". Install the update from tarvel/download.");
    removeAbandonedStaging(installFolder);
    // Anything else at the staging path stays where it is, and the update can't go on.
    const auto staging = [&] {
        try {
            return MarkedFolder::make(installFolder, stagingName);
        } catch (const std::system_error&) {
            throw cantWrite;
        }
    }();
    const RemovedAtEnd stagingCleanUp{staging};
    const fs::path copy = staging.path() / imageApp;
    std::error_code copyError;
    copyApp(imageAppPath, copy, copyError);
    if (copyError)
        throw cantWrite;
    verify(copy, *request.version);

    if (::renameat2(staging.descriptor(), imageApp, AT_FDCWD, app.c_str(), RENAME_EXCHANGE) != 0) {
        const int error = errno;
        throw Problem("Couldn't replace Tarvel (" + std::generic_category().message(error) + ").");
    }
    // The copy's path now holds the old app; the staging folder goes with it if the Trash won't
    // take it.
    Trash::moveToTrash(copy, app, settings_.trash);
    removeQuarantine(app);
    return app;
}

void UpdateInstaller::sweepLeftovers() const
{
    removeAbandonedWorkFolders(settings_.temporaryFolder);
    // An install in progress owns the staging folder; otherwise one there is what a killed one
    // left.
    const FolderLock installFolder(settings_.installedApp.parent_path(), LockWait::no);
    if (installFolder.held())
        removeAbandonedStaging(settings_.installedApp.parent_path());
}

fs::path UpdateInstaller::download(const UpdateRequest& request, const fs::path& work) const
{
    const fs::path image = work / "image.tar";
    const auto fetched = ImageDownload::fetch(*request.url, image, settings_.download);
    if (fetched.tooBig)
        throw Problem(checksumMismatch);
    if (fetched.status != 200)
        throw Problem(downloadFailed);
    if (fetched.sha256 != ASCII::lowercased(*request.sha256))
        throw Problem(checksumMismatch);
    return image;
}

void UpdateInstaller::verify(const fs::path& app, const std::string& version) const
{
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(app, error)))
        throw Problem(notAnApp);
    const std::int32_t status = signing_.checkBundle(app, updateRequirement());
    if (status == CodeSignStatus::requirementSyntax)
        throw Problem(notAnApp);
    if (status != CodeSignStatus::success)
        throw Problem(notSigned);
    // bundleVersion answers "0" for an app without a version, which no update may carry.
    const std::string found = bundleVersion(app);
    if (found != version || found == "0")
        throw Problem(versionMismatch);
}

} // namespace tarvel
