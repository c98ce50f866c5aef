#pragma once

#include "TarvelKit/Wallet/CodeSigningSettings.hpp"

#include <string_view>

// Values fixed when the product is built. Change them here, not at their points of use; the
// code-signing identity comes from the CMake cache (CodeSigningSettings.hpp.in).
namespace tarvel::BuildSettings {

// The product's web domain. Every wallet passkey is registered with it as its relying party,
// so changing it orphans the passkeys made before.
inline constexpr std::string_view productDomain = "tarvel.app";

} // namespace tarvel::BuildSettings
