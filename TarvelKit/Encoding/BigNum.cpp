/*
 * Adds two 32-byte big-endian numbers modulo a third. Byte strings become little-endian arrays of
 * 32-bit limbs, the sum is taken limb by limb with an extra limb for the carry, the modulus is
 * subtracted once when the sum reaches it, and the result goes back to exactly 32 bytes.
 */
#include "TarvelKit/Encoding/BigNum.hpp"

#include <algorithm>

namespace tarvel::BigNum {
namespace {

constexpr std::size_t keyBytes = 32;
constexpr std::size_t sumLimbs = keyBytes / 4 + 1; // one more limb for the carry

// Shorter input is zero-padded on the left; longer input keeps its last 32 bytes, the low-order
// ones.
SecureBytes fitTo32(ByteView bytes)
{
    SecureBytes out(keyBytes, 0);
    auto take = std::min(bytes.size(), keyBytes);
    std::copy(bytes.end() - static_cast<std::ptrdiff_t>(take), bytes.end(), out.end() - static_cast<std::ptrdiff_t>(take));
    return out;
}

std::uint32_t limbAt(const Limbs& limbs, std::size_t i)
{
    return i < limbs.size() ? limbs[i] : 0;
}

} // namespace

Limbs toLimbs(ByteView bigEndian)
{
    // Byte k from the end lands in limb k/4 at shift 8×(k%4): {01 02 03 04 05} gives limb 0 =
    // 0x02030405 and limb 1 = 0x01.
    Limbs limbs((bigEndian.size() + 3) / 4, 0);
    for (std::size_t k = 0; k < bigEndian.size(); ++k) {
        std::uint32_t byte = bigEndian[bigEndian.size() - 1 - k];
        limbs[k / 4] |= byte << (8 * (k % 4));
    }
    return limbs;
}

int compare(const Limbs& a, const Limbs& b)
{
    for (std::size_t i = std::max(a.size(), b.size()); i-- > 0;) {
        auto x = limbAt(a, i);
        auto y = limbAt(b, i);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

SecureBytes toBytes(const Limbs& limbs, std::size_t byteCount)
{
    SecureBytes out(byteCount, 0);
    for (std::size_t k = 0; k < byteCount; ++k)
        out[byteCount - 1 - k] = static_cast<std::uint8_t>(limbAt(limbs, k / 4) >> (8 * (k % 4)));
    return out;
}

bool lessThan(ByteView a, ByteView b)
{
    return compare(toLimbs(a), toLimbs(b)) < 0;
}

SecureBytes addMod(ByteView a, ByteView b, ByteView n)
{
    auto x = toLimbs(fitTo32(a));
    auto y = toLimbs(fitTo32(b));
    x.resize(sumLimbs, 0);
    y.resize(sumLimbs, 0);

    Limbs sum(sumLimbs, 0);
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < sumLimbs; ++i) {
        std::uint64_t t = std::uint64_t{x[i]} + y[i] + carry;
        sum[i] = static_cast<std::uint32_t>(t);
        carry = t >> 32;
    }

    auto modulus = toLimbs(n);
    if (compare(sum, modulus) >= 0) {
        std::uint64_t borrow = 0;
        // Each limb subtracts the modulus limb plus the previous borrow; on a borrow, 2^32 is
        // added back before narrowing to 32 bits.
        for (std::size_t i = 0; i < sumLimbs; ++i) {
            std::uint64_t subtrahend = std::uint64_t{limbAt(modulus, i)} + borrow;
            borrow = sum[i] < subtrahend ? 1 : 0;
            sum[i] = static_cast<std::uint32_t>((std::uint64_t{1} << 32) * borrow + sum[i] - subtrahend);
        }
    }
    return toBytes(sum, keyBytes);
}

} // namespace tarvel::BigNum
