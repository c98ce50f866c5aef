#pragma once

#include "TarvelKit/Crypto/SecureBytes.hpp"

namespace tarvel::RIPEMD160 {

// The 20-byte RIPEMD-160 digest. Written here because OpenSSL 3 keeps it in the legacy provider,
// which a default installation does not load.
ByteString hash(ByteView bytes);

} // namespace tarvel::RIPEMD160
