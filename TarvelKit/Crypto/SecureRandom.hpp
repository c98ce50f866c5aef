#pragma once

#include <cstdint>
#include <span>

namespace tarvel::SecureRandom {

// Fills `out` from the operating system's secure random source (through OpenSSL's generator).
// False when the source failed; the bytes must then not be used.
bool fill(std::span<std::uint8_t> out) noexcept;

} // namespace tarvel::SecureRandom
