#include "TarvelKit/Crypto/SecureBytes.hpp"

#include <string.h>

namespace tarvel {

// The C library's wipe is a plain memset the compiler may not drop: several times faster than a
// store loop, which counts for the stack wiped after every request.
void secureWipe(void* data, std::size_t size) noexcept
{
    if (data != nullptr && size > 0)
        ::explicit_bzero(data, size);
}

// Deeper than any road through the key derivation, the curves and ICU goes.
[[gnu::noinline]] void wipeStackBelow() noexcept
{
    unsigned char frames[64 * 1024];
    ::explicit_bzero(frames, sizeof frames);
}

} // namespace tarvel
