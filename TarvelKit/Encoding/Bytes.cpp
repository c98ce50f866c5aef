/*
 * Converts bytes to lower-case hex and back, and wraps the hashes the address code uses: SHA-256,
 * double SHA-256 and RIPEMD-160 of SHA-256. The rest are fixed-width helpers for big-endian
 * integers and left padding.
 */
#include "TarvelKit/Encoding/Bytes.hpp"

#include "TarvelKit/Crypto/RIPEMD160.hpp"
#include "TarvelKit/Crypto/SecureHash.hpp"
#include "TarvelKit/Encoding/ASCII.hpp"

namespace tarvel::Bytes {
namespace {

constexpr char hexDigits[] = "0123456789abcdef";

} // namespace

std::vector<std::string> hexPairs(ByteView bytes)
{
    std::vector<std::string> pairs;
    pairs.reserve(bytes.size());
    // One two-character string per byte, such as "0a" for 10.
    for (auto b : bytes)
        pairs.push_back({hexDigits[b >> 4], hexDigits[b & 0x0f]});
    return pairs;
}

std::string hex(ByteView bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (auto b : bytes) {
        out.push_back(hexDigits[b >> 4]);
        out.push_back(hexDigits[b & 0x0f]);
    }
    return out;
}

std::string prefixedHex(ByteView bytes)
{
    return "0x" + hex(bytes);
}

std::optional<ByteString> fromHex(std::string_view text)
{
    // A bare "0x" leaves empty text and decodes to no bytes.
    if (text.starts_with("0x") || text.starts_with("0X"))
        text.remove_prefix(2);
    if (text.size() % 2 != 0)
        return std::nullopt;
    ByteString out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        // A negative value from hexDigitValue in either position refuses the whole text.
        int high = ASCII::hexDigitValue(text[i]);
        int low = ASCII::hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return out;
}

// The digest of public bytes is public: copied out of the wiped buffer that holds it at first.
ByteString sha256(ByteView bytes)
{
    const SecureBytes digest = SecureHash::sha256(bytes);
    return ByteString(digest.begin(), digest.end());
}

ByteString sha256d(ByteView bytes)
{
    return sha256(sha256(bytes));
}

ByteString hash160(ByteView bytes)
{
    // RIPEMD-160 is taken over the 32-byte SHA-256 digest, giving 20 bytes.
    return RIPEMD160::hash(sha256(bytes));
}

ByteString be32(std::uint32_t value)
{
    // Most significant byte first: 0x01020304 gives {01, 02, 03, 04}.
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

ByteString leftPad(ByteView bytes, std::size_t n)
{
    // When longer, the leading bytes are dropped: 33 bytes with n = 32 lose the first.
    if (bytes.size() >= n)
        return ByteString(bytes.end() - static_cast<std::ptrdiff_t>(n), bytes.end());
    ByteString out(n - bytes.size(), 0);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

} // namespace tarvel::Bytes
