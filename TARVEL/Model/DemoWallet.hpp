#pragma once

#include <string>
#include <string_view>

// The public test wallet: a wallet anyone may restore, used for screenshots and demonstrations.
// It never holds anything of value; the panel marks it so that nobody mistakes it for their own.
//
// Its phrase and password are settings of the build (TARVEL_DEMO_PHRASE, TARVEL_DEMO_PASSWORD in
// TARVEL/Model/CMakeLists.txt); this header is the one place that reads them.
namespace tarvel::DemoWallet {

// A valid 12-word English phrase, published on purpose.
inline constexpr std::string_view phrase = TARVEL_DEMO_PHRASE;
// The password the screenshot mode seals it under, as public as the phrase.
inline constexpr std::string_view password = TARVEL_DEMO_PASSWORD;

// The phrase's EVM address (also its own-chain account), lower case, worked out on first use.
// Empty when the build was given a phrase that is not a valid one, so no wallet is taken for it.
const std::string& evmAddress();

} // namespace tarvel::DemoWallet
