#include "TarvelKit/Crypto/Ed25519Point.hpp"

#include <array>
#include <cstdint>

namespace tarvel::Ed25519Point {
namespace {

// A value modulo p = 2^255 − 19 in eight 32-bit limbs, least significant first.
using Element = std::array<std::uint32_t, 8>;
// A product before reduction: sixteen limbs.
using Wide = std::array<std::uint32_t, 16>;

constexpr Element p = {0xffffffed, 0xffffffff, 0xffffffff, 0xffffffff,
                       0xffffffff, 0xffffffff, 0xffffffff, 0x7fffffff};
constexpr Element one = {1, 0, 0, 0, 0, 0, 0, 0};
// (p − 5)/8 = 2^252 − 3
constexpr Element rootExponent = {0xfffffffd, 0xffffffff, 0xffffffff, 0xffffffff,
                                  0xffffffff, 0xffffffff, 0xffffffff, 0x0fffffff};

Element fromLittleEndian(ByteView bytes)
{
    Element e{};
    for (std::size_t i = 0; i < 32; ++i)
        e[i / 4] |= std::uint32_t(bytes[i]) << (8 * (i % 4));
    return e;
}

bool isBelow(const Element& a, const Element& b)
{
    for (std::size_t i = 8; i-- > 0;)
        if (a[i] != b[i])
            return a[i] < b[i];
    return false;
}

// a − b over the eight limbs; returns the final borrow.
std::uint32_t subtractInPlace(Element& a, const Element& b)
{
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        std::uint64_t diff = std::uint64_t(a[i]) - b[i] - borrow;
        a[i] = std::uint32_t(diff);
        borrow = (diff >> 63) & 1;
    }
    return std::uint32_t(borrow);
}

void addInPlace(Element& a, const Element& b)
{
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        carry += std::uint64_t(a[i]) + b[i];
        a[i] = std::uint32_t(carry);
        carry >>= 32;
    }
}

// Adds carry × 2^256 into the value (2^256 ≡ 38 mod p) until nothing is left above 2^256.
void foldCarry(Element& e, std::uint64_t carry)
{
    while (carry != 0) {
        std::uint64_t sum = 38 * carry;
        for (std::size_t i = 0; i < 8; ++i) {
            sum += e[i];
            e[i] = std::uint32_t(sum);
            sum >>= 32;
        }
        carry = sum;
    }
}

void bringBelowP(Element& e)
{
    while (!isBelow(e, p))
        subtractInPlace(e, p);
}

// A product of sixteen limbs: low + 2^256 × high ≡ low + 38 × high, folded into eight limbs
// and brought below p. Fixed-size limbs keep the thousand products of a test off the heap.
Element reduce(const Wide& value)
{
    Element e{};
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        carry += std::uint64_t(value[i]) + 38 * std::uint64_t(value[i + 8]);
        e[i] = std::uint32_t(carry);
        carry >>= 32;
    }
    foldCarry(e, carry);
    bringBelowP(e);
    return e;
}

Element add(const Element& a, const Element& b)
{
    Element sum{};
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        carry += std::uint64_t(a[i]) + b[i];
        sum[i] = std::uint32_t(carry);
        carry >>= 32;
    }
    foldCarry(sum, carry);
    bringBelowP(sum);
    return sum;
}

Element subtract(const Element& a, const Element& b)
{
    Element diff = a;
    if (subtractInPlace(diff, b))
        addInPlace(diff, p);
    return diff;
}

Element multiply(const Element& a, const Element& b)
{
    Wide product{};
    for (std::size_t i = 0; i < 8; ++i) {
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < 8; ++j) {
            carry += std::uint64_t(a[i]) * b[j] + product[i + j];
            product[i + j] = std::uint32_t(carry);
            carry >>= 32;
        }
        product[i + 8] = std::uint32_t(carry);
    }
    return reduce(product);
}

Element power(Element base, const Element& exponent)
{
    Element result = one;
    for (std::size_t bit = 0; bit < 256; ++bit) {
        if ((exponent[bit / 32] >> (bit % 32)) & 1)
            result = multiply(result, base);
        base = multiply(base, base);
    }
    return result;
}

// d = −121665/121666 mod p
constexpr Element curveD = {0x135978a3, 0x75eb4dca, 0x4141d8ab, 0x00700a4d,
                            0x7779e898, 0x8cc74079, 0x2b6ffe73, 0x52036cee};

bool isZero(const Element& e)
{
    return e == Element{};
}

} // namespace

bool isOnCurve(ByteView bytes)
{
    if (bytes.size() != 32)
        return false;
    const bool xIsNegative = (bytes[31] & 0x80) != 0;
    Element y = fromLittleEndian(bytes);
    y[7] &= 0x7fffffff;
    if (!isBelow(y, p))
        return false;

    const Element y2 = multiply(y, y);
    const Element u = subtract(y2, one);
    const Element v = add(multiply(curveD, y2), one);
    if (isZero(u))
        return !xIsNegative;
    // The candidate root x = u·v³·(u·v⁷)^((p−5)/8) needs one exponentiation. u/v is a square,
    // so the point exists, exactly when v·x² is u or −u (−u: x times √−1 is the root).
    const Element v3 = multiply(multiply(v, v), v);
    const Element uv3 = multiply(u, v3);
    const Element x = multiply(uv3, power(multiply(uv3, multiply(v3, v)), rootExponent));
    const Element vx2 = multiply(v, multiply(x, x));
    return vx2 == u || isZero(add(vx2, u));
}

} // namespace tarvel::Ed25519Point
