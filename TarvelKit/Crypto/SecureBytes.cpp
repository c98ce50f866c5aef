#include "TarvelKit/Crypto/SecureBytes.hpp"

#include <openssl/crypto.h>

namespace tarvel {

void secureWipe(void* data, std::size_t size) noexcept
{
    if (data != nullptr && size > 0)
        OPENSSL_cleanse(data, size);
}

// Deeper than any road through the key derivation, the curves and ICU goes.
[[gnu::noinline]] void wipeStackBelow() noexcept
{
    unsigned char frames[64 * 1024];
    OPENSSL_cleanse(frames, sizeof frames);
}

} // namespace tarvel
