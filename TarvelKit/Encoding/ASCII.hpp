#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

// Case rules for hex digits, addresses and other machine text, where only ASCII letters can be
// valid and anything else is left for the reader to refuse. Text a person wrote goes through
// Unicode.hpp instead.
namespace ASCII {

inline bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
inline bool isLower(char c) { return c >= 'a' && c <= 'z'; }
inline bool isLetter(char c) { return isUpper(c) || isLower(c); }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isAlphanumeric(char c) { return isLetter(c) || isDigit(c); }
inline char lowercased(char c) { return isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
inline char uppercased(char c) { return isLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

// True for empty text too: callers that need a digit check the length themselves.
inline bool allDigits(std::string_view text) { return std::all_of(text.begin(), text.end(), isDigit); }

// `prefix` and then exactly `count` letters or digits: a name mkstemp or mkdtemp made from it.
inline bool isPrefixThenAlphanumerics(std::string_view text, std::string_view prefix, std::size_t count)
{
    return text.size() == prefix.size() + count && text.starts_with(prefix) &&
           std::all_of(text.end() - static_cast<std::ptrdiff_t>(count), text.end(), isAlphanumeric);
}

// The value of a hex digit of either case, -1 for anything else.
inline int hexDigitValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

inline bool isHexDigit(char c) { return hexDigitValue(c) >= 0; }

inline std::string lowercased(std::string_view text)
{
    std::string out(text);
    for (auto& c : out)
        c = lowercased(c);
    return out;
}

inline bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return lowercased(x) == lowercased(y); });
}

inline bool hasUpper(std::string_view text) { return std::any_of(text.begin(), text.end(), isUpper); }
inline bool hasLower(std::string_view text) { return std::any_of(text.begin(), text.end(), isLower); }

// One or more decimal digits, within 64 bits; no sign, space or separator.
inline std::optional<std::uint64_t> decimalUInt64(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (!isDigit(c))
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// The value of each byte as a digit of the alphabet (its position there), -1 for bytes outside it.
constexpr std::array<int, 256> digitValues(std::string_view alphabet)
{
    std::array<int, 256> values{};
    values.fill(-1);
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
    return values;
}

// Whether a carriage return directly before a line feed ends the line with it. Machine text read
// line by line (signed messages) keeps the carriage return inside the line, so it can be refused
// there; text compared character by character treats the pair as one character that is not a
// line feed, so the pair does not break the line at all.
enum class CRLF { lineFeedEndsLine, pairIsNoBreak };

// Every piece between line breaks, empty ones included; the breaks themselves are dropped.
inline std::vector<std::string_view> lines(std::string_view text, CRLF rule)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' || (rule == CRLF::pairIsNoBreak && i > 0 && text[i - 1] == '\r'))
            continue;
        out.push_back(text.substr(start, i - start));
        start = i + 1;
    }
    out.push_back(text.substr(start));
    return out;
}

} // namespace ASCII
} // namespace tarvel
