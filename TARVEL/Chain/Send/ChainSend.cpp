#include "TARVEL/Chain/Send/ChainSend.hpp"

#include "TarvelKit/Encoding/ASCII.hpp"

#include <algorithm>

namespace tarvel {
namespace {

// A token contract states its decimals in one byte; more is no real token, and padding text
// with that many zeros would only exhaust memory.
constexpr std::int64_t maxDecimals = 255;

} // namespace

std::optional<std::string> ChainSend::baseUnits(std::string_view text, std::int64_t decimals)
{
    auto point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    if (fraction.find('.') != std::string_view::npos)
        return std::nullopt;
    if (!ASCII::allDigits(whole) || !ASCII::allDigits(fraction))
        return std::nullopt;
    if (decimals > maxDecimals || static_cast<std::int64_t>(fraction.size()) > decimals)
        return std::nullopt;

    std::string digits(whole);
    digits.append(fraction);
    digits.append(static_cast<std::size_t>(decimals) - fraction.size(), '0');
    auto firstNonZero = digits.find_first_not_of('0');
    if (firstNonZero == std::string::npos)
        return std::nullopt;
    return digits.substr(firstNonZero);
}

std::optional<std::string> ChainSend::txURL(ChainID chain, std::string_view hash)
{
    if (hash.empty())
        return std::nullopt;
    return Chains::explorerPage(chain, chain == ChainID::tron ? "/#/transaction/" : "/tx/", hash);
}

} // namespace tarvel
