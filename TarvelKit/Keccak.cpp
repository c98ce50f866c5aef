/*
 * Computes the 256-bit Keccak sponge: a 1600-bit state of 25 little-endian 64-bit lanes absorbs
 * 136-byte blocks, and after each block the Keccak-f[1600] permutation runs. sponge256 absorbs
 * every full block, then pads and absorbs the last block with a caller-given domain byte, and
 * reads 32 bytes out of the first four lanes. hash256 fixes the domain byte to 0x01, the original
 * Keccak padding. Nothing is kept between calls; all state lives on the stack of one call.
 */
#include "TarvelKit/Keccak.hpp"

#include <array>
#include <bit>
#include <cstring>

namespace tarvel::Keccak {
namespace {

// 136 bytes (1088 bits) of rate leaves 512 bits of capacity in the 1600-bit state, which is what a
// 256-bit output needs.
constexpr std::size_t rate = 136;
constexpr std::size_t laneCount = 25;
constexpr std::size_t rateLanes = rate / 8;
using State = std::array<std::uint64_t, laneCount>;

// One constant per round, XORed into lane (0,0) in order; the table's 24 entries set the round
// count.
constexpr std::uint64_t roundConstants[24] = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL,
    0x8000000080008000ULL, 0x000000000000808bULL, 0x0000000080000001ULL,
    0x8000000080008081ULL, 0x8000000000008009ULL, 0x000000000000008aULL,
    0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000aULL,
    0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL,
    0x8000000000008003ULL, 0x8000000000008002ULL, 0x8000000000000080ULL,
    0x000000000000800aULL, 0x800000008000000aULL, 0x8000000080008081ULL,
    0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL,
};

// Keccak-f[1600]. The 25 lanes live in locals named aXY (column X, row Y) so the compiler can
// keep them in registers; theta, rho, pi and chi of one round are written out in full.
void permute(State& state)
{
    // Lane index is x + 5y, so state[5] is column 0 of row 1 (a01).
    std::uint64_t a00 = state[0];
    std::uint64_t a10 = state[1];
    std::uint64_t a20 = state[2];
    std::uint64_t a30 = state[3];
    std::uint64_t a40 = state[4];
    std::uint64_t a01 = state[5];
    std::uint64_t a11 = state[6];
    std::uint64_t a21 = state[7];
    std::uint64_t a31 = state[8];
    std::uint64_t a41 = state[9];
    std::uint64_t a02 = state[10];
    std::uint64_t a12 = state[11];
    std::uint64_t a22 = state[12];
    std::uint64_t a32 = state[13];
    std::uint64_t a42 = state[14];
    std::uint64_t a03 = state[15];
    std::uint64_t a13 = state[16];
    std::uint64_t a23 = state[17];
    std::uint64_t a33 = state[18];
    std::uint64_t a43 = state[19];
    std::uint64_t a04 = state[20];
    std::uint64_t a14 = state[21];
    std::uint64_t a24 = state[22];
    std::uint64_t a34 = state[23];
    std::uint64_t a44 = state[24];

#pragma GCC unroll 2
    for (std::uint64_t roundConstant : roundConstants) {
        // Theta: c is the parity of each column and d mixes the two neighbouring columns into it;
        // every lane of a column is then XORed with that column's d.
        const std::uint64_t c0 = a00 ^ a01 ^ a02 ^ a03 ^ a04;
        const std::uint64_t c1 = a10 ^ a11 ^ a12 ^ a13 ^ a14;
        const std::uint64_t c2 = a20 ^ a21 ^ a22 ^ a23 ^ a24;
        const std::uint64_t c3 = a30 ^ a31 ^ a32 ^ a33 ^ a34;
        const std::uint64_t c4 = a40 ^ a41 ^ a42 ^ a43 ^ a44;
        const std::uint64_t d0 = c4 ^ std::rotl(c1, 1);
        const std::uint64_t d1 = c0 ^ std::rotl(c2, 1);
        const std::uint64_t d2 = c1 ^ std::rotl(c3, 1);
        const std::uint64_t d3 = c2 ^ std::rotl(c4, 1);
        const std::uint64_t d4 = c3 ^ std::rotl(c0, 1);
        // Rho and pi together: each lane is rotated by its fixed offset and stored under its new
        // position, so lane (x, y) moves to bXY with X = y and Y = 2x + 3y mod 5; a01 becomes b13.
        const std::uint64_t b00 = a00 ^ d0;
        const std::uint64_t b13 = std::rotl(a01 ^ d0, 36);
        const std::uint64_t b21 = std::rotl(a02 ^ d0, 3);
        const std::uint64_t b34 = std::rotl(a03 ^ d0, 41);
        const std::uint64_t b42 = std::rotl(a04 ^ d0, 18);
        const std::uint64_t b02 = std::rotl(a10 ^ d1, 1);
        const std::uint64_t b10 = std::rotl(a11 ^ d1, 44);
        const std::uint64_t b23 = std::rotl(a12 ^ d1, 10);
        const std::uint64_t b31 = std::rotl(a13 ^ d1, 45);
        const std::uint64_t b44 = std::rotl(a14 ^ d1, 2);
        const std::uint64_t b04 = std::rotl(a20 ^ d2, 62);
        const std::uint64_t b12 = std::rotl(a21 ^ d2, 6);
        const std::uint64_t b20 = std::rotl(a22 ^ d2, 43);
        const std::uint64_t b33 = std::rotl(a23 ^ d2, 15);
        const std::uint64_t b41 = std::rotl(a24 ^ d2, 61);
        const std::uint64_t b01 = std::rotl(a30 ^ d3, 28);
        const std::uint64_t b14 = std::rotl(a31 ^ d3, 55);
        const std::uint64_t b22 = std::rotl(a32 ^ d3, 25);
        const std::uint64_t b30 = std::rotl(a33 ^ d3, 21);
        const std::uint64_t b43 = std::rotl(a34 ^ d3, 56);
        const std::uint64_t b03 = std::rotl(a40 ^ d4, 27);
        const std::uint64_t b11 = std::rotl(a41 ^ d4, 20);
        const std::uint64_t b24 = std::rotl(a42 ^ d4, 39);
        const std::uint64_t b32 = std::rotl(a43 ^ d4, 8);
        const std::uint64_t b40 = std::rotl(a44 ^ d4, 14);
        // Chi, row by row: each lane takes in the complement of its right neighbour ANDed with the
        // lane two to the right, with x indices taken mod 5.
        a00 = b00 ^ (~b10 & b20);
        a10 = b10 ^ (~b20 & b30);
        a20 = b20 ^ (~b30 & b40);
        a30 = b30 ^ (~b40 & b00);
        a40 = b40 ^ (~b00 & b10);
        a01 = b01 ^ (~b11 & b21);
        a11 = b11 ^ (~b21 & b31);
        a21 = b21 ^ (~b31 & b41);
        a31 = b31 ^ (~b41 & b01);
        a41 = b41 ^ (~b01 & b11);
        a02 = b02 ^ (~b12 & b22);
        a12 = b12 ^ (~b22 & b32);
        a22 = b22 ^ (~b32 & b42);
        a32 = b32 ^ (~b42 & b02);
        a42 = b42 ^ (~b02 & b12);
        a03 = b03 ^ (~b13 & b23);
        a13 = b13 ^ (~b23 & b33);
        a23 = b23 ^ (~b33 & b43);
        a33 = b33 ^ (~b43 & b03);
        a43 = b43 ^ (~b03 & b13);
        a04 = b04 ^ (~b14 & b24);
        a14 = b14 ^ (~b24 & b34);
        a24 = b24 ^ (~b34 & b44);
        a34 = b34 ^ (~b44 & b04);
        a44 = b44 ^ (~b04 & b14);
        // Iota: only lane (0,0) takes the round constant.
        a00 ^= roundConstant;
    }

    // Written back in the same x + 5y order the loads used.
    state[0] = a00;
    state[1] = a10;
    state[2] = a20;
    state[3] = a30;
    state[4] = a40;
    state[5] = a01;
    state[6] = a11;
    state[7] = a21;
    state[8] = a31;
    state[9] = a41;
    state[10] = a02;
    state[11] = a12;
    state[12] = a22;
    state[13] = a32;
    state[14] = a42;
    state[15] = a03;
    state[16] = a13;
    state[17] = a23;
    state[18] = a33;
    state[19] = a43;
    state[20] = a04;
    state[21] = a14;
    state[22] = a24;
    state[23] = a34;
    state[24] = a44;
}

// Lanes are little-endian whatever the host; memcpy avoids unaligned and aliasing reads, and
// big-endian hosts swap the bytes.
std::uint64_t loadLittleEndian(const std::uint8_t* bytes)
{
    std::uint64_t lane;
    std::memcpy(&lane, bytes, sizeof lane);
    if constexpr (std::endian::native == std::endian::big)
        lane = __builtin_bswap64(lane);
    return lane;
}

void storeLittleEndian(std::uint64_t lane, std::uint8_t* bytes)
{
    if constexpr (std::endian::native == std::endian::big)
        lane = __builtin_bswap64(lane);
    std::memcpy(bytes, &lane, sizeof lane);
}

// XORs only the first 17 lanes (the rate); the other 8 (the capacity) are touched only by the
// permutation.
void absorbBlock(State& state, const std::uint8_t* block)
{
    for (std::size_t i = 0; i < rateLanes; ++i)
        state[i] ^= loadLittleEndian(block + 8 * i);
    permute(state);
}

} // namespace

ByteString sponge256(ByteView bytes, std::uint8_t domainByte)
{
    State state{};
    const std::uint8_t* next = bytes.data();
    std::size_t left = bytes.size();
    // Full blocks are absorbed straight from the input, with no copy.
    for (; left >= rate; left -= rate, next += rate)
        absorbBlock(state, next);

    // pad10*1: the domain byte right after the message, 0x80 on the block's last byte (the two
    // meet in one byte when only one byte of the block is left).
    std::array<std::uint8_t, rate> last{};
    // The padded block is always absorbed, even when left is 0, so a 136-byte message takes two
    // permutations: one for its block and one for a block of padding only.
    if (left > 0)
        std::memcpy(last.data(), next, left);
    // With 135 bytes left, the domain byte and 0x80 fall on the same byte: 0x01 ^ 0x80 = 0x81.
    last[left] ^= domainByte;
    last[rate - 1] ^= 0x80;
    absorbBlock(state, last.data());

    // 32 bytes fit within the rate, so the first four lanes give the digest with no further
    // permutation.
    ByteString digest(32);
    for (std::size_t i = 0; i < 4; ++i)
        storeLittleEndian(state[i], digest.data() + 8 * i);
    return digest;
}

ByteString hash256(ByteView bytes)
{
    return sponge256(bytes, 0x01);
}

} // namespace tarvel::Keccak
