#pragma once

#include "TarvelKit/Crypto/SecureBytes.hpp"

namespace tarvel::Ed25519Point {

// True when the bytes are a valid 32-byte encoding of an Ed25519 point: a y below p whose
// x² = (y² − 1)/(d·y² + 1) is a square, with no negative encoding of x = 0. Solana uses this
// to tell a wallet address (on the curve) from a program-derived one (off it). Public values
// only: it does not run in constant time.
bool isOnCurve(ByteView bytes);

} // namespace tarvel::Ed25519Point
