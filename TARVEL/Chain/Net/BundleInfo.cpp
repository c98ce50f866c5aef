/*
 * Finds the running program's folder and reads string values from its "Info.json". mainBundle
 * follows the /proc/self/exe link; bundleInfoString reads the file through readSmallFile, parses
 * it as JSON and looks up one key. bundleVersion falls back to "0". Any failure along the way
 * yields no value rather than an error.
 */
#include "TARVEL/Chain/Net/BundleInfo.hpp"

#include "TARVEL/Chain/Net/JSONReaders.hpp"

#include <fstream>
#include <iterator>
#include <optional>

namespace tarvel {
namespace {

// The information file is a few lines; anything far larger is not one.
constexpr std::uintmax_t maxInfoFileSize = 1 << 20;

std::optional<std::string> readSmallFile(const std::filesystem::path& path)
{
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    // A failed size query or a file over 1 MiB (1 << 20 bytes) is refused before any byte is read.
    if (error || size > maxInfoFileSize)
        return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return std::nullopt;
    return text;
}

} // namespace

std::filesystem::path mainBundle()
{
    std::error_code error;
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

std::optional<std::string> bundleInfoString(const std::filesystem::path& bundle, std::string_view key)
{
    // An empty path, as mainBundle returns when the link cannot be read, gives no value rather
    // than reading a relative "Info.json" from the working directory.
    if (bundle.empty())
        return std::nullopt;
    auto text = readSmallFile(bundle / "Info.json");
    if (!text)
        return std::nullopt;
    auto info = JSONValue::parse(*text);
    if (!info)
        return std::nullopt;
    const JSONValue* value = info->find(key);
    if (!value || !value->string())
        return std::nullopt;
    return *value->string();
}

std::string bundleVersion(const std::filesystem::path& bundle)
{
    return bundleInfoString(bundle, "CFBundleShortVersionString").value_or("0");
}

} // namespace tarvel
