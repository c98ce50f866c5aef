#pragma once

#include "TarvelKit/Encoding/Bytes.hpp"
#include "TarvelKit/Crypto/SecureBytes.hpp"

#include <stdexcept>

namespace tarvel::HKDF {

// The library failed; the text names no key material.
struct Failure : std::runtime_error {
    Failure() : std::runtime_error("HKDF is not available.") {}
};

// HKDF with HMAC-SHA256: extract with the salt (empty means HashLen zero bytes), expand with the
// info to `length` bytes. Throws Failure.
SecureBytes sha256(ByteView keyMaterial, ByteView salt, ByteView info, std::size_t length);

} // namespace tarvel::HKDF
