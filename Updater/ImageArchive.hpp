#pragma once

#include <filesystem>
#include <stdexcept>

namespace tarvel {

// An update's image is a tar archive of the app bundle. It comes from the network, so nothing in
// it may reach outside the folder it is unpacked into.
namespace ImageArchive {

// The archive is unreadable, or an entry is one that no app bundle holds: an absolute path, a
// ".." component, a link whose target lies outside the folder, a device node, a pipe or a socket.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Unpacks the archive into `folder`, which must exist and be private to this process. Plain
// files keep their permission bits; owners and extended attributes are not taken from the
// archive. Throws Refused, leaving whatever was unpacked before the refusal.
void unpack(const std::filesystem::path& archive, const std::filesystem::path& folder);

} // namespace ImageArchive
} // namespace tarvel
