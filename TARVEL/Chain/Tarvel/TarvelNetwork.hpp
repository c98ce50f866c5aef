#pragma once

#include "TARVEL/Chain/Net/JSONValue.hpp"
#include "TarvelKit/Encoding/Decimal.hpp"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

// The own chain (whose coin is USD₮) as the app reaches it: through the product's REST API only.
struct TarvelNetwork {
    enum class ID { mainnet, testnet };
    static constexpr ID allIDs[] = {ID::mainnet, ID::testnet};

    // The contract the bridge uses when a network does not name a usable one.
    static constexpr std::string_view defaultBridge = "0x00000000000000000000000000000000b51d6e00";

    ID id = ID::mainnet;
    // Request paths are appended to this text as they are.
    std::string api;
    std::string explorer;
    // Written into every signed text.
    std::string chain;
    bool faucet = false;
    // "0x" and 40 lower-case hex digits.
    std::string bridge;

    friend bool operator==(const TarvelNetwork&, const TarvelNetwork&) = default;

    // The record this build ships with; its URLs lie under the product's site.
    static TarvelNetwork builtIn(ID id);

    // The built-in record checked against the network's own "/info": no value when the API
    // cannot be reached, answers with something else than an object, names a malformed chain id
    // or another network. The URLs always stay the built-in ones. Blocks; never throws.
    static std::optional<TarvelNetwork> load(ID id);
    // The check of an "/info" reply, for load and its tests.
    static std::optional<TarvelNetwork> accept(ID id, const JSONValue& info);
};

std::string_view rawValue(TarvelNetwork::ID id);
std::optional<TarvelNetwork::ID> tarvelNetworkID(std::string_view raw);

void to_json(nlohmann::json& json, const TarvelNetwork& network);
void from_json(const nlohmann::json& json, TarvelNetwork& network);

// One own-chain transaction as the API reports it. Only hash, from and to are required; every
// other field falls back to a default so that a newer server's objects still list.
struct NetTx {
    std::string hash;
    std::string type = "transfer";
    std::string from; // lower case
    std::string to;   // lower case
    Decimal amount;
    Decimal fee;
    std::chrono::system_clock::time_point time;
    std::string status = "ok";
    std::optional<std::string> memo;
    // The chain a bridged transfer came from.
    std::optional<std::string> sourceChain;
    // The object as read, every key kept: the receipt and the screens read keys no field takes.
    JSONValue::Object raw;

    // No value when "hash", "from" or "to" is missing.
    static std::optional<NetTx> fromJSON(const JSONValue& object);

    // The transaction's page on the network's explorer. When the server sent the signed fields
    // ("sig" or "salt"), they travel along in the link's fragment, which never reaches the
    // explorer's server, so the page can check the signature on its own.
    std::string receiptURL(const TarvelNetwork& network) const;

    // A list refreshes when a transaction's status moves, not when other details differ.
    friend bool operator==(const NetTx& a, const NetTx& b) { return a.hash == b.hash && a.status == b.status; }
};

struct NetAccount {
    Decimal balance;
    // The nonce the next transfer must carry.
    std::uint64_t nonce = 0;
    // The account may not send.
    bool frozen = false;
    // In the server's order.
    std::vector<NetTx> transactions;

    friend bool operator==(const NetAccount&, const NetAccount&) = default;

    // The most transactions of one reply that are read.
    static constexpr std::size_t maxTransactions = 200;
    static NetAccount fromJSON(const JSONValue& object);
};

} // namespace tarvel
