/*
 * Seals a secret under a password and opens it again. seal rejects a short password, draws a fresh
 * random salt, derives a 32-byte key with OpenSSL's PBKDF2 over SHA-256 from the normalized
 * password, and encrypts with AESGCM, authenticating boxLabel as associated data. open derives the
 * key again from the stored salt and round count, then decrypts. Every failure leaves as a
 * PasswordBox::Problem: weak for a short password, wrong when authentication fails, and broken
 * when a library call fails or the stored data cannot be valid. toJSON and fromJSON store the salt
 * and box as Base64, with rounds as a number.
 */
#include "TarvelKit/Signing/PasswordBox.hpp"

#include "TarvelKit/Crypto/AESGCM.hpp"
#include "TarvelKit/Encoding/Base64.hpp"
#include "TarvelKit/Encoding/JSONCoding.hpp"
#include "TarvelKit/Encoding/Unicode.hpp"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <limits>
#include <memory>
#include <string>

namespace tarvel {
namespace {

using Case = PasswordBox::Problem::Case;

// Authenticated with every box as associated data. Never change it: a box sealed under one
// label opens under no other, so every saved wallet would read as a wrong password.
constexpr std::string_view boxLabel = "tarvel password box v01";
// Fails the build if the label's length changes, which happens on any edit that adds or drops a
// character.
static_assert(boxLabel.size() == 23);

// The length of the derived key in bytes, and so of the key that sealed and opened use.
constexpr std::size_t keySize = 32;

[[noreturn]] void fail(Case kind)
{
    throw PasswordBox::Problem(kind);
}

ByteString randomBytes(std::size_t count)
{
    ByteString bytes(count);
    // RAND_bytes returns 1 only on success; anything else is reported as broken rather than
    // returning unfilled bytes.
    if (RAND_bytes(bytes.data(), static_cast<int>(count)) != 1)
        fail(Case::broken);
    return bytes;
}

ByteString sealed(ByteView secret, const SecureBytes& key)
{
    try {
        // A library failure is turned into Problem, so callers deal with a single error type.
        return AESGCM::seal(key, secret, asBytes(boxLabel));
    } catch (const AESGCM::Failure&) {
        fail(Case::broken);
    }
}

// A wrong key and a changed nonce, ciphertext or tag all end the same way.
SecureBytes opened(ByteView box, const SecureBytes& key)
{
    std::optional<SecureBytes> plaintext;
    try {
        // An empty optional means the tag did not verify, which becomes Case::wrong below; a
        // thrown Failure means the library itself failed, which becomes Case::broken.
        plaintext = AESGCM::open(key, box, asBytes(boxLabel));
    } catch (const AESGCM::Failure&) {
        fail(Case::broken);
    }
    if (!plaintext)
        fail(Case::wrong);
    return std::move(*plaintext);
}

ByteString base64Member(const nlohmann::json& json, std::string_view key)
{
    // Undecodable text throws a DecodingError that names the member, for example "salt is not
    // Base64."
    auto bytes = Base64::decode(JSONCoding::requiredString(json, key));
    if (!bytes)
        throw DecodingError(std::string(key) + " is not Base64.");
    return std::move(*bytes);
}

} // namespace

const char* PasswordBox::Problem::what() const noexcept
{
    switch (kind_) {
    case Case::wrong:
        return "Wrong password.";
    case Case::weak: {
        // Built once, on first use, so the pointer that what() returns stays valid after the call.
        static const std::string sentence =
            "Use at least " + std::to_string(minimumPasswordLength) + " characters.";
        return sentence.c_str();
    }
    case Case::broken:
        break;
    }
    // Case::broken, and any value outside the listed cases, gets the generic sentence.
    return "The saved wallet can't be opened.";
}

SecureBytes PasswordBox::key(std::string_view password, ByteView salt, std::int64_t rounds)
{
    // The derivation counts in 32 bits; a stored count beyond that can't be what made the key.
    if (rounds < 0 || rounds > std::numeric_limits<std::uint32_t>::max())
        fail(Case::broken);

    // Both seal and open pass through this normalization, so both derive the key from the same
    // bytes.
    SecureString normalized = Unicode::nfkcSecret(password);
    // If the fetch fails, kdf is null, context stays null, and the call ends as broken.
    std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_PBKDF2, nullptr),
                                                           &EVP_KDF_free);
    std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> context(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr,
                                                                      &EVP_KDF_CTX_free);
    if (!context)
        fail(Case::broken);

    // The range check above makes this cast exact; for example, 5000000000 was already refused
    // there.
    std::uint64_t iterations = static_cast<std::uint64_t>(rounds);
    // The count and salt are the caller's and the stored box's; the compliance floor of the
    // library's own checks is not this format's rule.
    int withoutFloor = 1;
    // A writable array, because OSSL_PARAM_construct_utf8_string takes a non-const pointer; size 0
    // makes OpenSSL take the string's length itself.
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, const_cast<char*>(normalized.view().data()),
                                          normalized.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<std::uint8_t*>(salt.data()), salt.size()),
        OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_ITER, &iterations),
        OSSL_PARAM_construct_int(OSSL_KDF_PARAM_PKCS5, &withoutFloor),
        OSSL_PARAM_construct_end(),
    };
    SecureBytes derived(keySize, 0);
    // EVP_KDF_derive returns 1 only on success; any other result, including a refused parameter,
    // is reported as broken.
    if (EVP_KDF_derive(context.get(), derived.data(), derived.size(), params) != 1)
        fail(Case::broken);
    return derived;
}

PasswordBox PasswordBox::seal(ByteView secret, std::string_view password, std::int64_t rounds)
{
    // The length is counted on the password as given, before normalization.
    if (Unicode::characterCount(password) < minimumPasswordLength)
        fail(Case::weak);
    // A fresh salt on each seal, so sealing the same secret under the same password twice gives
    // different boxes.
    ByteString salt = randomBytes(saltSize);
    const SecureBytes key = PasswordBox::key(password, salt, rounds);
    ByteString box = sealed(secret, key);
    // rounds is stored with the box, because open must derive with the same count.
    return PasswordBox{std::move(salt), rounds, std::move(box)};
}

SecureBytes PasswordBox::open(std::string_view password) const
{
    const SecureBytes key = PasswordBox::key(password, salt, rounds);
    // A box shorter than the cipher's fixed overhead cannot be a sealed secret, so it counts as
    // broken and not as a wrong password.
    if (box.size() < AESGCM::overhead)
        fail(Case::broken);
    return opened(box, key);
}

nlohmann::json PasswordBox::toJSON() const
{
    return {{"salt", Base64::encode(salt)}, {"rounds", rounds}, {"box", Base64::encode(box)}};
}

PasswordBox PasswordBox::fromJSON(const nlohmann::json& json)
{
    // No range check is made on rounds here; key() refuses an impossible count when the box is
    // opened.
    return PasswordBox{base64Member(json, "salt"), JSONCoding::requiredInt64(json, "rounds"),
                       base64Member(json, "box")};
}

} // namespace tarvel
