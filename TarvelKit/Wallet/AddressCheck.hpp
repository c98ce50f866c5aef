#pragma once

#include <string_view>

namespace tarvel {

// Quick syntax tests of typed addresses, one per family. Each first trims white space and line
// breaks from both ends. They never throw.
namespace AddressCheck {

// "0x" or "0X" and 40 hex digits of either case; checksum capitals are not tested.
bool isEVM(std::string_view text);
// Base58Check of 21 bytes beginning 0x41.
bool isTron(std::string_view text);
// 32 to 44 characters of Base58 that decode to 32 bytes; on the curve or not.
bool isSolana(std::string_view text);
// A mainnet native segwit version-0 address with a 20-byte program.
bool isBitcoin(std::string_view text);

} // namespace AddressCheck
} // namespace tarvel
