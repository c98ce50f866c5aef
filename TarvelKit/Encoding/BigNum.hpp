#pragma once

#include "TarvelKit/Encoding/Bytes.hpp"
#include "TarvelKit/Crypto/SecureBytes.hpp"

#include <cstdint>
#include <vector>

namespace tarvel {

// The modular addition that child-key derivation needs, on big-endian byte strings. The values
// are key material, so limb arrays wipe themselves when dropped.
namespace BigNum {

// Least significant limb first.
using Limbs = std::vector<std::uint32_t, WipingAllocator<std::uint32_t>>;

// ceil(n/4) limbs for n bytes.
Limbs toLimbs(ByteView bigEndian);
// -1, 0 or 1; a limb that one array lacks counts as zero.
int compare(const Limbs& a, const Limbs& b);
// Exactly byteCount bytes: zero where the limbs run out, higher limbs dropped.
SecureBytes toBytes(const Limbs& limbs, std::size_t byteCount);
bool lessThan(ByteView a, ByteView b);

// (a + b) mod n as exactly 32 bytes. a and b are fitted to 32 bytes first. Only one subtraction
// of n is made, so the result is the true remainder only when a < n and b < n; derivation
// checks both against the group order before it adds them.
SecureBytes addMod(ByteView a, ByteView b, ByteView n);

} // namespace BigNum
} // namespace tarvel
