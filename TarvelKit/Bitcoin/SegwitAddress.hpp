#pragma once

#include "TarvelKit/Encoding/Bytes.hpp"

#include <string>
#include <string_view>

namespace tarvel::SegwitAddress {

// The mainnet version-0 pay-to-witness-public-key-hash address ("bc1q…", 42 characters) of a
// 20-byte program; throws Bech32::Error badLength for any other length.
std::string encode(ByteView program);

// True only for a mainnet version-0 address with a 20-byte program, in either case.
bool isValid(std::string_view text);

} // namespace tarvel::SegwitAddress
