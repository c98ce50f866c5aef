/*
 * Builds a bundle's manifest by walking its folder, and turns a manifest into JSON text and back.
 * BundleManifest::of walks the folder once and records each folder's permission bits and each
 * plain file's SHA-256 and bits. It refuses the whole bundle on any other kind of entry, checks
 * the top-level signature folder without listing what it holds, then sorts both lists by path.
 * text and fromText carry the same three members, so a manifest read back from its own text can be
 * compared with one freshly walked from the folder, which is how verification finds changes.
 */
#include "Platform/CodeSign/BundleManifest.hpp"

#include "Platform/CodeSign/FileDigest.hpp"
#include "Platform/FileDescriptor.hpp"
#include "TarvelKit/Encoding/JSONCoding.hpp"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace tarvel {
namespace {

namespace fs = std::filesystem;

// Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits, so a folder
// mode of 040755 is recorded as 0755.
std::uint32_t permissionBits(const struct stat& info)
{
    return static_cast<std::uint32_t>(info.st_mode & 07777);
}

// A plain file's entry, hashed as it is read: a file past the size limit has none.
std::optional<BundleManifest::File> fileEntry(const std::string& relative, const fs::path& path)
{
    struct stat info {};
    // Nothing but a plain file is opened: a pipe or a device could block or answer anything.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // O_NOFOLLOW refuses a link swapped in after the lstat, and O_NONBLOCK keeps the open from
    // waiting if a FIFO was swapped in.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    // Checked again on the open descriptor, since the path could have been replaced between the
    // lstat and the open; the size and mode recorded then come from what is actually hashed.
    if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > FileDigest::sizeLimit)
        return std::nullopt;
    auto digest = FileDigest::sha256(file.get());
    if (!digest)
        return std::nullopt;
    return BundleManifest::File{relative, std::move(*digest), permissionBits(info)};
}

// The signature folder may hold the signature files and nothing else: whatever else lay there
// would travel with the bundle unsigned.
bool holdsOnlySignatureFiles(const fs::path& folder)
{
    // Only bare file names are compared, since each entry is looked at inside the signature folder
    // itself.
    static const fs::path allowed[] = {BundleLayout::manifestFile.filename(), BundleLayout::signatureFile.filename(),
                                       BundleLayout::notarizationFile.filename()};
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::path& path = entries->path();
        struct stat info {};
        // An unknown name, or a known name that is a link, folder or other non-plain file, fails
        // the whole folder.
        if (std::find(std::begin(allowed), std::end(allowed), path.filename()) == std::end(allowed)
            || ::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return false;
    }
    // An empty folder passes, while a read error part-way fails it rather than passing on a
    // partial listing.
    return !error;
}

template <class Entry>
void sortByPath(std::vector<Entry>& entries)
{
    // Byte-wise string order, so the lists, and with them text(), come out the same whatever order
    // the directory walk gave.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
}

} // namespace

std::optional<BundleManifest> BundleManifest::of(const fs::path& bundle, std::string identifier)
{
    BundleManifest manifest{std::move(identifier), {}, {}};
    struct stat root {};
    // stat, not lstat: a bundle path that is itself a link to a folder is followed, while links
    // inside it are not.
    if (::stat(bundle.c_str(), &root) != 0 || !S_ISDIR(root.st_mode))
        return std::nullopt;
    // The bundle folder is listed as "." so a change to its own mode shows up in the manifest.
    manifest.folders.push_back({".", permissionBits(root)});
    std::error_code error;
    fs::recursive_directory_iterator entries(bundle, error);
    for (; !error && entries != fs::recursive_directory_iterator(); entries.increment(error)) {
        const fs::path& path = entries->path();
        const std::string relative = path.lexically_relative(bundle).generic_string();
        struct stat info {};
        // An entry that vanished mid-walk fails the whole manifest rather than being skipped.
        if (::lstat(path.c_str(), &info) != 0)
            return std::nullopt;
        if (S_ISDIR(info.st_mode)) {
            manifest.folders.push_back({relative, permissionBits(info)});
            // Only the top-level Signature folder is treated this way; a folder of that name
            // deeper down is listed and walked like any other.
            if (entries.depth() == 0 && path.filename() == BundleLayout::signatureFolder) {
                // Its contents are never listed, since the signature files are written after the
                // manifest is taken.
                entries.disable_recursion_pending();
                if (!holdsOnlySignatureFiles(path))
                    return std::nullopt;
            }
            continue;
        }
        // Anything that is not a folder lands here, so a link, a device or an oversized file makes
        // fileEntry fail and the bundle gets no manifest.
        auto file = fileEntry(relative, path);
        if (!file)
            return std::nullopt;
        manifest.files.push_back(std::move(*file));
    }
    if (error)
        return std::nullopt;
    sortByPath(manifest.files);
    sortByPath(manifest.folders);
    return manifest;
}

const BundleManifest::File* BundleManifest::file(std::string_view path) const
{
    // Linear search by exact path string, so "bin/tool" matches while "./bin/tool" does not.
    const auto found = std::find_if(files.begin(), files.end(), [&](const File& f) { return f.path == path; });
    return found == files.end() ? nullptr : &*found;
}

std::string BundleManifest::text() const
{
    nlohmann::json list = nlohmann::json::array();
    for (const auto& file : files)
        list.push_back({{"path", file.path}, {"sha256", Bytes::hex(file.sha256)}, {"mode", file.mode}});
    nlohmann::json folderList = nlohmann::json::array();
    for (const auto& folder : folders)
        folderList.push_back({{"path", folder.path}, {"mode", folder.mode}});
    // Dumped with no indent, so the text is one line; nlohmann::json keeps object keys sorted by
    // default, which fixes the member order too.
    return nlohmann::json{{"identifier", identifier}, {"files", std::move(list)}, {"folders", std::move(folderList)}}
        .dump();
}

BundleManifest BundleManifest::fromText(std::string_view text)
{
    // Parsing with exceptions off marks bad input as discarded instead of throwing, so the one
    // DecodingError below covers it.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded())
        throw DecodingError("The manifest is not JSON.");
    BundleManifest manifest{JSONCoding::requiredString(json, "identifier"), {}, {}};
    const auto& list = JSONCoding::member(json, "files");
    const auto& folderList = JSONCoding::member(json, "folders");
    if (!list.is_array() || !folderList.is_array())
        throw DecodingError("files or folders is not a list.");
    for (const auto& entry : list) {
        auto digest = Bytes::fromHex(JSONCoding::requiredString(entry, "sha256"));
        // A SHA-256 digest is 32 bytes, that is 64 hex characters; any other length is refused.
        if (!digest || digest->size() != 32)
            throw DecodingError("sha256 is not a digest.");
        manifest.files.push_back(
            {JSONCoding::requiredString(entry, "path"), std::move(*digest), JSONCoding::requiredUInt32(entry, "mode")});
    }
    for (const auto& entry : folderList)
        manifest.folders.push_back(
            {JSONCoding::requiredString(entry, "path"), JSONCoding::requiredUInt32(entry, "mode")});
    return manifest;
}

} // namespace tarvel
