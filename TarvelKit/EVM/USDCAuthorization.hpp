#pragma once

#include "TarvelKit/Encoding/Bytes.hpp"
#include "TarvelKit/Encoding/UInt256.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace tarvel {

// EIP-712 digests of EIP-3009 `TransferWithAuthorization` messages for USDC, which the gas relay
// submits on the wallet's behalf.
namespace USDCAuthorization {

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

// 12 zero bytes and the address's 20 bytes; text that isn't hex stands as the zero address.
ByteString addressWord(std::string_view address);

ByteString domainSeparator(const Domain& domain);

ByteString digest(const Domain& domain, std::string_view from, std::string_view to, const UInt256& value,
                  std::uint64_t validAfter, std::uint64_t validBefore, ByteView nonce);

} // namespace USDCAuthorization
} // namespace tarvel
