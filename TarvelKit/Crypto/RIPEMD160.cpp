/*
 * Computes RIPEMD-160 in plain C++. hash compresses each full 64-byte block, then one or two
 * padding blocks, and writes out the five chaining words little-endian. compress reads 16
 * little-endian words, runs a left and a right line of 80 steps each from the same chaining value,
 * and folds both lines back into h. The tables give each step's message word and rotation; the
 * constants change once per group of 16 steps.
 */
#include "TarvelKit/Crypto/RIPEMD160.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace tarvel::RIPEMD160 {
namespace {

using Words = std::array<std::uint32_t, 5>;

constexpr Words initialWords = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u, 0xc3d2e1f0u};

// Which message word each of the 80 steps reads, and by how much it rotates, for the left and the
// right line.
constexpr std::uint8_t leftWord[80] = {
    0, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 7,  4,  13, 1,
    10, 6, 15, 3,  12, 0,  9,  5,  2,  14, 11, 8,  3,  10, 14, 4,  9,  15, 8,  1,
    2,  7, 0,  6,  13, 11, 5,  12, 1,  9,  11, 10, 0,  8,  12, 4,  13, 3,  7,  15,
    14, 5, 6,  2,  4,  0,  5,  9,  7,  12, 2,  10, 14, 1,  3,  8,  11, 6,  15, 13};
constexpr std::uint8_t rightWord[80] = {
    5,  14, 7,  0, 9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3,  12, 6,  11, 3,  7,
    0,  13, 5,  10, 14, 15, 8, 12, 4,  9,  1,  2,  15, 5,  1,  3,  7,  14, 6,  9,
    11, 8,  12, 2,  10, 0,  4,  13, 8,  6,  4,  1,  3,  11, 15, 0,  5,  12, 2,  13,
    9,  7,  10, 14, 12, 15, 10, 4,  1,  5,  8,  7,  6,  2,  13, 14, 0,  3,  9,  11};
constexpr std::uint8_t leftShift[80] = {
    11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,  7,  6,  8,  13,
    11, 9,  7,  15, 7,  12, 15, 9,  11, 7,  13, 12, 11, 13, 6,  7,  14, 9,  13, 15,
    14, 8,  13, 6,  5,  12, 7,  5,  11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,
    8,  6,  5,  12, 9,  15, 5,  11, 6,  8,  13, 12, 5,  12, 13, 14, 11, 8,  5,  6};
constexpr std::uint8_t rightShift[80] = {
    8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,  9,  13, 15, 7,
    12, 8,  9,  11, 7,  7,  12, 7,  6,  15, 13, 11, 9,  7,  15, 11, 8,  6,  6,  14,
    12, 13, 5,  14, 13, 13, 7,  5,  15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,
    12, 5,  15, 8,  8,  5,  12, 9,  12, 5,  14, 6,  8,  13, 6,  5,  15, 13, 11, 11};

// One constant per group. Left group 0 and right group 4 add zero.
constexpr std::uint32_t leftConstant[5] = {0x00000000u, 0x5a827999u, 0x6ed9eba1u, 0x8f1bbcdcu, 0xa953fd4eu};
constexpr std::uint32_t rightConstant[5] = {0x50a28be6u, 0x5c4dd124u, 0x6d703ef3u, 0x7a6d76e9u, 0x00000000u};

// The five boolean functions; the left line uses them in order 0..4, the right line in reverse.
template <int group>
std::uint32_t mix(std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
    // The group is a template argument, so each instantiation compiles to a single function with
    // no branch.
    if constexpr (group == 0)
        return x ^ y ^ z;
    else if constexpr (group == 1)
        return (x & y) | (~x & z);
    else if constexpr (group == 2)
        return (x | ~y) ^ z;
    else if constexpr (group == 3)
        return (x & z) | (y & ~z);
    else
        return x ^ (y | ~z);
}

// w[0] to w[4] hold the five working words. Each assignment reads its source before that source is
// overwritten, so the order of these assignments must stay as it is. Swapping the lines that set
// w[4] and w[3], for example, would lose the old w[3].
void step(Words& w, std::uint32_t f, std::uint32_t word, std::uint32_t constant, int shift)
{
    const std::uint32_t t = std::rotl(w[0] + f + word + constant, shift) + w[4];
    w[0] = w[4];
    w[4] = w[3];
    w[3] = std::rotl(w[2], 10);
    w[2] = w[1];
    w[1] = t;
}

// The 16 steps of one group on both lines.
template <int group>
void steps(Words& left, Words& right, const std::uint32_t* x)
{
    // Group 2 covers steps 32 to 47 of each line.
    for (int j = 16 * group; j < 16 * group + 16; ++j) {
        // f is computed from w[1..3] before step moves them.
        step(left, mix<group>(left[1], left[2], left[3]), x[leftWord[j]], leftConstant[group], leftShift[j]);
        // The right line uses the functions in reverse, so group 0 there uses mix<4>.
        step(right, mix<4 - group>(right[1], right[2], right[3]), x[rightWord[j]], rightConstant[group],
             rightShift[j]);
    }
}

void compress(Words& h, const std::uint8_t* block)
{
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        const std::uint8_t* b = block + 4 * i;
        // Message words are little-endian.
        x[i] = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
    }
    Words left = h;
    Words right = h;
    steps<0>(left, right, x);
    steps<1>(left, right, x);
    steps<2>(left, right, x);
    steps<3>(left, right, x);
    steps<4>(left, right, x);
    // Each new word adds three rotated positions. t holds the new h[0] because h[0] must keep its
    // old value until h[4] has read it.
    const std::uint32_t t = h[1] + left[2] + right[3];
    h[1] = h[2] + left[3] + right[4];
    h[2] = h[3] + left[4] + right[0];
    h[3] = h[4] + left[0] + right[1];
    h[4] = h[0] + left[1] + right[2];
    h[0] = t;
}

} // namespace

ByteString hash(ByteView bytes)
{
    Words h = initialWords;
    const std::size_t fullBlocks = bytes.size() / 64;
    for (std::size_t i = 0; i < fullBlocks; ++i)
        compress(h, bytes.data() + 64 * i);

    // 0x80, zeros up to 56 mod 64, then the length in bits, little-endian.
    std::uint8_t tail[128] = {};
    const std::size_t left = bytes.size() % 64;
    if (left > 0)
        std::memcpy(tail, bytes.data() + 64 * fullBlocks, left);
    tail[left] = 0x80;
    // When left < 56, the 0x80 byte and 8 length bytes fit in one block: with 55 bytes left, 0x80
    // goes at 55 and the length at 56 to 63. With 56 or more left, a second block is needed and
    // the length goes at 120 to 127.
    const std::size_t tailSize = left < 56 ? 64 : 128;
    const std::uint64_t bitLength = std::uint64_t(bytes.size()) * 8;
    for (int i = 0; i < 8; ++i)
        tail[tailSize - 8 + i] = static_cast<std::uint8_t>(bitLength >> (8 * i));
    // Compresses the one or two padding blocks.
    for (std::size_t offset = 0; offset < tailSize; offset += 64)
        compress(h, tail + offset);

    // Writes the words little-endian, h[0] first, 4 bytes each.
    ByteString digest(20);
    for (std::size_t i = 0; i < 5; ++i)
        for (std::size_t k = 0; k < 4; ++k)
            digest[4 * i + k] = static_cast<std::uint8_t>(h[i] >> (8 * k));
    return digest;
}

} // namespace tarvel::RIPEMD160
