#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tarvel {

// Case rules for hex digits, addresses and other machine text, where only ASCII letters can be
// valid and anything else is left for the reader to refuse. Text a person wrote goes through
// Unicode.hpp instead.
namespace ASCII {

inline bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
inline bool isLower(char c) { return c >= 'a' && c <= 'z'; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isAlphanumeric(char c) { return isUpper(c) || isLower(c) || isDigit(c); }

inline std::string lowercased(std::string_view text)
{
    std::string out(text);
    for (auto& c : out)
        if (isUpper(c))
            c = static_cast<char>(c - 'A' + 'a');
    return out;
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
        if (c < '0' || c > '9')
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

} // namespace ASCII
} // namespace tarvel
