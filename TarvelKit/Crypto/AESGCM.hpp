#pragma once

#include "TarvelKit/Encoding/Bytes.hpp"
#include "TarvelKit/Crypto/SecureBytes.hpp"

#include <optional>
#include <stdexcept>

namespace tarvel {

// AES-256-GCM in its combined form: 12-byte nonce ‖ ciphertext ‖ 16-byte tag, the nonce drawn
// fresh from the system's random source for every seal.
namespace AESGCM {

constexpr std::size_t keySize = 32;
constexpr std::size_t nonceSize = 12;
constexpr std::size_t tagSize = 16;
constexpr std::size_t overhead = nonceSize + tagSize;

// The library or the random source failed; the text names no key material.
struct Failure : std::runtime_error {
    Failure() : std::runtime_error("AES-GCM is not available.") {}
};

// Throws Failure. The key must be keySize bytes.
ByteString seal(const SecureBytes& key, ByteView plaintext, ByteView associatedData = {});
// No value when the box is shorter than nonce and tag, or does not authenticate under the key
// and associated data. Throws Failure only when the library itself fails.
std::optional<SecureBytes> open(const SecureBytes& key, ByteView box, ByteView associatedData = {});

} // namespace AESGCM
} // namespace tarvel
