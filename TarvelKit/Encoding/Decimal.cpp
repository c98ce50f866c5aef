/*
 * Implements exact decimal arithmetic on an arbitrary-precision coefficient and a power-of-ten
 * exponent. Every constructor normalises, so operators build results as a raw coefficient and
 * exponent and leave trailing-zero removal to the constructor. parse turns text into digits and an
 * exponent within fixed limits, text writes them back without an exponent, and rounded is the one
 * step that drops digits.
 */
#include "TarvelKit/Encoding/Decimal.hpp"

#include "TarvelKit/Encoding/ASCII.hpp"

#include <algorithm>
#include <limits>

namespace tarvel {
namespace {

using Coefficient = Decimal::Coefficient;

Coefficient powerOfTen(int exponent)
{
    return boost::multiprecision::pow(Coefficient(10), static_cast<unsigned>(exponent));
}

// Built in chunks rather than through the library's text constructor, which reads a leading
// zero as an octal prefix.
Coefficient coefficientFromDigits(std::string_view digits)
{
    // Eighteen nines are below 2^64, so a chunk always fits in part; each chunk shifts the value
    // up by its own length in decimal places.
    constexpr std::size_t chunk = 18;
    Coefficient value = 0;
    for (std::size_t start = 0; start < digits.size(); start += chunk) {
        auto piece = digits.substr(start, chunk);
        std::uint64_t part = 0;
        for (char c : piece)
            part = part * 10 + static_cast<std::uint64_t>(c - '0');
        value = value * powerOfTen(static_cast<int>(piece.size())) + part;
    }
    return value;
}

std::size_t countDigits(std::string_view text, std::size_t from)
{
    std::size_t i = from;
    while (i < text.size() && ASCII::isDigit(text[i]))
        ++i;
    return i - from;
}

// The written exponent after "e"/"E", within ±maxWrittenExponent.
std::optional<int> parseExponent(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || countDigits(text, 0) != text.size())
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        // The bound is checked after each digit, so value stays near 10,000 at most and never
        // overflows int.
        value = value * 10 + (c - '0');
        if (value > Decimal::maxWrittenExponent)
            return std::nullopt;
    }
    return negative ? -value : value;
}

Coefficient roundQuotient(const Coefficient& value, const Coefficient& divisor, Decimal::Rounding mode)
{
    Coefficient quotient = value / divisor; // truncates toward zero
    if (mode == Decimal::Rounding::towardZero)
        return quotient;
    Coefficient remainder = value % divisor; // carries the sign of value
    Coefficient twiceRest = boost::multiprecision::abs(remainder) * 2;
    // Half-even: away from zero when the dropped part is over half the divisor, or exactly half
    // and the truncated quotient is odd. 0.125 to 2 digits is 125 over 10: quotient 12, twiceRest
    // 10 equals the divisor and 12 is even, so 0.12. Adding the sign moves a negative quotient
    // further below zero.
    bool awayFromZero = twiceRest > divisor || (twiceRest == divisor && boost::multiprecision::bit_test(quotient, 0));
    if (awayFromZero)
        quotient += value.sign();
    return quotient;
}

} // namespace

Decimal::Decimal(std::int64_t integer) : coefficient_(integer)
{
    normalise();
}

Decimal::Decimal(Coefficient coefficient, int exponent) : coefficient_(std::move(coefficient)), exponent_(exponent)
{
    normalise();
}

void Decimal::normalise()
{
    // Zero gets exponent 0 so that every zero compares equal through operator==.
    if (coefficient_.is_zero()) {
        exponent_ = 0;
        return;
    }
    // Decimal(1500) becomes 15 × 10^2.
    while (coefficient_ % 10 == 0) {
        coefficient_ /= 10;
        ++exponent_;
    }
}

std::optional<Decimal> Decimal::parse(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    std::size_t wholeLength = countDigits(text, 0);
    std::string_view whole = text.substr(0, wholeLength);
    std::string_view fraction;
    std::size_t at = wholeLength;
    // Either side of the point may be empty but not both: "1." and ".5" are accepted, "." is not.
    if (at < text.size() && text[at] == '.') {
        fraction = text.substr(at + 1, countDigits(text, at + 1));
        at += 1 + fraction.size();
    }
    if (whole.empty() && fraction.empty())
        return std::nullopt;
    if (whole.size() + fraction.size() > maxDigits)
        return std::nullopt;
    int written = 0;
    // Anything left that is not an exponent, such as a space or a second point, refuses the text.
    if (at < text.size()) {
        if (text[at] != 'e' && text[at] != 'E')
            return std::nullopt;
        auto exponent = parseExponent(text.substr(at + 1));
        if (!exponent)
            return std::nullopt;
        written = *exponent;
    }
    // The fraction length moves the exponent down: "1.25e1" has coefficient 125 and exponent 1 − 2
    // = −1, which is 12.5.
    auto exponent = static_cast<long long>(written) - static_cast<long long>(fraction.size());
    if (exponent < std::numeric_limits<int>::min())
        return std::nullopt;

    std::string digits;
    digits.reserve(whole.size() + fraction.size());
    digits.append(whole).append(fraction);
    auto coefficient = coefficientFromDigits(digits);
    if (negative)
        coefficient = -coefficient;
    return Decimal(std::move(coefficient), static_cast<int>(exponent));
}

std::string Decimal::text(int minFractionDigits) const
{
    std::string digits = boost::multiprecision::abs(coefficient_).str();
    std::string whole;
    std::string fraction;
    if (exponent_ >= 0) {
        whole = digits + std::string(static_cast<std::size_t>(exponent_), '0');
    } else {
        auto fractionLength = static_cast<std::size_t>(-static_cast<long long>(exponent_));
        // Leading zeros make the digits one longer than the fraction, so at least one whole digit
        // remains: 5 × 10^−3 becomes "0005", split into "0" and "005", giving "0.005".
        if (digits.size() <= fractionLength)
            digits.insert(0, fractionLength - digits.size() + 1, '0');
        whole = digits.substr(0, digits.size() - fractionLength);
        fraction = digits.substr(digits.size() - fractionLength);
    }
    if (minFractionDigits > 0 && fraction.size() < static_cast<std::size_t>(minFractionDigits))
        fraction.append(static_cast<std::size_t>(minFractionDigits) - fraction.size(), '0');

    std::string out = sign() < 0 ? "-" : "";
    out += whole;
    if (!fraction.empty())
        out += "." + fraction;
    return out;
}

Decimal Decimal::timesPowerOfTen(int places) const
{
    return Decimal(coefficient_, exponent_ + places);
}

Decimal Decimal::rounded(int fractionDigits, Rounding mode) const
{
    int targetExponent = -fractionDigits;
    // A value already within the target is returned as is, so rounding never adds fraction zeros;
    // text does that.
    if (exponent_ >= targetExponent)
        return *this;
    auto divisor = powerOfTen(targetExponent - exponent_);
    return Decimal(roundQuotient(coefficient_, divisor, mode), targetExponent);
}

Decimal Decimal::operator-() const
{
    return Decimal(-coefficient_, exponent_);
}

Decimal operator+(const Decimal& a, const Decimal& b)
{
    // Both coefficients are scaled to the smaller exponent: 1.5 (15 × 10^−1) plus 2 gives 15 + 20
    // = 35 at −1, which is 3.5.
    int common = std::min(a.exponent_, b.exponent_);
    return Decimal(a.coefficient_ * powerOfTen(a.exponent_ - common) + b.coefficient_ * powerOfTen(b.exponent_ - common),
                   common);
}

Decimal operator-(const Decimal& a, const Decimal& b)
{
    return a + (-b);
}

Decimal operator*(const Decimal& a, const Decimal& b)
{
    return Decimal(a.coefficient_ * b.coefficient_, a.exponent_ + b.exponent_);
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b)
{
    // Ordering comes from the sign of the exact difference, so values of any size compare without
    // rounding.
    auto difference = (a - b).sign();
    return difference < 0 ? std::strong_ordering::less
                          : difference > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

} // namespace tarvel
