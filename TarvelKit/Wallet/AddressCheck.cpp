#include "TarvelKit/Wallet/AddressCheck.hpp"

#include "TarvelKit/Encoding/Base58.hpp"
#include "TarvelKit/Bitcoin/SegwitAddress.hpp"
#include "TarvelKit/Encoding/Bytes.hpp"
#include "TarvelKit/Encoding/Unicode.hpp"

namespace tarvel::AddressCheck {

bool isEVM(std::string_view text)
{
    const std::string_view address = Unicode::trimmed(text, Unicode::isWhiteSpace);
    return (address.starts_with("0x") || address.starts_with("0X")) && address.size() == 42 &&
           Bytes::fromHex(address).has_value();
}

bool isTron(std::string_view text)
{
    const std::string_view address = Unicode::trimmed(text, Unicode::isWhiteSpace);
    const auto payload = Base58Check::decode(address, 21);
    return payload && payload->size() == 21 && payload->front() == 0x41;
}

bool isSolana(std::string_view text)
{
    const std::string_view address = Unicode::trimmed(text, Unicode::isWhiteSpace);
    if (address.size() < 32 || address.size() > 44)
        return false;
    const auto bytes = Base58::decode(address, 32);
    return bytes && bytes->size() == 32;
}

bool isBitcoin(std::string_view text)
{
    return SegwitAddress::isValid(Unicode::trimmed(text, Unicode::isWhiteSpace));
}

} // namespace tarvel::AddressCheck
