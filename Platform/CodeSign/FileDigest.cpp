/*
 * Computes SHA-256 over whatever remains to be read from an open descriptor using OpenSSL's EVP
 * interface. It feeds the digest 64 KiB pieces and returns none on a read failure, a digest
 * failure or input beyond the limit.
 */
#include "Platform/CodeSign/FileDigest.hpp"

#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>

namespace tarvel::FileDigest {

std::optional<ByteString> sha256(int fd, std::uint64_t limit)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return std::nullopt;
    std::array<unsigned char, 65536> buffer{};
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        // Reads interrupted by a signal are retried.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        total += static_cast<std::uint64_t>(count);
        // The total is tested before the piece is hashed, so exactly `limit` bytes still pass and
        // one more byte returns none.
        if (total > limit || EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(count)) != 1)
            return std::nullopt;
    }
    ByteString digest(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &size) != 1)
        return std::nullopt;
    digest.resize(size);
    return digest;
}

} // namespace tarvel::FileDigest
