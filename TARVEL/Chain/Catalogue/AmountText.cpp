/*
 * Formats Decimal values as grouped display text, turns base-unit digits and hex quantities into
 * decimals, and checks typed amounts. Each formatter rounds first; display then writes the sign of
 * the unrounded value, the symbol, and the rounded magnitude with commas from groupThousands.
 * parseDecimal and checkSendAmount share matchesAmountPattern, each with its own digit limits.
 * checkSendAmount also reads "," as the point and strips leading and trailing zeros.
 */
#include "TARVEL/Chain/Catalogue/AmountText.hpp"

#include "TarvelKit/Encoding/ASCII.hpp"

#include "TarvelKit/Encoding/Unicode.hpp"

#include <algorithm>
#include <vector>

namespace tarvel {
namespace {

std::string_view trimSpacesAndTabs(std::string_view text)
{
    // Only spaces and tabs are trimmed, and all-blank text gives the empty view.
    auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// "1234567.5" → "1,234,567.5"; the text has no sign.
std::string groupThousands(std::string_view plain)
{
    auto point = plain.find('.');
    std::string_view whole = plain.substr(0, point);
    std::string out;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A comma precedes each digit that starts a group of three counted from the right:
        // "1234567" has size 7, so commas go before i = 1 and i = 4.
        if (i > 0 && (whole.size() - i) % 3 == 0)
            out.push_back(',');
        out.push_back(whole[i]);
    }
    if (point != std::string_view::npos)
        out.append(plain.substr(point));
    return out;
}

// The sign follows the value before rounding, so a small negative amount still reads as
// negative ("-0.00"), as the platform's number formatting shows it.
std::string display(const Decimal& original, const Decimal& rounded, int minFractionDigits, std::string_view symbol)
{
    auto magnitude = rounded.sign() < 0 ? -rounded : rounded;
    std::string out = original.sign() < 0 ? "-" : "";
    out += symbol;
    // The symbol follows the sign, so -5 in formatUSD reads "-$5.00".
    out += groupThousands(magnitude.text(minFractionDigits));
    return out;
}

// digits{1,max} then optionally "." and digits{minFraction,maxFraction}, and nothing else.
bool matchesAmountPattern(std::string_view text, std::size_t maxWhole, std::size_t minFraction, std::size_t maxFraction)
{
    auto point = text.find('.');
    std::string_view whole = text.substr(0, point);
    // The whole part can't be empty, so ".5" is refused.
    if (whole.empty() || whole.size() > maxWhole || !ASCII::allDigits(whole))
        return false;
    if (point == std::string_view::npos)
        return true;
    std::string_view fraction = text.substr(point + 1);
    // A trailing point, as in "12.", passes only when minFraction is 0.
    return fraction.size() >= minFraction && fraction.size() <= maxFraction && ASCII::allDigits(fraction);
}

std::vector<std::string_view> nonEmptyPieces(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // Since start = end + 1 may equal the size, the piece after a trailing separator is visited
    // too. Empty pieces are skipped, so "1..25." gives "1" and "25".
    while (start <= text.size()) {
        auto end = text.find(separator, start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// The send field takes at most 10 whole digits and 6 fraction digits.
constexpr std::size_t maxSendWholeDigits = 10;
constexpr std::size_t maxSendFractionDigits = 6;

} // namespace

std::string formatTwoDecimals(const Decimal& value)
{
    return display(value, value.rounded(2, Decimal::Rounding::towardZero), 2, "");
}

std::string formatDecimals(const Decimal& value, int maxFractionDigits)
{
    // A negative maxFractionDigits counts as 0.
    return display(value, value.rounded(std::max(maxFractionDigits, 0), Decimal::Rounding::towardZero), 0, "");
}

std::string formatUSD(const Decimal& value)
{
    // Halves go to the even cent: 2.345 gives 2.34 and 2.355 gives 2.36.
    return display(value, value.rounded(2, Decimal::Rounding::halfEven), 2, "$");
}

Decimal decimalFromBaseUnits(std::string_view digits, std::int64_t decimals)
{
    if (digits.empty() || !ASCII::allDigits(digits))
        return Decimal();
    auto value = Decimal::parse(digits);
    if (!value)
        return Decimal();
    // Decimals come from the catalogue (0 to 18). The bound keeps a corrupt figure from building
    // a value whose text could not be shown.
    auto places = static_cast<int>(std::clamp<std::int64_t>(decimals, 0, Decimal::maxWrittenExponent));
    // For example, 1500000 with 6 decimals is 1500000 × 10^-6 = 1.5.
    return value->timesPowerOfTen(-places);
}

std::string hexToDecimalDigits(std::string_view hex)
{
    std::string_view rest = hex;
    if (rest.starts_with("0x") || rest.starts_with("0X"))
        rest.remove_prefix(2);
    if (!std::all_of(rest.begin(), rest.end(), ASCII::isHexDigit))
        return "0";
    // Leading zeros are dropped before the length check, so they may run to any length; all-zero
    // input leaves rest empty and yields "0".
    rest.remove_prefix(std::min(rest.find_first_not_of('0'), rest.size()));
    if (rest.size() > hexQuantityMaxDigits)
        return "0";

    // Each hex digit multiplies the decimal digits by 16 and adds itself. For "ff", the first
    // digit gives [5,1] (15) and the second gives [5,5,2] (255).
    std::vector<int> digits{0}; // least significant first
    for (char c : rest) {
        int carry = ASCII::hexDigitValue(c);
        if (carry < 0)
            return "0";
        for (auto& d : digits) {
            int t = 16 * d + carry;
            d = t % 10;
            carry = t / 10;
        }
        for (; carry > 0; carry /= 10)
            digits.push_back(carry % 10);
    }
    while (digits.size() > 1 && digits.back() == 0)
        digits.pop_back();
    std::string out;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it)
        out.push_back(static_cast<char>('0' + *it));
    return out;
}

std::optional<Decimal> parseDecimal(std::string_view text)
{
    auto trimmed = trimSpacesAndTabs(text);
    if (!matchesAmountPattern(trimmed, 30, 1, 30))
        return std::nullopt;
    return Decimal::parse(trimmed);
}

std::string typedAmount(std::string_view typed)
{
    std::string text(Unicode::trimmed(typed, Unicode::isSpace));
    // Every comma becomes a point, so "1,234.5" is handed on as "1.234.5".
    std::replace(text.begin(), text.end(), ',', '.');
    return text;
}

SendAmountCheck checkSendAmount(std::string_view text)
{
    std::string amount(trimSpacesAndTabs(text));
    std::replace(amount.begin(), amount.end(), ',', '.');
    if (amount.empty())
        return {};

    if (!matchesAmountPattern(amount, maxSendWholeDigits, 0, maxSendFractionDigits)) {
        if (amount.find('.') != std::string::npos) {
            auto pieces = nonEmptyPieces(amount, '.');
            // The last non-empty piece after a point, counted in characters, picks the decimals
            // message: "1.2345678" gives "Up to 6 decimals."
            if (!pieces.empty() && Unicode::characterCount(pieces.back()) > maxSendFractionDigits)
                return {std::nullopt, "Up to 6 decimals."};
        }
        return {std::nullopt, "Enter an amount like 12.50."};
    }

    auto point = amount.find('.');
    std::string whole = amount.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : amount.substr(point + 1);
    // Leading zeros go but one digit always stays: "007" becomes "7", "000" becomes "0".
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
    // Trailing fraction zeros go: "0.500" becomes "0.5", and "0.000" becomes "0", which the zero
    // check then refuses.
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();

    std::string normalised = fraction.empty() ? whole : whole + "." + fraction;
    if (normalised == "0")
        return {std::nullopt, "Enter more than zero."};
    return {normalised, std::nullopt};
}

} // namespace tarvel
