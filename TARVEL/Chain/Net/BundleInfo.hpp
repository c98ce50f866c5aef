#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvel {

// An app bundle is one folder holding the programs, the services, the resources and the
// information file "Info.json" (a JSON object of the bundle's information keys).

// The folder that holds the running program (empty in the unlikely case it cannot be told).
std::filesystem::path mainBundle();

// The information value under `key` when it is a string; none when the information file, the key
// or a string value is missing. Never fails.
std::optional<std::string> bundleInfoString(const std::filesystem::path& bundle, std::string_view key);

// The bundle's "CFBundleShortVersionString" when it is a string; "0" when the information file,
// the key or a string value is missing. Never fails.
std::string bundleVersion(const std::filesystem::path& bundle);

} // namespace tarvel
