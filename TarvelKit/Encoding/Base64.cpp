/*
 * Converts bytes to standard padded Base64 and back. One template writes the text into either a
 * plain string or a wiping SecureString, so public and secret output share the same grouping code.
 * Decoding looks each character up in a table built at compile time and refuses any text that
 * breaks the strict form, including stray bits in the last group.
 */
#include "TarvelKit/Encoding/Base64.hpp"

#include <array>

namespace tarvel::Base64 {
namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr int notInAlphabet = -1;

// Each of the 256 byte values maps to its index in the alphabet, or to notInAlphabet; '=' maps to
// notInAlphabet as well, so padding inside the data is refused by the lookup.
constexpr std::array<int, 256> valueTable()
{
    std::array<int, 256> table{};
    table.fill(notInAlphabet);
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
    return table;
}

constexpr auto values = valueTable();

template <class Text>
void encodeInto(Text& out, ByteView bytes)
{
    // Each step packs up to 3 bytes into the top 24 bits of group and writes 4 characters; a short
    // last group writes take+1 characters and then '='. The single byte 0x4d gives group 0x4d0000
    // and the text "TQ==".
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t take = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = std::uint32_t{bytes[i]} << 16;
        if (take > 1)
            group |= std::uint32_t{bytes[i + 1]} << 8;
        if (take > 2)
            group |= bytes[i + 2];
        for (std::size_t k = 0; k < 4; ++k)
            out.push_back(k <= take ? alphabet[(group >> (18 - 6 * k)) & 0x3f] : '=');
    }
}

} // namespace

std::string encode(ByteView bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    encodeInto(out, bytes);
    return out;
}

SecureString encodeSecret(ByteView bytes)
{
    SecureString out;
    encodeInto(out, bytes);
    return out;
}

std::optional<ByteString> decode(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    // At most two '=' are counted; a third from the end stays in the data part and fails the
    // alphabet lookup.
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;

    ByteString out;
    out.reserve(text.size() / 4 * 3);
    const std::size_t dataLength = text.size() - padding;
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < dataLength; ++i) {
        const int value = values[static_cast<unsigned char>(text[i])];
        if (value == notInAlphabet)
            return std::nullopt;
        group = group << 6 | static_cast<std::uint32_t>(value);
        if (i % 4 == 3) {
            out.push_back(static_cast<std::uint8_t>(group >> 16));
            out.push_back(static_cast<std::uint8_t>(group >> 8));
            out.push_back(static_cast<std::uint8_t>(group));
            group = 0;
        }
    }
    // The last group: 2 characters give one byte, 3 give two; the bits beyond them must be zero
    // so that every byte string has exactly one text form.
    const std::size_t tail = dataLength % 4;
    if (tail == 2) {
        if (group & 0x0f)
            return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(group >> 4));
    } else if (tail == 3) {
        if (group & 0x03)
            return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(group >> 10));
        out.push_back(static_cast<std::uint8_t>(group >> 2));
    } else if (tail == 1) {
        return std::nullopt;
    }
    return out;
}

} // namespace tarvel::Base64
