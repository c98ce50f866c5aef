/*
 * Computes SHA-256 with OpenSSL's one-shot EVP_Digest into a 32-byte secure buffer, and throws
 * when that call fails.
 */
#include "TarvelKit/Crypto/SecureHash.hpp"

#include <openssl/evp.h>

#include <stdexcept>

namespace tarvel::SecureHash {

SecureBytes sha256(ByteView bytes)
{
    SecureBytes digest(32);
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available.");
    return digest;
}

} // namespace tarvel::SecureHash
