#pragma once

#include "TarvelKit/Encoding/Decimal.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvel {

// Conversions between the three forms an amount takes: a Decimal (balances, prices, fees, the
// typed amount once read), decimal text (typed and shown) and base-unit digit strings (what
// nodes report and transactions carry). Display text uses "." as the point and "," between
// groups of three integer digits.

// Exactly two fraction digits, rounded toward zero: 1234.567 → "1,234.56".
std::string formatTwoDecimals(const Decimal& value);
// Zero to maxFractionDigits fraction digits without trailing zeros, rounded toward zero.
std::string formatDecimals(const Decimal& value, int maxFractionDigits);
// "$", grouped whole dollars and exactly two cent digits, halves going to the even cent.
std::string formatUSD(const Decimal& value);

// The integer the digits spell, divided by 10^decimals; 0 for empty text or any non-digit.
Decimal decimalFromBaseUnits(std::string_view digits, std::int64_t decimals);
// Significant hex digits a node-supplied quantity may have (512 bits, far above any real amount);
// the bound keeps the conversion cheap however long the text is.
constexpr std::size_t hexQuantityMaxDigits = 128;
// A quantity in hex ("0x" optional, either case) as exact decimal digits, leading zeros of any
// length allowed; "0" when any character is not a hex digit or it has more than
// hexQuantityMaxDigits significant digits.
std::string hexToDecimalDigits(std::string_view hex);
// 1 to 30 digits, optionally a point and 1 to 30 digits, after trimming spaces and tabs.
std::optional<Decimal> parseDecimal(std::string_view text);
// A typed amount as it is handed on: blanks at either end trimmed, "," read as ".".
std::string typedAmount(std::string_view typed);

// The amount field of the send form. At most one of the two is present: the amount without
// leading or trailing zeros, or the message shown under the field. An empty field gives neither.
struct SendAmountCheck {
    std::optional<std::string> amount;
    std::optional<std::string> message;

    friend bool operator==(const SendAmountCheck&, const SendAmountCheck&) = default;
};
SendAmountCheck checkSendAmount(std::string_view text);

} // namespace tarvel
