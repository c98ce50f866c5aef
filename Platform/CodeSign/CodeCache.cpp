/*
 * Caches bundle verifications and file digests under stat-based identities, so the costly work is
 * redone only when those change. verify fingerprints the bundle's whole tree before and after
 * calling BundleSignature::verify and stores the result only when both fingerprints match. digest
 * does the same for one open file with a single identity. Both maps share one mutex, held only
 * around lookups and stores, never during hashing or verifying.
 */
#include "Platform/CodeSign/CodeCache.hpp"

#include "Platform/CodeSign/CodeSignStatus.hpp"
#include "Platform/CodeSign/FileDigest.hpp"

#include <unistd.h>

namespace tarvel {
namespace {

namespace fs = std::filesystem;

// Few bundles and programs are ever checked; past these counts the cache starts over.
constexpr std::size_t keptBundles = 16;
constexpr std::size_t keptDigests = 64;

} // namespace

CodeCache::FileIdentity CodeCache::identityOf(const struct stat& info)
{
    // Times are kept to the nanosecond, so two writes within the same second still give different
    // change times.
    return {info.st_dev,        info.st_ino,         info.st_size,        info.st_mode,       info.st_uid,
            info.st_mtim.tv_sec, info.st_mtim.tv_nsec, info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
}

std::optional<CodeCache::Fingerprint> CodeCache::fingerprint(const fs::path& bundle)
{
    Fingerprint entries;
    struct stat info {};
    if (::lstat(bundle.c_str(), &info) != 0)
        return std::nullopt;
    // The bundle folder itself is the entry with an empty path, so a change to its own mode or
    // times shows.
    entries.emplace_back("", identityOf(info));
    std::error_code error;
    fs::recursive_directory_iterator walk(bundle, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        // The walk gives up once the list has grown past entryLimit, before any file of the bundle
        // is read or hashed.
        if (entries.size() > entryLimit || ::lstat(walk->path().c_str(), &info) != 0)
            return std::nullopt;
        entries.emplace_back(walk->path().lexically_relative(bundle).generic_string(), identityOf(info));
    }
    if (error)
        return std::nullopt;
    return entries;
}

BundleSignature::Verification CodeCache::verify(const fs::path& bundle, std::string_view anchorPEM)
{
    const auto before = fingerprint(bundle);
    // A bundle that can't be fingerprinted is reported modified without being verified.
    if (!before)
        return {CodeSignStatus::bundleModified, std::nullopt};
    {
        std::lock_guard guard(lock_);
        const auto kept = bundles_.find(bundle);
        // A stored result is returned whatever its status, failures included, as long as the tree
        // is unchanged.
        if (kept != bundles_.end() && kept->second.first == *before)
            return kept->second.second;
    }
    auto verification = BundleSignature::verify(bundle, anchorPEM);
    // Kept only when nothing changed while it ran.
    if (fingerprint(bundle) == before) {
        std::lock_guard guard(lock_);
        if (bundles_.size() >= keptBundles)
            bundles_.clear();
        bundles_[bundle] = {*before, verification};
    }
    return verification;
}

std::optional<ByteString> CodeCache::digest(int fd)
{
    struct stat before {};
    if (::fstat(fd, &before) != 0 || !S_ISREG(before.st_mode))
        return std::nullopt;
    const auto identity = identityOf(before);
    {
        std::lock_guard guard(lock_);
        if (const auto kept = digests_.find(identity); kept != digests_.end())
            return kept->second;
    }
    // The hash covers the file from its start whatever the descriptor's position was; a descriptor
    // that can't seek gets no digest.
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return std::nullopt;
    auto digest = FileDigest::sha256(fd);
    struct stat after {};
    // Stored only when the file's identity is the same after hashing as before, so a digest of a
    // file written during hashing is not kept.
    if (digest && ::fstat(fd, &after) == 0 && identityOf(after) == identity) {
        std::lock_guard guard(lock_);
        if (digests_.size() >= keptDigests)
            digests_.clear();
        digests_[identity] = *digest;
    }
    return digest;
}

} // namespace tarvel
