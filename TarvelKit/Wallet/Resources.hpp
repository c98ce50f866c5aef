#pragma once

#include <optional>
#include <string_view>

namespace tarvel::Resources {

// A resource file that the library carries (TarvelKit/Wallet/Resources/<name>.<extension>), embedded
// at build time; no value when there is no such resource. The bytes live as long as the process.
std::optional<std::string_view> text(std::string_view name, std::string_view extension);

} // namespace tarvel::Resources
