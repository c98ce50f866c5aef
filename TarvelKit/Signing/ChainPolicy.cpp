#include "TarvelKit/Signing/ChainPolicy.hpp"

#include "TarvelKit/Encoding/UInt256.hpp"
#include "TarvelKit/Encoding/Unicode.hpp"

namespace tarvel::ChainPolicy {
namespace {

// A token's decimals is a byte on every chain that has them; a larger count only pads zeros.
constexpr std::int64_t maxDecimals = 255;

} // namespace

std::string formatUnits(std::string_view units, std::int64_t decimals)
{
    auto value = UInt256::fromDecimal(units);
    if (!value || decimals < 0 || decimals > maxDecimals)
        return std::string(units);
    std::string digits = value->description();
    if (decimals == 0)
        return digits;
    auto places = static_cast<std::size_t>(decimals);
    if (places >= digits.size())
        digits.insert(0, places - digits.size() + 1, '0');
    std::string whole = digits.substr(0, digits.size() - places);
    std::string fraction = digits.substr(digits.size() - places);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    return fraction.empty() ? whole : whole + "." + fraction;
}

std::string shortForm(std::string_view address)
{
    return Unicode::abbreviated(address, 15);
}

} // namespace tarvel::ChainPolicy
