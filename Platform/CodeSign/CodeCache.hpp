#pragma once

#include "Platform/CodeSign/BundleSignature.hpp"
#include "TarvelKit/Encoding/Bytes.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

namespace tarvel {

// The costly part of a code check, kept while the files it was made from stay as they were: a
// bundle's verification until any entry of the bundle folder changes, a program's digest until
// its file does. A file is known by its device, inode, size, mode, owner and its modification
// and change times; a write sets the change time, which no user can set back, except a write
// through a shared mapping to a page already written through it, which sets nothing (the README
// says what that leaves open). Safe on any thread.
class CodeCache {
public:
    // BundleSignature::verify, done again only when the bundle changed since. A folder of more
    // entries than any bundle has is not verified at all.
    BundleSignature::Verification verify(const std::filesystem::path& bundle, std::string_view anchorPEM);
    // The SHA-256 of an open file from its start, hashed again only when the file changed.
    std::optional<ByteString> digest(int fd);

    // More entries than this in one bundle folder and it is refused unread.
    static constexpr std::size_t entryLimit = 4096;

private:
    using FileIdentity = std::tuple<dev_t, ino_t, off_t, mode_t, uid_t, std::int64_t, std::int64_t, std::int64_t,
                                    std::int64_t>;
    using Fingerprint = std::vector<std::pair<std::string, FileIdentity>>;

    static FileIdentity identityOf(const struct stat& info);
    static std::optional<Fingerprint> fingerprint(const std::filesystem::path& bundle);

    std::mutex lock_;
    std::map<std::filesystem::path, std::pair<Fingerprint, BundleSignature::Verification>> bundles_;
    std::map<FileIdentity, ByteString> digests_;
};

} // namespace tarvel
