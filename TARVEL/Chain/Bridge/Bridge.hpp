#pragma once

#include "TARVEL/Chain/Net/JSONValue.hpp"
#include "TARVEL/Chain/Tarvel/TarvelNetwork.hpp"
#include "TarvelKit/Encoding/Decimal.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

// The own chain's bridge: USDC and USD₮ move from the other networks into the own chain by a
// deposit into the bridge's vault there, and leave it as an own-chain transfer to the bridge
// address whose memo names where the coin goes. The bridge names networks by its own keys:
// "solana", "ethereum", "tron", "bnb", "base", "arbitrum". Nothing here keeps state; every call
// blocks and may run on any thread. Every sentence it throws is a ChainSend::Problem.
struct Bridge {
    // One vault of the bridge.
    struct Vault {
        std::string chain; // the bridge's key of the vault's network
        std::string label;
        std::string vault; // the vault's address there, as the server wrote it
        Decimal withdrawFee; // USD₮ kept from a withdrawal to this network
        Decimal gaslessFee;  // USD₮ kept from a gasless deposit from this network
        Decimal minOut;      // the smallest withdrawal to this network

        friend bool operator==(const Vault&, const Vault&) = default;

        // No value when "chain" or "vault" is missing.
        static std::optional<Vault> fromJSON(const JSONValue& object);
    };

    struct Info {
        std::vector<Vault> vaults;
        // The own-chain address withdrawals are sent to, lower case.
        std::string bridgeAddress;
    };

    // A coin that can move into the own chain: the bridge's key of its network, its symbol as
    // the bridge names it, and whether the bridge pays the deposit's network fee (and keeps the
    // vault's gasless fee instead).
    struct Route {
        std::string chain;
        std::string symbol;
        bool gasless = false;
    };

    // The vaults and the bridge address of an own-chain network, asked afresh each time. The
    // HTTP client's failures pass through; a reply that is not an object is HTTP's badJSON. The
    // address receives the user's coins, so anything but an EVM address is refused with "The
    // bridge is unavailable.".
    static Info info(const TarvelNetwork& network);
    // The reply check of info, for it and its tests.
    static Info accept(const TarvelNetwork& network, const JSONValue& reply);

    // The coins that can move into the own chain, by asset id.
    static const std::map<std::string, Route, std::less<>>& vaultTable();

    // The memo of an own-chain transfer that leaves through the bridge to `address` on `chain`:
    // "out:<chain>:<address>:<token>"; Tron takes no token part. The address is lower-cased on
    // Ethereum only; the token always is.
    static std::string outMemo(std::string_view chain, std::string_view address, std::string_view token);
};

} // namespace tarvel
