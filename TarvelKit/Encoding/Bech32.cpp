/*
 * Reads and writes Bech32 text: a human-readable prefix, the separator "1", then 5-bit values
 * drawn from a 32-letter charset, ending in a six-value checksum. encode checks the prefix and
 * length, computes the checksum with polymod over the expanded prefix and data, and maps each
 * value to its letter. decode lowers the text, splits it at the last "1", maps letters back,
 * checks polymod against either variant's constant and strips the checksum. convertBits moves
 * payloads between 8-bit bytes and 5-bit values, and every failure is thrown as an Error whose
 * kind says why.
 */
#include "TarvelKit/Encoding/Bech32.hpp"

#include "TarvelKit/Encoding/ASCII.hpp"

#include <algorithm>

namespace tarvel {
namespace {

constexpr std::string_view charset = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";
constexpr std::size_t checksumSize = 6;
constexpr std::size_t maxLength = 90;
constexpr std::uint32_t bech32Constant = 1;
constexpr std::uint32_t bech32mConstant = 0x2bc830a3;

// A lookup from byte value to charset index, negative for bytes outside the charset; decode runs
// it on lower-cased text, so upper-case letters reach it already folded.
constexpr auto charsetValues = ASCII::digitValues(charset);

bool isMixedCase(std::string_view text)
{
    return ASCII::hasLower(text) && ASCII::hasUpper(text);
}

// Printable ASCII, the only characters a human-readable part may hold.
bool isPrintable(char c)
{
    return c >= 33 && c <= 126;
}

} // namespace

const char* Bech32::Error::what() const noexcept
{
    switch (kind_) {
    case mixedCase: return "The address mixes upper- and lower-case letters.";
    case badCharacter: return "The address has a character that doesn't belong in it.";
    case badChecksum: return "The address has a typo: its checksum doesn't match.";
    case badLength: return "The address is too short or too long.";
    case badConvert: return "The address holds data that doesn't fit its format.";
    }
    return "The address isn't valid.";
}

std::uint32_t Bech32::polymod(ByteView values)
{
    constexpr std::uint32_t generator[5] = {0x3b6a57b2u, 0x26508e6du, 0x1ea119fau, 0x3d4233ddu, 0x2a1462b3u};
    // check holds a 30-bit state; each value shifts in 5 bits, and the 5 bits pushed out at the
    // top pick which generator constants are folded back in.
    std::uint32_t check = 1;
    for (std::uint8_t value : values) {
        const std::uint32_t top = check >> 25;
        check = (check & 0x1ffffffu) << 5 ^ value;
        for (int i = 0; i < 5; ++i)
            if ((top >> i) & 1)
                check ^= generator[i];
    }
    return check;
}

ByteString Bech32::hrpExpand(std::string_view hrp)
{
    ByteString out;
    out.reserve(hrp.size() * 2 + 1);
    // Each prefix character contributes its top 3 bits, then a 0 separates the halves, then its
    // low 5 bits follow, so "bc" becomes {3, 3, 0, 2, 3}.
    for (char c : hrp)
        out.push_back(static_cast<std::uint8_t>(static_cast<unsigned char>(c) >> 5));
    out.push_back(0);
    for (char c : hrp)
        out.push_back(static_cast<std::uint8_t>(static_cast<unsigned char>(c) & 31));
    return out;
}

ByteString Bech32::createChecksum(std::string_view hrp, ByteView data)
{
    const ByteString zeros(checksumSize, 0);
    // The six zeros make room for the checksum; XOR with 1 makes the finished text's polymod equal
    // bech32Constant, so encode only writes the Bech32 variant. The 30-bit result is split into
    // six 5-bit values, highest first.
    const std::uint32_t p = polymod(concat({hrpExpand(hrp), data, zeros})) ^ 1;
    ByteString out(checksumSize);
    for (std::size_t i = 0; i < checksumSize; ++i)
        out[i] = static_cast<std::uint8_t>((p >> (5 * (checksumSize - 1 - i))) & 31);
    return out;
}

ByteString Bech32::convertBits(ByteView values, int from, int to, bool pad)
{
    // Only the bits still to be written are kept, so the accumulator never overflows.
    const std::uint32_t maxValue = (1u << to) - 1;
    // For 8 to 5, keptBits covers 12 bits: at most to-1 bits remain after the inner loop, plus
    // from new ones.
    const std::uint32_t keptBits = (1u << (from + to - 1)) - 1;
    std::uint32_t accumulator = 0;
    int bits = 0;
    ByteString out;
    for (std::uint8_t value : values) {
        if (value >> from)
            throw Error(Error::badConvert);
        accumulator = ((accumulator << from) | value) & keptBits;
        bits += from;
        while (bits >= to) {
            bits -= to;
            out.push_back(static_cast<std::uint8_t>((accumulator >> bits) & maxValue));
        }
    }
    // Padding shifts leftover bits up into one last value: the byte 0xff gives 31, then its 3
    // leftover bits become 28. Without padding, leftover bits must be fewer than from and all
    // zero: {31, 28} from 5 to 8 gives 255 and leaves 2 zero bits, so it is accepted.
    if (pad) {
        if (bits > 0)
            out.push_back(static_cast<std::uint8_t>((accumulator << (to - bits)) & maxValue));
    } else if (bits >= from || ((accumulator << (to - bits)) & maxValue) != 0) {
        throw Error(Error::badConvert);
    }
    return out;
}

std::string Bech32::encode(std::string_view hrp, ByteView data)
{
    if (hrp.empty() || isMixedCase(hrp))
        throw Error(Error::mixedCase);
    // The limit counts the prefix, the separator, one character per data value and the six
    // checksum characters.
    if (hrp.size() + 1 + data.size() + checksumSize > maxLength)
        throw Error(Error::badLength);
    if (!std::all_of(hrp.begin(), hrp.end(), isPrintable))
        throw Error(Error::badCharacter);
    std::string text(hrp);
    text.push_back('1');
    for (std::uint8_t value : concat({data, createChecksum(hrp, data)})) {
        if (value >= charset.size())
            throw Error(Error::badCharacter);
        text.push_back(charset[value]);
    }
    return text;
}

Bech32::Decoded Bech32::decode(std::string_view text)
{
    if (isMixedCase(text))
        throw Error(Error::mixedCase);
    const std::string lower = ASCII::lowercased(text);
    if (lower.size() > maxLength)
        throw Error(Error::badLength);
    // The last "1" is the separator: the charset has no "1", while the prefix may contain one.
    const std::size_t separator = lower.rfind('1');
    if (separator == std::string::npos)
        throw Error(Error::badLength);
    const std::string_view hrp = std::string_view(lower).substr(0, separator);
    const std::string_view dataPart = std::string_view(lower).substr(separator + 1);
    if (dataPart.empty())
        throw Error(Error::badLength);
    if (!std::all_of(hrp.begin(), hrp.end(), isPrintable))
        throw Error(Error::badCharacter);

    ByteString values;
    values.reserve(dataPart.size());
    for (char c : dataPart) {
        const int value = charsetValues[static_cast<unsigned char>(c)];
        if (value < 0)
            throw Error(Error::badCharacter);
        values.push_back(static_cast<std::uint8_t>(value));
    }
    const std::uint32_t check = polymod(concat({hrpExpand(hrp), values}));
    if (check != bech32Constant && check != bech32mConstant)
        throw Error(Error::badChecksum);

    // A data part of six values or fewer yields empty data.
    const std::size_t dataSize = values.size() > checksumSize ? values.size() - checksumSize : 0;
    values.resize(dataSize);
    return {std::string(hrp), std::move(values), check == bech32Constant ? Variant::bech32 : Variant::bech32m};
}

} // namespace tarvel
