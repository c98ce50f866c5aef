/*
 * Reads typed values out of members of parsed JSON objects without trusting the member's kind.
 * Each reader looks the key up with JSONValue::find, which gives nothing for a non-object, then
 * branches on what the member holds. Integers are worked out from the exact digit text a number
 * keeps, through truncatedNumber and signedValue, so no value passes through floating point.
 * String members go through parseDecimalInteger, and jsonDecimal builds on jsonString.
 */
#include "TARVEL/Chain/Net/JSONReaders.hpp"

#include "TARVEL/Chain/Catalogue/AmountText.hpp"

#include "TarvelKit/Encoding/ASCII.hpp"
#include "TarvelKit/Encoding/Decimal.hpp"
#include "TarvelKit/Encoding/Unicode.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

namespace tarvel {
namespace {

// Magnitude digits (no sign, at least one digit) and the sign, as a signed 64-bit integer.
std::optional<std::int64_t> signedValue(bool negative, std::string_view digits)
{
    // Leading zeros, which the zero-padded digits from truncatedNumber can carry, are dropped
    // while at least one digit remains.
    while (digits.size() > 1 && digits.front() == '0')
        digits.remove_prefix(1);
    std::uint64_t magnitude = 0;
    // from_chars reports result_out_of_range for anything above 2^64-1, so an oversized magnitude
    // gives no value.
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    constexpr auto maxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!negative)
        return magnitude <= maxPositive ? std::optional<std::int64_t>(static_cast<std::int64_t>(magnitude))
                                        : std::nullopt;
    // A negative magnitude may reach 2^63, one more than the positive limit; it maps to the int64
    // minimum, which negation cannot produce.
    if (magnitude > maxPositive + 1)
        return std::nullopt;
    return magnitude == maxPositive + 1 ? std::numeric_limits<std::int64_t>::min()
                                        : -static_cast<std::int64_t>(magnitude);
}

// "+42", "-42", "42": a sign, then one or more ASCII digits and nothing else.
std::optional<std::int64_t> parseDecimalInteger(std::string_view text)
{
    bool negative = false;
    // A '+' is accepted and dropped; a lone sign leaves empty text and gives no value.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !ASCII::allDigits(text))
        return std::nullopt;
    return signedValue(negative, text);
}

// The integer part of a JSON number's text, computed on its digits so that no precision is lost.
std::optional<std::int64_t> truncatedNumber(std::string_view text)
{
    bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    // The grammar is not checked here: a JSONValue number text has already passed isNumberText or
    // came from std::to_string.
    std::size_t exponentAt = text.find_first_of("eE");
    std::string_view mantissa = text.substr(0, exponentAt);
    constexpr long long exponentLimit = 1'000'000;
    long long exponent = 0;
    if (exponentAt != std::string_view::npos) {
        std::string_view exponentText = text.substr(exponentAt + 1);
        // from_chars refuses a leading '+', so it is removed first; an exponent too large for long
        // long takes its sign's limit.
        if (!exponentText.empty() && exponentText.front() == '+')
            exponentText.remove_prefix(1);
        auto [end, error] = std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
        if (error == std::errc::result_out_of_range)
            exponent = exponentText.front() == '-' ? -exponentLimit : exponentLimit;
        else if (error != std::errc() || end != exponentText.data() + exponentText.size())
            return std::nullopt;
        // Far beyond any 64-bit integer either way; clamped so the arithmetic below cannot overflow.
        exponent = std::clamp(exponent, -exponentLimit, exponentLimit);
    }
    std::size_t pointAt = mantissa.find('.');
    // Integer and fraction digits joined: for 2.5E+2, digits is 25 and pointAt is 1.
    std::string digits(mantissa.substr(0, pointAt));
    if (pointAt != std::string_view::npos)
        digits += mantissa.substr(pointAt + 1);
    std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return 0;
    // Where the decimal point falls within `digits` once the exponent is applied.
    long long point = static_cast<long long>(pointAt == std::string_view::npos ? mantissa.size() : pointAt) + exponent;
    // For 2.5E+2, point is 3 and first is 0, so whole becomes 25 padded to 250. For 0.05e1, digits
    // 005 give first 2 and point 2, so the value is below one and truncates to 0.
    if (point <= static_cast<long long>(first))
        return 0;
    // More than 20 integer digits cannot fit in 64 bits; this also bounds the zero padding, so
    // 1e1000000 never builds a huge string.
    if (point - static_cast<long long>(first) > std::numeric_limits<std::uint64_t>::digits10 + 1)
        return std::nullopt;
    std::string whole = digits.substr(0, std::min<std::size_t>(static_cast<std::size_t>(point), digits.size()));
    whole.append(static_cast<std::size_t>(point) - whole.size(), '0');
    return signedValue(negative, whole);
}

} // namespace

std::optional<std::string> jsonString(const JSONValue& object, std::string_view key, std::size_t max)
{
    const JSONValue* member = object.find(key);
    if (!member)
        return std::nullopt;
    // Strings are cut to max; numbers are rewritten through Decimal::parse and never cut.
    if (const std::string* text = member->string())
        return Unicode::prefix(*text, max);
    if (const std::string* number = member->numberText()) {
        // Base-unit readers expect digits, whichever form the node wrote ("1e3", "2.5E+2", "1.0").
        auto value = Decimal::parse(*number);
        return value ? std::optional(value->text()) : std::nullopt;
    }
    if (auto flag = member->boolean())
        return *flag ? "1" : "0";
    return std::nullopt;
}

const JSONValue* jsonObject(const JSONValue& object, std::string_view key)
{
    const JSONValue* member = object.find(key);
    return member && member->isObject() ? member : nullptr;
}

std::optional<std::int64_t> jsonInt(const JSONValue& object, std::string_view key)
{
    const JSONValue* member = object.find(key);
    if (!member)
        return std::nullopt;
    if (const std::string* number = member->numberText())
        return truncatedNumber(*number);
    // A string must be plain signed digits, so "1.5" or "1e3" as a string gives no value, unlike
    // the same number.
    if (const std::string* text = member->string())
        return parseDecimalInteger(*text);
    if (auto flag = member->boolean())
        return *flag ? 1 : 0;
    return std::nullopt;
}

std::optional<Decimal> jsonDecimal(const JSONValue& object, std::string_view key)
{
    // The member is read as jsonString reads it, cut to 40 characters, then given to parseDecimal.
    auto text = jsonString(object, key, 40);
    return text ? parseDecimal(*text) : std::nullopt;
}

} // namespace tarvel
