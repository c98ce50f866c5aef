#pragma once

#include <boost/multiprecision/cpp_int.hpp>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace tarvel {

// A base-10 number for balances, prices, fees and typed amounts: coefficient × 10^exponent.
//
// Precision: the coefficient is an arbitrary-precision integer, so parsing, text output,
// comparison, +, − and × are exact, with no cap on significant digits (a 78-digit token balance
// keeps every digit). The only inexact step is `rounded`, where the caller names the number of
// fraction digits and the rounding mode. There is no binary floating point anywhere.
//
// Values are kept normalised (no trailing zeros in the coefficient, zero as 0 × 10^0), so equal
// numbers have equal representations: 1.50 and 1.5 are the same value.
class Decimal {
public:
    // Expression templates are off, so `auto` on coefficient arithmetic holds a number, not a
    // reference to temporaries.
    using Coefficient =
        boost::multiprecision::number<boost::multiprecision::cpp_int_backend<>, boost::multiprecision::et_off>;

    enum class Rounding {
        towardZero, // "down" for display: 0.999 → 0.99, −1.239 → −1.23
        halfEven,   // to the nearest, ties to the even neighbour: 0.125 → 0.12, 0.135 → 0.14
    };

    // parse refuses a written exponent beyond this, so that a short hostile text such as
    // "1e999999999" cannot make a value whose text or rounding would exhaust memory.
    static constexpr int maxWrittenExponent = 1000;
    // parse refuses a text with more digits than this (before the exponent). No real amount comes
    // near it (the largest 256-bit integer has 78 digits); it keeps the cost of reading a
    // node-supplied number bounded however long the text is.
    static constexpr std::size_t maxDigits = 256;

    Decimal() = default;
    Decimal(std::int64_t integer); // NOLINT: implicit, so that `Decimal fee = 0;` reads naturally
    Decimal(Coefficient coefficient, int exponent);

    // Plain decimal text as JSON and programs write it: an optional sign, digits with an
    // optional point (at least one digit on either side), an optional exponent ("e" or "E",
    // an optional sign, digits). No spaces, separators or locale forms; no value otherwise.
    static std::optional<Decimal> parse(std::string_view text);

    // Plain notation without exponent, "-" for negatives, "." as the point, no grouping; no
    // trailing fraction zeros beyond minFractionDigits: 1.5 with 2 gives "1.50", 100 gives "100".
    std::string text(int minFractionDigits = 0) const;

    const Coefficient& coefficient() const noexcept { return coefficient_; }
    int exponent() const noexcept { return exponent_; }
    bool isZero() const noexcept { return coefficient_.is_zero(); }
    // -1, 0 or 1.
    int sign() const noexcept { return coefficient_.sign(); }

    // Exact: the value times 10^places (negative places divide).
    Decimal timesPowerOfTen(int places) const;
    // At most fractionDigits digits after the point (negative values round to tens, hundreds...).
    Decimal rounded(int fractionDigits, Rounding mode) const;

    Decimal operator-() const;
    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);
    friend Decimal operator*(const Decimal& a, const Decimal& b);
    Decimal& operator+=(const Decimal& other) { return *this = *this + other; }
    Decimal& operator-=(const Decimal& other) { return *this = *this - other; }
    Decimal& operator*=(const Decimal& other) { return *this = *this * other; }

    friend bool operator==(const Decimal& a, const Decimal& b) noexcept
    {
        return a.exponent_ == b.exponent_ && a.coefficient_ == b.coefficient_;
    }
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);

private:
    void normalise();

    Coefficient coefficient_{0};
    int exponent_ = 0;
};

inline std::ostream& operator<<(std::ostream& out, const Decimal& value)
{
    return out << value.text();
}

} // namespace tarvel
