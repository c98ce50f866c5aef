#include "Updater/UpdateInstaller.hpp"

#include "Platform/CodeSign/CodeSignStatus.hpp"
#include "TARVEL/Chain/Net/BundleInfo.hpp"
#include "TarvelKit/Encoding/ASCII.hpp"
#include "TarvelKit/Wallet/CodeSigningSettings.hpp"
#include "Updater/ImageArchive.hpp"
#include "Updater/Trash.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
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

// The file an install makes in its work folder as soon as it holds the folder's lock. Only folders
// holding it are ever swept: another folder of the user's with a like name is never touched.
constexpr const char* workFolderMark = ".tarvel-update-work";

// An exclusive lock on a folder (flock on the open folder), held until dropped. The lock ends
// with its holder, however that ends: a lock that can be taken is one nobody alive holds.
class FolderLock {
public:
    enum class Wait { yes, no };

    // Waits for another holder to let go; throws when the folder can't be opened or locked.
    explicit FolderLock(const fs::path& folder) : FolderLock(folder, Wait::yes)
    {
        if (fd_ < 0)
            throw std::system_error(error_, std::generic_category(), "The install folder can't be locked");
    }
    // A lock that is there unless held() says otherwise; never waits with Wait::no.
    FolderLock(const fs::path& folder, Wait wait)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
    {
        if (fd_ < 0) {
            error_ = errno;
            return;
        }
        const int operation = wait == Wait::yes ? LOCK_EX : LOCK_EX | LOCK_NB;
        int result = 0;
        while ((result = ::flock(fd_, operation)) != 0 && errno == EINTR) {
        }
        if (result != 0) {
            error_ = errno;
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FolderLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool held() const { return fd_ >= 0; }
    // Leaves the work folders' mark in the locked folder; false when it can't.
    bool mark() const
    {
        const int fd = ::openat(fd_, workFolderMark, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    }
    // The locked folder holds the mark: a file of this user's, not a link to one.
    bool marked() const
    {
        struct stat info {};
        return fd_ >= 0 && ::fstatat(fd_, workFolderMark, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)
               && info.st_uid == ::geteuid();
    }
    // The locked folder as it is now: still there (linked into its parent), owned and private.
    std::optional<struct stat> status() const
    {
        struct stat info {};
        if (fd_ < 0 || ::fstat(fd_, &info) != 0)
            return std::nullopt;
        return info;
    }

private:
    int fd_;
    int error_ = 0;
};

// Work folders are named "tarvel-update-" and six characters that mkdtemp picks.
constexpr std::string_view workFolderPrefix = "tarvel-update-";
constexpr std::size_t workFolderSuffixLength = 6;

bool isWorkFolderName(std::string_view name)
{
    return name.size() == workFolderPrefix.size() + workFolderSuffixLength && name.starts_with(workFolderPrefix)
           && std::all_of(name.end() - workFolderSuffixLength, name.end(), ASCII::isAlphanumeric);
}

bool isPrivateFolderOfOurs(const struct stat& info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 07777) == S_IRWXU;
}

// A fresh folder only this user can enter (mkdtemp makes it 0700), locked and marked as the
// Updater's own while the install runs, and removed with all it holds however the install ends:
// the image and what was unpacked from it. A killed install leaves it behind unlocked, for the
// next sweep to find by its mark.
class WorkFolder {
public:
    explicit WorkFolder(const fs::path& parent)
    {
        // A folder may be removed in the instant before it is locked (an earlier version's sweep
        // took such folders unmarked); another is made.
        for (int attempt = 0; attempt < 3; ++attempt) {
            std::string pattern = (parent / workFolderPrefix).string() + std::string(workFolderSuffixLength, 'X');
            if (::mkdtemp(pattern.data()) == nullptr)
                throw std::system_error(errno, std::generic_category(), "No working folder");
            lock_.emplace(pattern, FolderLock::Wait::yes);
            if (const auto info = lock_->status(); info && info->st_nlink > 0) {
                if (!lock_->mark()) {
                    const int error = errno;
                    removeQuietly(pattern);
                    throw std::system_error(error, std::generic_category(), "No working folder");
                }
                path_ = pattern;
                return;
            }
            lock_.reset();
        }
        throw std::runtime_error("No working folder");
    }
    // Removed while still locked, so no sweep takes part in it.
    ~WorkFolder() { removeQuietly(path_); }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const fs::path& path() const { return path_; }

private:
    std::optional<FolderLock> lock_;
    fs::path path_;
};

// Removes the work folders that installs killed before their end left in `parent`: the user's
// own private folders of the work folders' names, marked as the Updater's own, that no living
// install holds.
void removeAbandonedWorkFolders(const fs::path& parent)
{
    std::error_code error;
    for (fs::directory_iterator entries(parent, error), end; !error && entries != end; entries.increment(error)) {
        const fs::path folder = entries->path();
        if (!isWorkFolderName(folder.filename().string()))
            continue;
        const FolderLock abandoned(folder, FolderLock::Wait::no);
        const auto info = abandoned.status();
        // Removed by name while locked: in a shared temporary folder (sticky) nobody else can put
        // another folder in its place.
        if (abandoned.held() && info && isPrivateFolderOfOurs(*info) && abandoned.marked())
            removeQuietly(folder);
    }
}

// Removes the staging path when the install ends: a partial or unverified copy after a failure,
// the old app when the Trash would not take it after the swap.
struct StagingCleanUp {
    const fs::path& path;
    ~StagingCleanUp() { removeQuietly(path); }
};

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
    copyApp(imageAppPath, staging, copyError);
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

void UpdateInstaller::sweepLeftovers() const
{
    removeAbandonedWorkFolders(settings_.temporaryFolder);
    // An install in progress owns the staging copy; otherwise it is what a killed one left.
    const FolderLock installFolder(settings_.installedApp.parent_path(), FolderLock::Wait::no);
    if (installFolder.held())
        removeQuietly(settings_.installedApp.parent_path() / stagingName);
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
