#pragma once

#include "TarvelKit/Bitcoin/BitcoinTx.hpp"
#include "TarvelKit/EVM/EVMTx.hpp"
#include "TarvelKit/Solana/SolanaTx.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvel {

// A signature the user confirmed on a network other than the own chain: the plain facts the
// user saw (network, kind, purpose, recipient, amount, coin) and the chain payload the Signer
// signs once the policy check has matched the two. Decoding is strict and throws DecodingError
// (JSONCoding.hpp).
struct ChainSign {
    // Written in JSON as the case name; any other name, letter case included, fails decoding.
    enum class Kind { evmTx, usdcAuth, solNative, solSPL, tron, btc };
    enum class Purpose { send, approve, swap };

    // The terms of a relayed USDC transfer authorisation. Every field is required in JSON.
    struct USDCAuth {
        std::string relayer;
        // The relay's fee in USDC base units, decimal digits.
        std::string fee;
        // Seconds since 1970-01-01 UTC.
        std::uint64_t validBefore = 0;
        // 32 bytes as hex each; the check requires them to differ.
        std::string nonceA;
        std::string nonceB;

        USDCAuth(std::string relayer, std::string fee, std::uint64_t validBefore, std::string nonceA,
                 std::string nonceB);

        nlohmann::json toJSON() const;
        static USDCAuth fromJSON(const nlohmann::json& json);

        friend bool operator==(const USDCAuth&, const USDCAuth&) = default;
    };

    // "eth", "base", "arb", "bsc", "sol", "tron" or "btc".
    std::string chain;
    Kind kind = Kind::evmTx;
    Purpose purpose = Purpose::send;
    // The payee; for an approval the spender, for a swap the router.
    std::string to;
    // Base units as decimal digits: the amount paid, the allowance, or the amount sold.
    std::string units;
    std::string symbol;
    std::int64_t decimals = 0;
    // Contract or mint; absent for a network's native coin.
    std::optional<std::string> token;
    // For a swap: what it delivers, in words.
    std::optional<std::string> receiveText;
    std::optional<EVMTx> evm;
    std::optional<USDCAuth> auth;
    std::optional<SolanaTx::SPLSend> spl;
    // Base58 recent blockhash of a plain SOL transfer.
    std::optional<std::string> blockhash;
    // A Tron node's transaction: its id and the hex of its raw data.
    std::optional<std::string> tronID;
    std::optional<std::string> tronRaw;
    std::optional<std::vector<BitcoinTx::Input>> btcInputs;
    // The payment first, then the change if any.
    std::optional<std::vector<BitcoinTx::Output>> btcOutputs;

    // The builders set the payload fields afterwards.
    ChainSign(std::string chain, Kind kind, Purpose purpose, std::string to, std::string units, std::string symbol,
              std::int64_t decimals, std::optional<std::string> token = std::nullopt);

    nlohmann::json toJSON() const;
    static ChainSign fromJSON(const nlohmann::json& json);

    friend bool operator==(const ChainSign&, const ChainSign&) = default;
};

} // namespace tarvel
