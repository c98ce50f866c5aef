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

// A plain file's entry, hashed as it is read: a file past the size limit has none.
std::optional<BundleManifest::File> fileEntry(const fs::path& bundle, const fs::path& path)
{
    struct stat info {};
    // Nothing but a plain file is opened: a pipe or a device could block or answer anything.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > FileDigest::sizeLimit)
        return std::nullopt;
    auto digest = FileDigest::sha256(file.get());
    if (!digest)
        return std::nullopt;
    return BundleManifest::File{path.lexically_relative(bundle).generic_string(), std::move(*digest),
                                static_cast<std::uint32_t>(info.st_mode & 07777)};
}

} // namespace

std::optional<BundleManifest> BundleManifest::of(const fs::path& bundle, std::string identifier)
{
    BundleManifest manifest{std::move(identifier), {}};
    std::error_code error;
    fs::recursive_directory_iterator entries(bundle, error);
    for (; !error && entries != fs::recursive_directory_iterator(); entries.increment(error)) {
        const auto& entry = *entries;
        const auto status = entry.symlink_status(error);
        if (error)
            return std::nullopt;
        if (fs::is_directory(status)) {
            if (entries.depth() == 0 && entry.path().filename() == BundleLayout::signatureFolder)
                entries.disable_recursion_pending();
            continue;
        }
        auto file = fileEntry(bundle, entry.path());
        if (!file)
            return std::nullopt;
        manifest.files.push_back(std::move(*file));
    }
    if (error)
        return std::nullopt;
    std::sort(manifest.files.begin(), manifest.files.end(),
              [](const File& a, const File& b) { return a.path < b.path; });
    return manifest;
}

const BundleManifest::File* BundleManifest::file(std::string_view path) const
{
    const auto found = std::find_if(files.begin(), files.end(), [&](const File& f) { return f.path == path; });
    return found == files.end() ? nullptr : &*found;
}

std::string BundleManifest::text() const
{
    nlohmann::json list = nlohmann::json::array();
    for (const auto& file : files)
        list.push_back({{"path", file.path}, {"sha256", Bytes::hex(file.sha256)}, {"mode", file.mode}});
    return nlohmann::json{{"identifier", identifier}, {"files", std::move(list)}}.dump();
}

BundleManifest BundleManifest::fromText(std::string_view text)
{
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded())
        throw DecodingError("The manifest is not JSON.");
    BundleManifest manifest{JSONCoding::requiredString(json, "identifier"), {}};
    const auto& list = JSONCoding::member(json, "files");
    if (!list.is_array())
        throw DecodingError("files is not a list.");
    for (const auto& entry : list) {
        auto digest = Bytes::fromHex(JSONCoding::requiredString(entry, "sha256"));
        if (!digest || digest->size() != 32)
            throw DecodingError("sha256 is not a digest.");
        manifest.files.push_back(
            {JSONCoding::requiredString(entry, "path"), std::move(*digest), JSONCoding::requiredUInt32(entry, "mode")});
    }
    return manifest;
}

} // namespace tarvel
