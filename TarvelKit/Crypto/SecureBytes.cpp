#include "TarvelKit/Crypto/SecureBytes.hpp"

#include <openssl/crypto.h>

namespace tarvel {

void secureWipe(void* data, std::size_t size) noexcept
{
    if (data != nullptr && size > 0)
        OPENSSL_cleanse(data, size);
}

} // namespace tarvel
