/*
 * Seals and opens AES-256-GCM boxes through OpenSSL's EVP interface. Both directions build their
 * context with the same helper, which sets the nonce length, key and nonce and feeds any
 * associated data. The callers then stream the text and finish with the tag: seal reads the tag
 * out, while open sets it before the final step that checks it.
 */
#include "TarvelKit/Crypto/AESGCM.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cassert>
#include <memory>

namespace tarvel::AESGCM {
namespace {

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

int length(std::size_t size)
{
    // OpenSSL takes lengths as int; the size is narrowed without any check.
    return static_cast<int>(size);
}

CipherContext context(const SecureBytes& key, ByteView nonce, ByteView associatedData, bool encrypting)
{
    // The key size is checked only in builds with assertions on.
    assert(key.size() == keySize);
    CipherContext context(EVP_CIPHER_CTX_new());
    const int encrypt = encrypting ? 1 : 0;
    int ignored = 0;
    // The cipher is chosen first so the nonce length can be set before the key and nonce are
    // loaded. Associated data is fed with no output buffer.
    if (!context || EVP_CipherInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, length(nonce.size()), nullptr) != 1
        || EVP_CipherInit_ex(context.get(), nullptr, nullptr, key.data(), nonce.data(), encrypt) != 1
        || (!associatedData.empty()
            && EVP_CipherUpdate(context.get(), nullptr, &ignored, associatedData.data(), length(associatedData.size()))
                != 1))
        throw Failure();
    return context;
}

} // namespace

ByteString seal(const SecureBytes& key, ByteView plaintext, ByteView associatedData)
{
    // The box is allocated whole: 12 bytes of nonce, the ciphertext as long as the plaintext, then
    // 16 of tag.
    ByteString box(nonceSize + plaintext.size() + tagSize);
    if (RAND_bytes(box.data(), length(nonceSize)) != 1)
        throw Failure();
    // The nonce just drawn into the box is the nonce the cipher uses.
    auto cipher = context(key, ByteView(box).first(nonceSize), associatedData, true);
    int written = 0;
    int finalWritten = 0;
    if (EVP_EncryptUpdate(cipher.get(), box.data() + nonceSize, &written, plaintext.data(), length(plaintext.size()))
            != 1
        || EVP_EncryptFinal_ex(cipher.get(), box.data() + nonceSize + written, &finalWritten) != 1
        || static_cast<std::size_t>(written + finalWritten) != plaintext.size()
        || EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_GET_TAG, length(tagSize),
                               box.data() + nonceSize + plaintext.size())
            != 1)
        throw Failure();
    return box;
}

std::optional<SecureBytes> open(const SecureBytes& key, ByteView box, ByteView associatedData)
{
    if (box.size() < overhead)
        return std::nullopt;
    const ByteView nonce = box.first(nonceSize);
    // A 40-byte box holds 12 bytes of nonce, 12 of ciphertext and 16 of tag.
    const ByteView ciphertext = box.subspan(nonceSize, box.size() - overhead);
    ByteString tag(box.end() - static_cast<std::ptrdiff_t>(tagSize), box.end());

    auto cipher = context(key, nonce, associatedData, false);
    SecureBytes plaintext(ciphertext.size());
    int written = 0;
    if (EVP_DecryptUpdate(cipher.get(), plaintext.data(), &written, ciphertext.data(), length(ciphertext.size())) != 1
        || EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_TAG, length(tagSize), tag.data()) != 1)
        throw Failure();
    int finalWritten = 0;
    // The tag is checked here: a wrong key and a changed nonce, ciphertext or tag all end the same way.
    if (EVP_DecryptFinal_ex(cipher.get(), plaintext.data() + written, &finalWritten) != 1)
        return std::nullopt;
    return plaintext;
}

} // namespace tarvel::AESGCM
