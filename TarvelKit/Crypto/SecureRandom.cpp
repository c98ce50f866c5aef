/*
 * Fills the buffer from OpenSSL's RAND_bytes and refuses any size above INT_MAX, because that call
 * takes an int length.
 */
#include "TarvelKit/Crypto/SecureRandom.hpp"

#include <openssl/rand.h>

#include <climits>

namespace tarvel::SecureRandom {

bool fill(std::span<std::uint8_t> out) noexcept
{
    if (out.size() > static_cast<std::size_t>(INT_MAX))
        return false;
    return RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

} // namespace tarvel::SecureRandom
