#pragma once

#include "TARVEL/Chain/Catalogue/Asset.hpp"
#include "TARVEL/Chain/Catalogue/ChainID.hpp"
#include "TARVEL/Chain/Net/JSONValue.hpp"
#include "TARVEL/Chain/Send/Prepared.hpp"
#include "TARVEL/Chain/Reads/PriceSource.hpp"
#include "TARVEL/Chain/Send/SentTx.hpp"
#include "TARVEL/Chain/Catalogue/WalletAddressBook.hpp"
#include "TarvelKit/Bitcoin/BitcoinTx.hpp"
#include "TarvelKit/Encoding/Decimal.hpp"
#include "TarvelKit/Encoding/UInt256.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <stop_token>
#include <string_view>
#include <vector>

namespace tarvel {

class SignerClient;

// Sends on every network but the own chain.
struct ChainSend {
    // A failure of chain access outside the HTTP client. Its one case, msg, carries the whole
    // sentence shown to the user, which what() returns unchanged.
    class Problem : public std::runtime_error {
    public:
        static Problem msg(std::string sentence) { return Problem(std::move(sentence)); }
        std::string sentence() const { return what(); }

    private:
        explicit Problem(std::string sentence) : std::runtime_error(std::move(sentence)) {}
    };

    // Quotes a send of `amount` (decimal text, "." as the point) of `asset` to `recipient` (already
    // trimmed) for the user's review. The recipient and the amount are checked before any network
    // call; the network's quote then fills in the transaction and the fee. The fee is priced in
    // dollars through `prices` when it can be; relayed stable coins carry their relay fee instead.
    // Throws Problem with the user's sentence; HTTP failures pass through unchanged.
    static Prepared prepare(const Asset& asset, std::string_view recipient, std::string_view amount,
                            const WalletAddressBook& addresses, const PriceSource& prices);
    // The same preparation for a bridge deposit: an ordinary transfer whose fee is not priced.
    static Prepared prepareForBridge(const Asset& asset, std::string_view recipient, std::string_view amount,
                                     const WalletAddressBook& addresses);

    // Signs the quote the user confirmed through the Signer and hands the signed transfer to its
    // network: the chain's node, or the gas relay for relayed stable coins. A quote past its
    // expiry is refused before the Signer is asked. Nothing is kept after a failure: a second
    // attempt asks the Signer again. Throws Problem with the user's sentence; the Signer's
    // refusals and HTTP failures pass through unchanged.
    static SentTx send(const Prepared& prepared, SignerClient& signer);

    // The network of a signing record's "chain" text; any text outside the seven networks'
    // keys (the own chain's included) is Ethereum.
    static ChainID chainByKey(std::string_view key);

    // One POST of the JSON object `body` to the Tron node at `base` followed by `path` ("/wallet/...").
    // A node that answers 429 (too many requests) is asked again after 1.2 s, three attempts in
    // all; any other failure passes through. A reply that is not a JSON object throws "The Tron
    // node is busy. Try again in a moment.". A stop requested through `stop` (the caller dropped
    // the work) ends a wait, or an exchange in flight, with "Cancelled.", and nothing is sent again.
    static JSONValue tronRequest(std::string_view base, std::string_view path, const JSONValue& body,
                                 std::stop_token stop = {});

    // How the Tron node client pauses before asking again: the thread waits, until the time is up
    // or a stop is requested. A test puts in a pause of its own (one that only records, or waits
    // for the stop) for as long as the override lives; install and remove it while no Tron
    // request runs.
    using TronPause = std::function<void(std::chrono::milliseconds, std::stop_token)>;
    class TronPauseOverride {
    public:
        explicit TronPauseOverride(TronPause pause);
        ~TronPauseOverride();
        TronPauseOverride(const TronPauseOverride&) = delete;
        TronPauseOverride& operator=(const TronPauseOverride&) = delete;

    private:
        TronPause pause_;
        const TronPause* previous_;
    };

    // The node's reply to each of the fee estimate's reads, unchanged; failures pass through.
    static JSONValue tronChainParameters(std::string_view base, std::stop_token stop = {});
    static JSONValue tronAccountResource(std::string_view base, std::string_view address, std::stop_token stop = {});
    static JSONValue tronAccount(std::string_view base, std::string_view address, std::stop_token stop = {});
    // The integer value of the chain parameter `key` in a "chainParameter" list: the first entry
    // whose "key" is exactly `key` decides, and a value that is not an integer gives `fallback`
    // as no entry does.
    static std::int64_t tronParameter(std::string_view key, std::int64_t fallback, const JSONValue::Array& entries);

    // What a Tron transfer will burn from the sender's account: bandwidth the account cannot pay
    // from its own, energy of a token transfer beyond its staked energy, and the activation of a
    // recipient that has no account yet. `units` are decimal base units; `token` is true for USD₮.
    // Throws when a read fails or a number overflows. Its three reads run side by side, and the
    // first that fails cancels the others.
    struct TronFee {
        Decimal trx;
        std::optional<std::string> note;
    };
    static TronFee tronFee(std::string_view sender, std::string_view recipient, bool token, std::string_view units);

    // One POST of `body` to the gas relay at `path` under the relay's base ("evm/quote"...). HTTP
    // failures pass through; a reply that is not a JSON object throws "The relay is unavailable.".
    static JSONValue relay(std::string_view path, const JSONValue& body);

    // The asset ids whose gas the relay pays, charging the fee in the coin sent.
    static const std::set<std::string, std::less<>>& evmRelayAssets();
    static const std::set<std::string, std::less<>>& solanaRelayAssets();

    // A JSON-RPC quantity result ("0x1a") as an integer: a string whose text after its first two
    // characters is signed 64-bit hex. Anything else throws "The network gave an unexpected answer.".
    static std::int64_t rpcInt(const std::optional<JSONValue>& result);
    // A JSON-RPC quantity result as a 256-bit integer; throws the same sentence.
    static UInt256 rpcUInt256(const std::optional<JSONValue>& result);

    // The Bitcoin explorer's unspent outputs as coins to spend, in the list's order. An entry
    // whose "txid" is neither text (cut to 64 characters) nor a number, or whose "vout" or
    // "value" is missing or outside its coin field's range, is left out.
    static std::vector<BitcoinTx::Input> decodeUTXOs(const JSONValue::Array& entries);

    // The first JSON-RPC node of an EVM chain, for quotes and broadcasts; throws
    // "Unknown network." for a chain without one.
    static std::string evmRPCURL(ChainID chain);

    // Decimal text ("." as the point) as a base-unit digit string without leading zeros. No value
    // for more than one point, a non-digit, more fraction digits than decimals (never rounded),
    // or a zero amount.
    static std::optional<std::string> baseUnits(std::string_view text, std::int64_t decimals);

    // The block explorer's page of a transaction: the chain's explorer base, then "/tx/" (or
    // "/#/transaction/" on Tron), then the hash as it stands. None for an empty hash, the own
    // chain, or text that is not a link.
    static std::optional<std::string> txURL(ChainID chain, std::string_view hash);
};

} // namespace tarvel
