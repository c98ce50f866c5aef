#pragma once

#include "TarvelKit/Encoding/Bytes.hpp"
#include "TarvelKit/Encoding/UInt256.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarvel {

// EIP-712 digests of EIP-3009 `TransferWithAuthorization` messages for USDC, which the gas relay
// submits on the wallet's behalf.
namespace USDCAuthorization {

// Thrown by `digest` for an authorization that can't be signed; what() is the user's sentence.
struct Problem : std::runtime_error {
    Problem() : std::runtime_error("Bad authorization.") {}
};

struct Domain {
    std::string name;
    std::string version;
    std::uint64_t chainId = 0;
    std::string verifyingContract;

    // Lower-cases the contract address.
    static Domain make(std::string name, std::string version, std::uint64_t chainId, std::string verifyingContract);

    nlohmann::json toJSON() const;
    static Domain fromJSON(const nlohmann::json& json);

    friend bool operator==(const Domain&, const Domain&) = default;
};

// The networks where USDC takes authorizations, by short chain key ("eth", "base", "arb").
const std::map<std::string, Domain, std::less<>>& domains();

// 12 zero bytes and the address's 20 bytes; text that isn't 20 bytes of hex stands as the zero
// address, so the word is always 32 bytes.
ByteString addressWord(std::string_view address);

ByteString domainSeparator(const Domain& domain);

// Throws Problem unless the contract, `from` and `to` are each "0x" and exactly 40 hex digits and
// the nonce is exactly 32 bytes: with any other length the words would shift, and a different
// authorization could hash to the same digest.
ByteString digest(const Domain& domain, std::string_view from, std::string_view to, const UInt256& value,
                  std::uint64_t validAfter, std::uint64_t validBefore, ByteView nonce);

} // namespace USDCAuthorization
} // namespace tarvel
