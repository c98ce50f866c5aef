#pragma once

#include <secp256k1.h>

#include <stdexcept>

namespace tarvel {

// The one libsecp256k1 context of the process. It is made on first use, from any thread, and
// randomised with 32 bytes from the system's random source so that signing and public-key
// computation are blinded against side channels. It lives until the process ends.
namespace Secp256k1Context {

const secp256k1_context* shared();

} // namespace Secp256k1Context

// libsecp256k1 refused the bytes it was given as a private key (zero, or not below the group
// order). The text names no key material.
struct Secp256k1Error : std::runtime_error {
    Secp256k1Error() : std::runtime_error("That key isn't a valid secp256k1 private key.") {}
};

} // namespace tarvel
