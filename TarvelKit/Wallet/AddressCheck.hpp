#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvel {

// Quick syntax tests of typed addresses, one per family. Each first trims white space and line
// breaks from both ends. They never throw.
namespace AddressCheck {

// "0x" or "0X" and 40 hex digits of either case; checksum capitals are not tested.
bool isEVM(std::string_view text);
// An address that passes isEVM, written with its checksum capitals (EIP-55): "0x", then the 40
// digits with each letter in upper case where the matching hex digit of the Keccak-256 of the
// lower-case digits is 8 or more. None for text that fails isEVM.
std::optional<std::string> evmChecksummed(std::string_view text);
// Whether the capitals of an address that passes isEVM hold no typo: digits all in lower case or
// all in upper case carry no checksum and pass; mixed case passes only in its checksum capitals.
// False for text that fails isEVM.
bool evmCapitalsMatch(std::string_view text);
// Base58Check of 21 bytes beginning 0x41.
bool isTron(std::string_view text);
// 32 to 44 characters of Base58 that decode to 32 bytes; on the curve or not.
bool isSolana(std::string_view text);
// A mainnet native segwit version-0 address with a 20-byte program.
bool isBitcoin(std::string_view text);

} // namespace AddressCheck
} // namespace tarvel
