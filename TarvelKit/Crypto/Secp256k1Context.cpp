#include "TarvelKit/Crypto/Secp256k1Context.hpp"

#include "TarvelKit/Crypto/SecureBytes.hpp"

#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace tarvel::Secp256k1Context {
namespace {

secp256k1_context* makeContext()
{
    secp256k1_context* context = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    if (context == nullptr)
        throw std::runtime_error("The secp256k1 context could not be made.");
    std::array<unsigned char, 32> seed{};
    const bool seeded = RAND_priv_bytes(seed.data(), static_cast<int>(seed.size())) == 1 &&
                        secp256k1_context_randomize(context, seed.data()) == 1;
    secureWipe(seed.data(), seed.size());
    if (!seeded) {
        secp256k1_context_destroy(context);
        throw std::runtime_error("The secp256k1 context could not be randomised.");
    }
    return context;
}

} // namespace

const secp256k1_context* shared()
{
    // A function-local static is initialised exactly once even when threads race to it; a
    // throw leaves it uninitialised so the next call tries again.
    static secp256k1_context* const context = makeContext();
    return context;
}

} // namespace tarvel::Secp256k1Context
