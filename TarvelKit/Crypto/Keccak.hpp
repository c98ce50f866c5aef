#pragma once

#include "TarvelKit/Crypto/SecureBytes.hpp"

#include <cstdint>

namespace tarvel {

// Keccak-256 as Ethereum uses it: the original submission's padding (domain byte 0x01), which
// makes it differ from the standardised SHA3-256 (domain byte 0x06).
namespace Keccak {

ByteString hash256(ByteView bytes);

// The 136-byte-rate sponge with a 32-byte output behind hash256, with the domain byte as a
// parameter. Exposed so tests can check the sponge against SHA3-256, which shares everything
// else; callers want hash256.
ByteString sponge256(ByteView bytes, std::uint8_t domainByte);

} // namespace Keccak
} // namespace tarvel
