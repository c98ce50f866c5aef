#pragma once

#include "TarvelKit/Encoding/Bytes.hpp"
#include "TarvelKit/Crypto/SecureBytes.hpp"

#include <cstdint>
#include <stdexcept>
#include <span>
#include <vector>

namespace tarvel {

// Child indices from the master key down; an index with bit 31 set is hardened.
using DerivationPath = std::vector<std::uint32_t>;

// Hierarchical key derivation: private-only BIP32 for secp256k1 and hardened-only SLIP-10 for
// ed25519. Results are secrets and come back in SecureBytes.
struct HD {
    // A derived value that is not a valid private key (odds about 1 in 2^127 per step).
    struct Problem : std::runtime_error {
        Problem() : std::runtime_error("This recovery phrase leads to a key that can't be used.") {}
    };

    static constexpr std::uint32_t hardened = 0x80000000u;

    // The secp256k1 group order n, 32 bytes big-endian.
    static const ByteString& curveOrder();

    // The 32-byte private key at the path. Throws Problem when a derived value is not
    // a valid private key; the derivation never skips ahead to another index.
    static SecureBytes deriveSecp256k1(ByteView seed, std::span<const std::uint32_t> path);

    // The 32-byte Ed25519 seed at the path; every index is taken as hardened.
    static SecureBytes deriveEd25519(ByteView seed, std::span<const std::uint32_t> path);
};

// The wallet's four fixed derivation paths.
namespace Paths {

const DerivationPath& evm();  // m/44'/60'/0'/0/0
const DerivationPath& tron(); // m/44'/195'/0'/0/0
const DerivationPath& btc();  // m/84'/0'/0'/0/0
const DerivationPath& sol();  // m/44'/501'/0'/0', stored without hardened bits

} // namespace Paths
} // namespace tarvel
