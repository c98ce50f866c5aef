#include "TarvelKit/Signing/PrivateFile.hpp"

#include "TarvelKit/Encoding/ASCII.hpp"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvel::PrivateFile {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const char* what, const fs::path& path, int error)
{
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

class Descriptor {
public:
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const noexcept { return fd_; }
    // Closing can report a late write error, so the caller asks for it.
    int close() noexcept
    {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

// The name of a temporary file beside the target: the target's own with a dot before it and a
// dot and mkstemp's six characters after it.
std::string temporaryPrefix(const fs::path& target)
{
    return "." + target.filename().string() + ".";
}
constexpr std::size_t temporarySuffixLength = 6;

// A new temporary file beside the target, removed again unless it is kept.
class TemporaryFile {
public:
    explicit TemporaryFile(const fs::path& target)
    {
        std::string pattern = (target.parent_path() / (temporaryPrefix(target) + "XXXXXX")).string();
        const int fd = ::mkostemp(pattern.data(), O_CLOEXEC); // mode 0600 from the start
        if (fd < 0)
            fail("cannot create a temporary file", target, errno);
        path_ = pattern;
        descriptor_ = std::make_unique<Descriptor>(fd);
    }
    ~TemporaryFile()
    {
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const fs::path& path() const noexcept { return path_; }
    Descriptor& descriptor() noexcept { return *descriptor_; }
    void forget() noexcept { path_.clear(); }

private:
    fs::path path_;
    std::unique_ptr<Descriptor> descriptor_;
};

void writeAll(int fd, ByteView bytes, const fs::path& path)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            fail("cannot write", path, errno);
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

// Makes the folder's new entry itself durable, not only the file's contents.
void syncFolder(const fs::path& folder)
{
    Descriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (descriptor.get() < 0 || ::fsync(descriptor.get()) != 0)
        fail("cannot sync the folder", folder, errno);
}

} // namespace

bool write(const fs::path& path, ByteView bytes, Existing existing)
{
    TemporaryFile temporary(path);
    writeAll(temporary.descriptor().get(), bytes, temporary.path());
    if (::fchmod(temporary.descriptor().get(), S_IRUSR | S_IWUSR) != 0 || ::fsync(temporary.descriptor().get()) != 0
        || temporary.descriptor().close() != 0)
        fail("cannot write", temporary.path(), errno);

    if (existing == Existing::replace) {
        if (::rename(temporary.path().c_str(), path.c_str()) != 0)
            fail("cannot replace", path, errno);
        temporary.forget();
    } else if (::link(temporary.path().c_str(), path.c_str()) != 0) {
        // Linking never replaces: of two writers racing to create the file, one wins whole.
        if (errno == EEXIST)
            return false;
        fail("cannot create", path, errno);
    }
    syncFolder(path.parent_path().empty() ? fs::path(".") : path.parent_path());
    return true;
}

bool isTemporaryOf(const fs::path& path, std::string_view entry)
{
    return ASCII::isPrefixThenAlphanumerics(entry, temporaryPrefix(path), temporarySuffixLength);
}

std::optional<std::string> read(const fs::path& path, std::size_t largest)
{
    // Not blocking: a pipe at the path reads as empty instead of waiting for a writer.
    const Descriptor descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (descriptor.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        fail("cannot read", path, errno);
    }
    // Told by its size before a byte is read; and one that grows meanwhile is cut off all the same.
    struct stat info {};
    if (::fstat(descriptor.get(), &info) != 0)
        fail("cannot read", path, errno);
    if (info.st_size > 0 && static_cast<std::uint64_t>(info.st_size) > largest)
        fail("cannot read", path, EFBIG);
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(descriptor.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fail("cannot read", path, errno);
        if (got == 0)
            return text;
        if (text.size() + static_cast<std::size_t>(got) > largest)
            fail("cannot read", path, EFBIG);
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

void makeFolders(const fs::path& folder)
{
    fs::path made;
    for (const auto& part : folder) {
        made /= part;
        if (::mkdir(made.c_str(), S_IRWXU) != 0 && errno != EEXIST)
            fail("cannot create the folder", made, errno);
    }
}

} // namespace tarvel::PrivateFile
