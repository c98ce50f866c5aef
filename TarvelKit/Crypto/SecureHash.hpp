#pragma once

#include "TarvelKit/Crypto/SecureBytes.hpp"

namespace tarvel::SecureHash {

// SHA-256 for secrets and for digests that are secrets themselves (entropy drawn from a hash,
// phrase checksums): the result is wiped when dropped.
SecureBytes sha256(ByteView bytes);

} // namespace tarvel::SecureHash
