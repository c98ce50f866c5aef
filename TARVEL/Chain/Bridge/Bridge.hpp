#pragma once

#include "TARVEL/Chain/Catalogue/Asset.hpp"
#include "TARVEL/Chain/Catalogue/WalletAddressBook.hpp"
#include "TARVEL/Chain/Net/JSONValue.hpp"
#include "TARVEL/Chain/Send/SentTx.hpp"
#include "TARVEL/Chain/Tarvel/TarvelNetwork.hpp"
#include "TarvelKit/Crypto/SecureRandom.hpp"
#include "TarvelKit/Encoding/Decimal.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

class SignerClient;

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
    // HTTP client's failures pass through; a reply that is not an object is HTTP's badJSON. A
    // reply without an address text names the network's own bridge contract. The address
    // receives the user's coins, so anything but an EVM address is refused with "The bridge is
    // unavailable.".
    static Info info(const TarvelNetwork& network);
    // The reply check of info, for it and its tests.
    static Info accept(const TarvelNetwork& network, const JSONValue& reply);

    // The coins that can move into the own chain, by asset id.
    static const std::map<std::string, Route, std::less<>>& vaultTable();

    // The memo of an own-chain transfer that leaves through the bridge to `address` on `chain`:
    // "out:<chain>:<address>:<token>"; Tron takes no token part. The address is lower-cased on
    // Ethereum only; the token always is.
    static std::string outMemo(std::string_view chain, std::string_view address, std::string_view token);

    // Fills the buffer with secure random bytes; false when the source failed.
    using RandomSource = std::function<bool(std::span<std::uint8_t>)>;

    // Moves `amount` (decimal text, "." as the point) of `asset` from its network into the own
    // chain, to the wallet's own-chain address, and returns the move on the asset's network.
    // Solana coins and USDC that the bridge carries gaslessly go by a quote the bridge makes and
    // the wallet checks and signs; every other coin is an ordinary transfer to the vault. Tron
    // coins go through their deposit address instead, which this refuses with directions. The
    // signature comes through `signer`; the authorization's own nonce comes from `random`.
    static SentTx deposit(const Asset& asset, std::string_view amount, const WalletAddressBook& addresses,
                          const TarvelNetwork& network, SignerClient& signer,
                          const RandomSource& random = SecureRandom::fill);

    // A POST of `body` to the own chain's API at `path`, without a read pass. HTTP failures pass
    // through; a reply that is not an object throws "The bridge is unavailable.".
    static JSONValue post(const TarvelNetwork& network, std::string_view path, const JSONValue& body);
};

} // namespace tarvel
