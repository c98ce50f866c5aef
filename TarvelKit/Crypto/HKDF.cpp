/*
 * Derives key material with the HKDF that OpenSSL provides, over SHA-256. sha256 fetches the KDF,
 * builds a parameter list (the digest, the key, and the salt and info only when they are
 * non-empty), then derives exactly `length` bytes into a wiping buffer.
 */
#include "TarvelKit/Crypto/HKDF.hpp"

#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <memory>

namespace tarvel::HKDF {
namespace {

// Points the parameter at the caller's bytes without copying them, so it must not outlive them.
// The cast is needed because OSSL_PARAM's data field is not const.
OSSL_PARAM octets(const char* name, ByteView bytes)
{
    return OSSL_PARAM_construct_octet_string(name, const_cast<std::uint8_t*>(bytes.data()), bytes.size());
}

} // namespace

SecureBytes sha256(ByteView keyMaterial, ByteView salt, ByteView info, std::size_t length)
{
    std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_HKDF, nullptr),
                                                           &EVP_KDF_free);
    // A failed fetch leaves both pointers null, so one check covers both steps.
    std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> context(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr,
                                                                      &EVP_KDF_CTX_free);
    if (!context)
        throw Failure();
    // A string length of 0 makes OpenSSL measure the string itself.
    char digest[] = "SHA256";
    // Five slots hold the most this list can need: digest, key, salt, info and the end marker.
    OSSL_PARAM params[5];
    OSSL_PARAM* next = params;
    *next++ = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
    *next++ = octets(OSSL_KDF_PARAM_KEY, keyMaterial);
    // Left out, the salt is HashLen zero bytes, which is what an empty salt means to HMAC anyway.
    if (!salt.empty())
        *next++ = octets(OSSL_KDF_PARAM_SALT, salt);
    if (!info.empty())
        *next++ = octets(OSSL_KDF_PARAM_INFO, info);
    *next = OSSL_PARAM_construct_end();
    // The derived bytes are wiped when freed. Any refusal by derive, including of the requested
    // length, throws Failure.
    SecureBytes output(length);
    if (EVP_KDF_derive(context.get(), output.data(), output.size(), params) != 1)
        throw Failure();
    return output;
}

} // namespace tarvel::HKDF
