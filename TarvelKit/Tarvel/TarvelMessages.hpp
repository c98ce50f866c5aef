#pragma once

#include "TarvelKit/Encoding/Bytes.hpp"
#include "TarvelKit/EVM/EVMKey.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvel {

// The own chain's signed plain-text statements: a transfer of USD₮ and a read pass. The lines
// are joined by "\n" with none after the last, and the Signer accepts only texts written
// exactly this way.
namespace TarvelMessages {

// The memo line is written only for a memo with at least one character.
std::string transfer(std::string_view chain, std::string_view from, std::string_view to, std::string_view amount,
                     std::string_view fee, std::uint64_t nonce, const std::optional<std::string>& memo);

// `until` is in milliseconds since 1970-01-01 UTC.
std::string read(std::string_view chain, std::string_view address, std::uint64_t until);

// Keccak-256 of 0x19, "Ethereum Signed Message:", a line feed, the decimal count of the text's
// UTF-8 bytes, and those bytes.
ByteString personalHash(std::string_view text);

// The key's signature of personalHash(text); the key's own errors pass through.
EVMSignature sign(std::string_view text, const EVMKey& key);

} // namespace TarvelMessages
} // namespace tarvel
