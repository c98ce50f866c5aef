/*
 * Computes a 32-byte Keccak sponge hash with a 136-byte rate. sponge256 XORs each full 136-byte
 * block, read little-endian, into the first 17 lanes of a 25-lane state and permutes. It then pads
 * what is left into one final block with the domain byte and 0x80, absorbs that block, and reads
 * the first four lanes back out little-endian. hash256 is the sponge with domain byte 0x01. The
 * state lives only inside one call, so nothing is shared between calls.
 */
#include "TarvelKit/Crypto/Keccak.hpp"

#include <array>
#include <bit>
#include <cstring>

namespace tarvel::Keccak {
namespace {

// The state is 25 lanes of 64 bits, which is 200 bytes. Input reaches only the first 136 bytes (17
// lanes); the last 64 bytes change only through the permutation.
constexpr std::size_t rate = 136;
constexpr std::size_t laneCount = 25;
constexpr std::size_t rateLanes = rate / 8;
using State = std::array<std::uint64_t, laneCount>;

// There is one constant per round. Each is XORed into the first lane after chi, at index round in
// the first half of a pass and round + 1 in the second.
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
// keep them in registers. Each round is written out in full and works row by row: the five
// lanes of a row are rotated into place (rho and pi) and mixed (chi) before the next row, which
// keeps few values alive at once. Rounds alternate between the a and e lanes, two per pass.
void permute(State& state)
{
    // Lane (x, y) is state[x + 5*y]; for example, a21 is state[7].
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
    // The e lanes hold the result of each even round, which is the input to the odd round that
    // follows it.
    std::uint64_t e00, e10, e20, e30, e40, e01, e11, e21, e31, e41, e02, e12, e22, e32, e42, e03, e13, e23, e33, e43, e04, e14, e24, e34, e44;
    // c holds the column parities, d the theta value of each column, and b one output row's lanes
    // after theta, rho and pi.
    std::uint64_t c0, c1, c2, c3, c4, d0, d1, d2, d3, d4, b0, b1, b2, b3, b4;

    // Two rounds run per pass, from a into e and then from e back into a. After 12 passes the
    // result is back in the a lanes, so the round count must stay even.
    for (std::size_t round = 0; round < 24; round += 2) {
        c0 = a00 ^ a01 ^ a02 ^ a03 ^ a04;
        c1 = a10 ^ a11 ^ a12 ^ a13 ^ a14;
        c2 = a20 ^ a21 ^ a22 ^ a23 ^ a24;
        c3 = a30 ^ a31 ^ a32 ^ a33 ^ a34;
        c4 = a40 ^ a41 ^ a42 ^ a43 ^ a44;
        // Column x gets the parity of column x−1 XOR the parity of column x+1 rotated by 1,
        // wrapping around. So d0 uses c4 and c1.
        d0 = c4 ^ std::rotl(c1, 1);
        d1 = c0 ^ std::rotl(c2, 1);
        d2 = c1 ^ std::rotl(c3, 1);
        d3 = c2 ^ std::rotl(c4, 1);
        d4 = c3 ^ std::rotl(c0, 1);
        // The first output row takes the diagonal a00, a11, a22, a33, a44. Each lane gets its
        // column's d and its own fixed rotation; a00 is not rotated.
        b0 = a00 ^ d0;
        b1 = std::rotl(a11 ^ d1, 44);
        b2 = std::rotl(a22 ^ d2, 43);
        b3 = std::rotl(a33 ^ d3, 21);
        b4 = std::rotl(a44 ^ d4, 14);
        // Chi: each lane is XORed with (NOT its right neighbour) AND the lane after that, wrapping
        // around the row. So e30 uses b4 and b0.
        e00 = b0 ^ (~b1 & b2);
        e10 = b1 ^ (~b2 & b3);
        e20 = b2 ^ (~b3 & b4);
        e30 = b3 ^ (~b4 & b0);
        e40 = b4 ^ (~b0 & b1);
        // Iota touches only the first lane of the round.
        e00 ^= roundConstants[round];
        // Each later row gathers its five source lanes and rotations by a fixed pattern. This
        // block and its twin in the second half must change together.
        b0 = std::rotl(a30 ^ d3, 28);
        b1 = std::rotl(a41 ^ d4, 20);
        b2 = std::rotl(a02 ^ d0, 3);
        b3 = std::rotl(a13 ^ d1, 45);
        b4 = std::rotl(a24 ^ d2, 61);
        e01 = b0 ^ (~b1 & b2);
        e11 = b1 ^ (~b2 & b3);
        e21 = b2 ^ (~b3 & b4);
        e31 = b3 ^ (~b4 & b0);
        e41 = b4 ^ (~b0 & b1);
        b0 = std::rotl(a10 ^ d1, 1);
        b1 = std::rotl(a21 ^ d2, 6);
        b2 = std::rotl(a32 ^ d3, 25);
        b3 = std::rotl(a43 ^ d4, 8);
        b4 = std::rotl(a04 ^ d0, 18);
        e02 = b0 ^ (~b1 & b2);
        e12 = b1 ^ (~b2 & b3);
        e22 = b2 ^ (~b3 & b4);
        e32 = b3 ^ (~b4 & b0);
        e42 = b4 ^ (~b0 & b1);
        b0 = std::rotl(a40 ^ d4, 27);
        b1 = std::rotl(a01 ^ d0, 36);
        b2 = std::rotl(a12 ^ d1, 10);
        b3 = std::rotl(a23 ^ d2, 15);
        b4 = std::rotl(a34 ^ d3, 56);
        e03 = b0 ^ (~b1 & b2);
        e13 = b1 ^ (~b2 & b3);
        e23 = b2 ^ (~b3 & b4);
        e33 = b3 ^ (~b4 & b0);
        e43 = b4 ^ (~b0 & b1);
        b0 = std::rotl(a20 ^ d2, 62);
        b1 = std::rotl(a31 ^ d3, 55);
        b2 = std::rotl(a42 ^ d4, 39);
        b3 = std::rotl(a03 ^ d0, 41);
        b4 = std::rotl(a14 ^ d1, 2);
        e04 = b0 ^ (~b1 & b2);
        e14 = b1 ^ (~b2 & b3);
        e24 = b2 ^ (~b3 & b4);
        e34 = b3 ^ (~b4 & b0);
        e44 = b4 ^ (~b0 & b1);

        // The second round of the pass repeats the same steps from the e lanes back into the a
        // lanes.
        c0 = e00 ^ e01 ^ e02 ^ e03 ^ e04;
        c1 = e10 ^ e11 ^ e12 ^ e13 ^ e14;
        c2 = e20 ^ e21 ^ e22 ^ e23 ^ e24;
        c3 = e30 ^ e31 ^ e32 ^ e33 ^ e34;
        c4 = e40 ^ e41 ^ e42 ^ e43 ^ e44;
        d0 = c4 ^ std::rotl(c1, 1);
        d1 = c0 ^ std::rotl(c2, 1);
        d2 = c1 ^ std::rotl(c3, 1);
        d3 = c2 ^ std::rotl(c4, 1);
        d4 = c3 ^ std::rotl(c0, 1);
        b0 = e00 ^ d0;
        b1 = std::rotl(e11 ^ d1, 44);
        b2 = std::rotl(e22 ^ d2, 43);
        b3 = std::rotl(e33 ^ d3, 21);
        b4 = std::rotl(e44 ^ d4, 14);
        a00 = b0 ^ (~b1 & b2);
        a10 = b1 ^ (~b2 & b3);
        a20 = b2 ^ (~b3 & b4);
        a30 = b3 ^ (~b4 & b0);
        a40 = b4 ^ (~b0 & b1);
        a00 ^= roundConstants[round + 1];
        b0 = std::rotl(e30 ^ d3, 28);
        b1 = std::rotl(e41 ^ d4, 20);
        b2 = std::rotl(e02 ^ d0, 3);
        b3 = std::rotl(e13 ^ d1, 45);
        b4 = std::rotl(e24 ^ d2, 61);
        a01 = b0 ^ (~b1 & b2);
        a11 = b1 ^ (~b2 & b3);
        a21 = b2 ^ (~b3 & b4);
        a31 = b3 ^ (~b4 & b0);
        a41 = b4 ^ (~b0 & b1);
        b0 = std::rotl(e10 ^ d1, 1);
        b1 = std::rotl(e21 ^ d2, 6);
        b2 = std::rotl(e32 ^ d3, 25);
        b3 = std::rotl(e43 ^ d4, 8);
        b4 = std::rotl(e04 ^ d0, 18);
        a02 = b0 ^ (~b1 & b2);
        a12 = b1 ^ (~b2 & b3);
        a22 = b2 ^ (~b3 & b4);
        a32 = b3 ^ (~b4 & b0);
        a42 = b4 ^ (~b0 & b1);
        b0 = std::rotl(e40 ^ d4, 27);
        b1 = std::rotl(e01 ^ d0, 36);
        b2 = std::rotl(e12 ^ d1, 10);
        b3 = std::rotl(e23 ^ d2, 15);
        b4 = std::rotl(e34 ^ d3, 56);
        a03 = b0 ^ (~b1 & b2);
        a13 = b1 ^ (~b2 & b3);
        a23 = b2 ^ (~b3 & b4);
        a33 = b3 ^ (~b4 & b0);
        a43 = b4 ^ (~b0 & b1);
        b0 = std::rotl(e20 ^ d2, 62);
        b1 = std::rotl(e31 ^ d3, 55);
        b2 = std::rotl(e42 ^ d4, 39);
        b3 = std::rotl(e03 ^ d0, 41);
        b4 = std::rotl(e14 ^ d1, 2);
        a04 = b0 ^ (~b1 & b2);
        a14 = b1 ^ (~b2 & b3);
        a24 = b2 ^ (~b3 & b4);
        a34 = b3 ^ (~b4 & b0);
        a44 = b4 ^ (~b0 & b1);
    }

    // Lanes are written back in the order they were loaded.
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

// Reads 8 bytes as a little-endian lane whatever the host's byte order. memcpy accepts any
// alignment of the source.
std::uint64_t loadLittleEndian(const std::uint8_t* bytes)
{
    std::uint64_t lane;
    std::memcpy(&lane, bytes, sizeof lane);
    // The swap is compiled in only on big-endian hosts.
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

// Only the first rateLanes lanes take input; the capacity lanes are left alone here.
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
    // A message of exactly 136 bytes absorbs one block here and then a block of padding only, with
    // left = 0.
    for (; left >= rate; left -= rate, next += rate)
        absorbBlock(state, next);

    // pad10*1: the domain byte right after the message, 0x80 on the block's last byte (the two
    // meet in one byte when only one byte of the block is left).
    std::array<std::uint8_t, rate> last{};
    // At this point left < rate, so last[left] is always inside the block.
    if (left > 0)
        std::memcpy(last.data(), next, left);
    // XOR rather than assignment lets both padding marks share one byte. With left = 135 and
    // domain byte 0x01, last[135] becomes 0x81.
    last[left] ^= domainByte;
    last[rate - 1] ^= 0x80;
    absorbBlock(state, last.data());

    // The 32 output bytes fit in the first 4 lanes, well within the rate, so no further
    // permutation is needed to squeeze.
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
