/*
 * Checks the written form of EVM, Tron, Solana and Bitcoin addresses after trimming surrounding
 * white space. It also derives the EIP-55 mixed-case form of an EVM address and compares a given
 * address's capitals with it.
 */
#include "TarvelKit/Wallet/AddressCheck.hpp"

#include "TarvelKit/Encoding/Base58.hpp"
#include "TarvelKit/Bitcoin/SegwitAddress.hpp"
#include "TarvelKit/Crypto/Keccak.hpp"
#include "TarvelKit/Encoding/ASCII.hpp"
#include "TarvelKit/Encoding/Bytes.hpp"
#include "TarvelKit/Encoding/Unicode.hpp"

namespace tarvel::AddressCheck {

bool isEVM(std::string_view text)
{
    const std::string_view address = Unicode::trimmed(text, Unicode::isWhiteSpace);
    // The 42 characters are "0x" or "0X" followed by 40 digits; whether the digits are hex is left
    // to Bytes::fromHex.
    return (address.starts_with("0x") || address.starts_with("0X")) && address.size() == 42 &&
           Bytes::fromHex(address).has_value();
}

std::optional<std::string> evmChecksummed(std::string_view text)
{
    if (!isEVM(text))
        return std::nullopt;
    const std::string digits = ASCII::lowercased(Unicode::trimmed(text, Unicode::isWhiteSpace).substr(2));
    // EIP-55 hashes the 40 lower-case digits as ASCII text, not the 20 bytes they stand for.
    const ByteString hash = Keccak::hash256(asBytes(digits));
    std::string out = "0x" + digits;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Digit i uses hash nibble i, which for even i is the high nibble of byte i/2. A letter is
        // capitalised when that nibble is 8 or more; uppercasing a digit 0–9 changes nothing.
        const int nibble = i % 2 == 0 ? hash[i / 2] >> 4 : hash[i / 2] & 0x0f;
        if (nibble >= 8)
            out[2 + i] = ASCII::uppercased(digits[i]);
    }
    return out;
}

bool evmCapitalsMatch(std::string_view text)
{
    const auto checksummed = evmChecksummed(text);
    if (!checksummed)
        return false;
    const std::string_view digits = Unicode::trimmed(text, Unicode::isWhiteSpace).substr(2);
    // Text all in one case carries no checksum and passes; only mixed-case text must equal the
    // checksummed form.
    if (!ASCII::hasUpper(digits) || !ASCII::hasLower(digits))
        return true;
    return digits == std::string_view(*checksummed).substr(2);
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
    // Base58 text of 32 bytes is 32 to 44 characters long, and the decode must then give exactly
    // 32 bytes.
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
