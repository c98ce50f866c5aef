#pragma once

#include "TarvelKit/Encoding/UInt256.hpp"
#include "TarvelKit/Signing/ChainSign.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tarvel {

// What the Signer accepts and how a signature is described to the user, for every network but
// the own chain. The check runs in the Signer before it signs a ChainSign's payload: the payload
// must do exactly what the record's plain fields say the user confirmed. The tables are also read
// by the app's send quotes. Everything here is safe to call from any thread.
namespace ChainPolicy {

// The wallet's own addresses, as the Signer derives them.
struct Own {
    std::string evm; // lower-cased on construction
    std::string tron;
    std::string sol;
    std::string btc;

    Own(std::string evm, std::string tron, std::string sol, std::string btc);

    friend bool operator==(const Own&, const Own&) = default;
};

// Network key ("eth", "base", "arb", "bsc") to EVM chain id.
const std::map<std::string, std::uint64_t, std::less<>>& evmChainIds();
// Network key to the name shown to the user ("bsc" is "BNB Chain").
const std::map<std::string, std::string, std::less<>>& chainNames();
// The contracts, lower-case, that a swap may call and an approval may name.
const std::set<std::string, std::less<>>& swapRouters();
// The largest network fees a payload may spend: 0.01 BTC, and 0.05 of an EVM chain's coin.
inline constexpr std::uint64_t maxBitcoinFee = 1000000;
inline constexpr UInt256 maxEVMFee{50000000000000000};

// No value when the payload is what the record says, else the one sentence that refuses it.
// `now` is in whole seconds since 1970-01-01 UTC. Never throws, whatever the record holds.
std::optional<std::string> check(const ChainSign& sign, const Own& own, std::uint64_t now);

// The one-line description of the signature, shown when the user proves presence for it:
// "send 25 USDC to 0x1111…1111 on Base (fee 0.35 USDC)".
std::string summary(const ChainSign& sign);

// A base-unit amount as the coin's amount text: "150" with 2 decimals is "1.5", "0" is "0".
// Text that is not a base-unit amount comes back unchanged, and so does the amount when
// `decimals` lies outside 0 to 255 (no coin uses more than fits in a byte).
std::string formatUnits(std::string_view units, std::int64_t decimals);

// Another network's address for display: its first 6 characters, "…" and its last 4 once it has
// 15 characters or more; shorter text unchanged. Counts user-perceived characters.
std::string shortForm(std::string_view address);

} // namespace ChainPolicy
} // namespace tarvel
