#include "TarvelKit/Signing/PasswordBox.hpp"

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
static_assert(boxLabel.size() == 23);

constexpr std::size_t keySize = 32;
constexpr std::size_t nonceSize = 12;
constexpr std::size_t tagSize = 16;

[[noreturn]] void fail(Case kind)
{
    throw PasswordBox::Problem(kind);
}

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

CipherContext gcmContext(const SecureBytes& key, ByteView nonce, bool encrypting)
{
    CipherContext context(EVP_CIPHER_CTX_new());
    const int encrypt = encrypting ? 1 : 0;
    if (!context || EVP_CipherInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) != 1
        || EVP_CipherInit_ex(context.get(), nullptr, nullptr, key.data(), nonce.data(), encrypt) != 1)
        fail(Case::broken);
    int ignored = 0;
    if (EVP_CipherUpdate(context.get(), nullptr, &ignored, asBytes(boxLabel).data(), static_cast<int>(boxLabel.size()))
        != 1)
        fail(Case::broken);
    return context;
}

ByteString randomBytes(std::size_t count)
{
    ByteString bytes(count);
    if (RAND_bytes(bytes.data(), static_cast<int>(count)) != 1)
        fail(Case::broken);
    return bytes;
}

ByteString sealed(ByteView secret, const SecureBytes& key)
{
    ByteString box = randomBytes(nonceSize);
    box.resize(nonceSize + secret.size() + tagSize);
    auto context = gcmContext(key, ByteView(box).first(nonceSize), true);
    int written = 0;
    int finalWritten = 0;
    if (EVP_EncryptUpdate(context.get(), box.data() + nonceSize, &written, secret.data(),
                          static_cast<int>(secret.size()))
            != 1
        || EVP_EncryptFinal_ex(context.get(), box.data() + nonceSize + written, &finalWritten) != 1
        || static_cast<std::size_t>(written + finalWritten) != secret.size()
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tagSize),
                               box.data() + nonceSize + secret.size())
            != 1)
        fail(Case::broken);
    return box;
}

SecureBytes opened(ByteView box, const SecureBytes& key)
{
    const ByteView nonce = box.first(nonceSize);
    const ByteView ciphertext = box.subspan(nonceSize, box.size() - nonceSize - tagSize);
    ByteString tag(box.end() - static_cast<std::ptrdiff_t>(tagSize), box.end());

    auto context = gcmContext(key, nonce, false);
    SecureBytes plaintext(ciphertext.size());
    int written = 0;
    if (EVP_DecryptUpdate(context.get(), plaintext.data(), &written, ciphertext.data(),
                          static_cast<int>(ciphertext.size()))
            != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tagSize), tag.data()) != 1)
        fail(Case::broken);
    int finalWritten = 0;
    // The tag is checked here: a wrong key and a changed nonce, ciphertext or tag all end the same way.
    if (EVP_DecryptFinal_ex(context.get(), plaintext.data() + written, &finalWritten) != 1)
        fail(Case::wrong);
    return plaintext;
}

ByteString base64Member(const nlohmann::json& json, std::string_view key)
{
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
        static const std::string sentence =
            "Use at least " + std::to_string(minimumPasswordLength) + " characters.";
        return sentence.c_str();
    }
    case Case::broken:
        break;
    }
    return "The saved wallet can't be opened.";
}

SecureBytes PasswordBox::key(std::string_view password, ByteView salt, std::int64_t rounds)
{
    // The derivation counts in 32 bits; a stored count beyond that can't be what made the key.
    if (rounds < 0 || rounds > std::numeric_limits<std::uint32_t>::max())
        fail(Case::broken);

    SecureString normalized = Unicode::nfkcSecret(password);
    std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_PBKDF2, nullptr),
                                                           &EVP_KDF_free);
    std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> context(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr,
                                                                      &EVP_KDF_CTX_free);
    if (!context)
        fail(Case::broken);

    std::uint64_t iterations = static_cast<std::uint64_t>(rounds);
    // The count and salt are the caller's and the stored box's; the compliance floor of the
    // library's own checks is not this format's rule.
    int withoutFloor = 1;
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
    if (EVP_KDF_derive(context.get(), derived.data(), derived.size(), params) != 1)
        fail(Case::broken);
    return derived;
}

PasswordBox PasswordBox::seal(ByteView secret, std::string_view password, std::int64_t rounds)
{
    if (Unicode::characterCount(password) < minimumPasswordLength)
        fail(Case::weak);
    ByteString salt = randomBytes(saltSize);
    const SecureBytes key = PasswordBox::key(password, salt, rounds);
    ByteString box = sealed(secret, key);
    return PasswordBox{std::move(salt), rounds, std::move(box)};
}

SecureBytes PasswordBox::open(std::string_view password) const
{
    const SecureBytes key = PasswordBox::key(password, salt, rounds);
    if (box.size() < nonceSize + tagSize)
        fail(Case::broken);
    return opened(box, key);
}

nlohmann::json PasswordBox::toJSON() const
{
    return {{"salt", Base64::encode(salt)}, {"rounds", rounds}, {"box", Base64::encode(box)}};
}

PasswordBox PasswordBox::fromJSON(const nlohmann::json& json)
{
    return PasswordBox{base64Member(json, "salt"), JSONCoding::requiredInt64(json, "rounds"),
                       base64Member(json, "box")};
}

} // namespace tarvel
