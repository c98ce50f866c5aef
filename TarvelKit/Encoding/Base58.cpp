/*
 * Encodes and decodes Base58 by repeated base conversion over digit arrays kept least significant
 * first. Each leading zero byte stands as a leading '1', and each leading '1' decodes back to a
 * zero byte. Base58Check appends the first four bytes of a double SHA-256 of the payload and
 * checks them on decode. decode refuses text longer than maxTextLength allows before doing any
 * arithmetic, and refuses results longer than the byte limit afterwards.
 */
#include "TarvelKit/Encoding/Base58.hpp"

#include "TarvelKit/Encoding/ASCII.hpp"

#include <algorithm>

namespace tarvel {
namespace {

constexpr std::string_view alphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
constexpr std::size_t checksumSize = 4;

constexpr auto digitValues = ASCII::digitValues(alphabet);

ByteString checksum(ByteView payload)
{
    const ByteString digest = Bytes::sha256d(payload);
    return ByteString(digest.begin(), digest.begin() + checksumSize);
}

} // namespace

std::string Base58::encode(ByteView bytes)
{
    const std::size_t leadingZeros = static_cast<std::size_t>(
        std::find_if(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; }) - bytes.begin());

    // Base-58 digits, least significant first.
    std::vector<std::uint8_t> digits;
    // 138/100 slightly exceeds log 256 / log 58, the number of base-58 digits per byte, so the
    // reservation covers the result.
    digits.reserve(bytes.size() * 138 / 100 + 1);
    for (std::uint8_t byte : bytes.subspan(leadingZeros)) {
        std::uint32_t carry = byte;
        for (auto& digit : digits) {
            // Multiplies the number so far by 256 and adds the byte; each digit keeps its
            // remainder mod 58 and passes the rest up as carry. Example: bytes 0x01 0x00 give 256
            // = 4 × 58 + 24, so the digits are 24 then 4, and the text is "5R".
            carry += std::uint32_t(digit) << 8;
            digit = static_cast<std::uint8_t>(carry % 58);
            carry /= 58;
        }
        for (; carry > 0; carry /= 58)
            digits.push_back(static_cast<std::uint8_t>(carry % 58));
    }

    std::string text(leadingZeros, '1');
    text.reserve(leadingZeros + digits.size());
    for (auto it = digits.rbegin(); it != digits.rend(); ++it)
        text.push_back(alphabet[*it]);
    return text;
}

std::optional<ByteString> Base58::decode(std::string_view text, std::size_t maxBytes)
{
    if (text.size() > maxTextLength(maxBytes))
        return std::nullopt;
    // Text made only of ones stands for all zero bytes and leaves nothing for the loop.
    const std::size_t leadingOnes = text.find_first_not_of('1') == std::string_view::npos
                                        ? text.size()
                                        : text.find_first_not_of('1');

    // The number's bytes, least significant first.
    ByteString bytes;
    // 733/1000 slightly exceeds log 58 / log 256, the number of bytes per base-58 digit.
    bytes.reserve(text.size() * 733 / 1000 + 1);
    for (char c : text.substr(leadingOnes)) {
        const int value = digitValues[static_cast<unsigned char>(c)];
        if (value < 0)
            return std::nullopt;
        std::uint32_t carry = static_cast<std::uint32_t>(value);
        for (auto& byte : bytes) {
            // The same conversion in reverse: multiply the bytes by 58, add the digit, and carry
            // each overflow into the next byte.
            carry += std::uint32_t(byte) * 58;
            byte = static_cast<std::uint8_t>(carry & 0xff);
            carry >>= 8;
        }
        for (; carry > 0; carry >>= 8)
            bytes.push_back(static_cast<std::uint8_t>(carry & 0xff));
    }

    // The limit counts the restored zero bytes as well as the number's own bytes.
    if (leadingOnes + bytes.size() > maxBytes)
        return std::nullopt;
    ByteString out(leadingOnes, 0);
    out.insert(out.end(), bytes.rbegin(), bytes.rend());
    return out;
}

std::string Base58Check::encode(ByteView payload)
{
    return Base58::encode(concat({payload, checksum(payload)}));
}

std::optional<ByteString> Base58Check::decode(std::string_view text, std::size_t maxPayloadBytes)
{
    auto bytes = Base58::decode(text, maxPayloadBytes + checksumSize);
    // The Base58 limit includes the four checksum bytes. Text that decodes to fewer than four
    // bytes cannot hold a checksum and is refused.
    if (!bytes || bytes->size() < checksumSize)
        return std::nullopt;
    const ByteView all(*bytes);
    const ByteView payload = all.first(all.size() - checksumSize);
    const ByteView check = all.last(checksumSize);
    const ByteString expected = checksum(payload);
    if (!std::equal(check.begin(), check.end(), expected.begin()))
        return std::nullopt;
    return ByteString(payload.begin(), payload.end());
}

} // namespace tarvel
