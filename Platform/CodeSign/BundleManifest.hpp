#pragma once

#include "TarvelKit/Encoding/Bytes.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarvel {

// What a bundle's signature covers: its signing identifier, every file of the bundle folder with
// its SHA-256 digest and permission bits, and every folder (the bundle folder itself as ".") with
// its permission bits, each list in path order. Only the signature files themselves are left
// out: the "Signature" folder is listed like any other, but what it holds is not, and it may hold
// nothing but those files.
struct BundleManifest {
    struct File {
        // Relative to the bundle folder, "/"-separated.
        std::string path;
        ByteString sha256;
        std::uint32_t mode = 0;
        friend bool operator==(const File&, const File&) = default;
    };
    struct Folder {
        // Relative to the bundle folder, "/"-separated; "." for the bundle folder.
        std::string path;
        std::uint32_t mode = 0;
        friend bool operator==(const Folder&, const Folder&) = default;
    };

    std::string identifier;
    std::vector<File> files;
    std::vector<Folder> folders;

    // The manifest of a folder as it is now. No value when the folder holds anything but plain
    // files and folders (a link could point anywhere and change under a signature), when its
    // "Signature" folder holds anything but the signature files, or when it can't be read.
    static std::optional<BundleManifest> of(const std::filesystem::path& bundle, std::string identifier);

    // The digest listed for a path, when the path is listed.
    const File* file(std::string_view path) const;

    // Bytes the signature covers: the JSON text, so the same manifest always gives the same bytes.
    // The folders are a member of their own, which readers that know only "files" pass over.
    std::string text() const;
    // Throws DecodingError for anything but a manifest, one without its folders included: such a
    // manifest cannot say which folders its bundle holds.
    static BundleManifest fromText(std::string_view text);

    friend bool operator==(const BundleManifest&, const BundleManifest&) = default;
};

namespace BundleLayout {
inline const std::filesystem::path signatureFolder = "Signature";
inline const std::filesystem::path manifestFile = "Signature/manifest.json";
inline const std::filesystem::path signatureFile = "Signature/signature.p7s";
inline const std::filesystem::path notarizationFile = "Signature/notarization.p7s";
} // namespace BundleLayout

} // namespace tarvel
