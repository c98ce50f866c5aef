#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tarvel {

// Fetches an update's image over HTTPS into a file, hashing it as it streams in. Only HTTPS is
// spoken, certificate checks are always on, and a redirect is followed only to another update
// URL of the product's own service.
namespace ImageDownload {

// One byte less than 300 MiB: no published image is larger.
inline constexpr std::uint64_t sizeLimit = 314'572'799;

struct Settings {
    // Bytes past this end the transfer at once.
    std::uint64_t sizeLimit = ImageDownload::sizeLimit;
    // Trusted instead of the system's authorities when set: for tests with their own.
    std::filesystem::path authorityFile = {};
    // "host:port:address" entries that name the address of a host: for tests on loopback.
    std::vector<std::string> resolve = {};
};

struct Result {
    // The final reply's HTTP status.
    long status = 0;
    // The body went past the size limit and was cut off.
    bool tooBig = false;
    // SHA-256 of what was written, 64 lower-case hex digits.
    std::string sha256;
};

// Writes the reply's body to `file` (created, or emptied first). A redirect that is not followed
// is the result, with its status. Throws std::runtime_error for a transport failure (no
// connection, TLS failure, a stalled or broken transfer) or a file that can't be written.
Result fetch(const std::string& url, const std::filesystem::path& file, const Settings& settings);

} // namespace ImageDownload
} // namespace tarvel
