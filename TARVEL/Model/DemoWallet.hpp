#pragma once

#include <string_view>

// The public test wallet: a wallet anyone may restore, used for screenshots and demonstrations.
// It never holds anything of value; the panel marks it so that nobody mistakes it for their own.
namespace tarvel::DemoWallet {

// A valid 12-word English phrase, published on purpose.
inline constexpr std::string_view phrase =
    "legal winner thank year wave sausage worth useful legal winner thank yellow";
// The phrase's EVM address (also its own-chain account), lower case.
inline constexpr std::string_view evmAddress = "0x58a57ed9d8d624cbd12e2c467d34787555bb1b25";

} // namespace tarvel::DemoWallet
