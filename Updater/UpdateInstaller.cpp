#include "Updater/UpdateInstaller.hpp"

#include "Platform/CodeSign/CodeSignStatus.hpp"
#include "TARVEL/Chain/Net/BundleInfo.hpp"
#include "TarvelKit/Encoding/ASCII.hpp"
#include "TarvelKit/Wallet/CodeSigningSettings.hpp"
#include "Updater/ImageArchive.hpp"
#include "Updater/Trash.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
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

void removeQuietly(const fs::path& path)
{
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// An exclusive lock on a folder, held until dropped; waits for another holder to let go.
class FolderLock {
public:
    explicit FolderLock(const fs::path& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (fd_ < 0)
            throw std::system_error(errno, std::generic_category(), "The install folder can't be opened");
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                const int error = errno;
                ::close(fd_);
                throw std::system_error(error, std::generic_category(), "The install folder can't be locked");
            }
        }
    }
    ~FolderLock() { ::close(fd_); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

// A fresh folder only this user can enter (mkdtemp makes it 0700), removed with all it holds
// however the install ends: the image and what was unpacked from it.
class WorkFolder {
public:
    explicit WorkFolder(const fs::path& parent)
    {
        std::string pattern = (parent / "tarvel-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "No working folder");
        path_ = pattern;
    }
    ~WorkFolder() { removeQuietly(path_); }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Removes the staging path when the install ends: a partial or unverified copy after a failure,
// the old app when the Trash would not take it after the swap.
struct StagingCleanUp {
    const fs::path& path;
    ~StagingCleanUp() { removeQuietly(path); }
};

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
    if (!isNewerVersion(*request.version, bundleVersion(app)))
        throw Problem(alreadyInstalled);

    const WorkFolder work(settings_.temporaryFolder);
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

    const fs::path staging = installFolder / stagingName;
    const StagingCleanUp cleanUp{staging};
    removeQuietly(staging);
    std::error_code copyError;
    fs::copy(imageAppPath, staging, fs::copy_options::recursive | fs::copy_options::copy_symlinks, copyError);
    if (copyError)
        throw Problem("Tarvel can't write to " + installFolder.string() + ". Install the update from tarvel/download.");
    verify(staging, *request.version);

    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, app.c_str(), RENAME_EXCHANGE) != 0) {
        const int error = errno;
        throw Problem("Couldn't replace Tarvel (" + std::generic_category().message(error) + ").");
    }
    // The staging path now holds the old app; StagingCleanUp removes it if the Trash won't.
    Trash::moveToTrash(staging, app, settings_.trash);
    removeQuarantine(app);
    return app;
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
