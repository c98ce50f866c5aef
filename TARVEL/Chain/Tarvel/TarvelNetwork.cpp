/*
 * Builds and checks the records of the two own-chain networks, converts them to and from nlohmann
 * JSON, and reads the API's transaction and account objects into NetTx and NetAccount. builtIn
 * joins the endpoint settings' site base with fixed paths. load fetches that record's "/info" and
 * hands it to accept, which keeps the built-in URLs and takes only chain, bridge and faucet from
 * the server. NetTx::fromJSON keeps the whole object in raw so that receiptURL can later serialise
 * the signed fields into a link fragment.
 */
#include "TARVEL/Chain/Tarvel/TarvelNetwork.hpp"

#include "TARVEL/Chain/Catalogue/AmountText.hpp"
#include "TARVEL/Chain/Net/EndpointSettings.hpp"
#include "TARVEL/Chain/Net/HTTP.hpp"
#include "TARVEL/Chain/Net/JSONReaders.hpp"
#include "TarvelKit/Encoding/ASCII.hpp"
#include "TarvelKit/Encoding/Base64.hpp"
#include "TarvelKit/Encoding/Unicode.hpp"
#include "TarvelKit/Tarvel/TarvelPolicy.hpp"
#include "TarvelKit/Wallet/AddressCheck.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <stdexcept>

namespace tarvel {
namespace {

struct BuiltInPaths {
    std::string_view api;
    std::string_view explorer;
    std::string_view chain;
};

BuiltInPaths builtInPaths(TarvelNetwork::ID id)
{
    // Mainnet breaks out of the switch and takes the paths after it.
    switch (id) {
    case TarvelNetwork::ID::testnet:
        return {"/explorer/testnet/api/v1", "/explorer/testnet", "tarvel-testnet-1"};
    case TarvelNetwork::ID::mainnet:
        break;
    }
    return {"/api/v1", "/explorer", "tarvel-1"};
}

bool isOwnChainID(const std::string& chain)
{
    // Compiled once, on first use; regex_search accepts a match anywhere in the text unless the
    // pattern anchors itself.
    static const std::regex pattern{std::string(TarvelPolicy::chainPattern)};
    return std::regex_search(chain, pattern);
}

// A path component of a link: everything outside the unreserved characters percent-encoded, so
// a server's hash can never add a path, query or fragment of its own.
std::string pathComponent(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        // Letters, digits and "-._~" pass through. Every other byte is escaped, including each
        // byte of a multi-byte UTF-8 character. Example: "a/b" becomes "a%2Fb".
        if (ASCII::isLetter(c) || ASCII::isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            // Cast to unsigned so bytes above 0x7F index hex within range: byte 0xE2 becomes
            // "%E2".
            auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
    return out;
}

Decimal decimalMember(const JSONValue& object, std::string_view key)
{
    // A missing or unreadable decimal reads as zero, so amount and fee never make a transaction
    // fail.
    return jsonDecimal(object, key).value_or(Decimal(0));
}

// Milliseconds since 1970 as a JSON number; anything else, or a time no clock can hold, is 1970.
std::chrono::system_clock::time_point timeMember(const JSONValue& object)
{
    const auto* value = object.find("time");
    // Only a JSON number counts; a time sent as a string gives the epoch.
    const auto* text = value ? value->numberText() : nullptr;
    if (!text)
        return {};
    // strtod reads the number's own text, so exponent forms such as "1.7e12" work too.
    double milliseconds = std::strtod(text->c_str(), nullptr);
    // About ±290 years around 1970 fit the clock's nanoseconds; a stray value stays well inside.
    constexpr double limit = 9.0e15;
    if (!std::isfinite(milliseconds) || std::abs(milliseconds) > limit)
        return {};
    // Converted through a double duration, so fractional milliseconds survive down to the clock's
    // tick.
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::duration<double, std::milli>(milliseconds)));
}

std::string base64URL(std::string_view text)
{
    // Standard base64, then turned into the URL alphabet: '+' becomes '-', '/' becomes '_', and
    // padding is dropped. Example: "a" encodes as "YQ==" and comes out as "YQ".
    auto encoded = Base64::encode(ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    std::string out;
    for (char c : encoded) {
        if (c == '=')
            continue;
        out += c == '+' ? '-' : c == '/' ? '_' : c;
    }
    return out;
}

// The signed fields in the order the signature covers them.
constexpr std::array<std::string_view, 14> signedKeys = {"type", "from", "to",     "amount", "fee",
                                                         "nonce", "memo", "time",   "sig",    "source",
                                                         "attest", "salt", "id",    "mandate"};

} // namespace

std::string_view rawValue(TarvelNetwork::ID id)
{
    // Every value other than testnet maps to "mainnet".
    return id == TarvelNetwork::ID::testnet ? "testnet" : "mainnet";
}

std::optional<TarvelNetwork::ID> tarvelNetworkID(std::string_view raw)
{
    // An unknown string matches no ID and gives no value.
    for (auto id : TarvelNetwork::allIDs)
        if (rawValue(id) == raw)
            return id;
    return std::nullopt;
}

TarvelNetwork TarvelNetwork::builtIn(ID id)
{
    const auto& site = Endpoints::settings().tarvelSiteBase;
    auto paths = builtInPaths(id);
    // faucet starts false and bridge starts as defaultBridge; accept may change both.
    return {id, site + std::string(paths.api), site + std::string(paths.explorer), std::string(paths.chain), false,
            std::string(defaultBridge)};
}

std::optional<TarvelNetwork> TarvelNetwork::accept(ID id, const JSONValue& info)
{
    if (!info.isObject())
        return std::nullopt;
    auto chain = jsonString(info, "chain", 40);
    if (!chain || !isOwnChainID(*chain))
        return std::nullopt;
    auto network = jsonString(info, "network", 400);
    // A missing or non-"mainnet" network counts as not main, so a testnet ID passes with it and a
    // mainnet ID fails.
    bool claimsMain = network == "mainnet";
    if ((id == ID::mainnet) != claimsMain)
        return std::nullopt;

    // Starting from builtIn keeps the URLs local, so the server's reply cannot redirect later
    // requests.
    auto record = builtIn(id);
    record.chain = *chain;
    auto bridge = jsonString(info, "bridge", 42);
    // A bridge that fails the EVM check leaves defaultBridge in place; a usable one is
    // lower-cased.
    if (bridge && AddressCheck::isEVM(*bridge))
        record.bridge = ASCII::lowercased(*bridge);
    const auto* faucet = info.find("faucet");
    // The faucet is true only on testnet, and only when the member is a non-empty string.
    record.faucet = id == ID::testnet && faucet && faucet->string() && !faucet->string()->empty();
    return record;
}

std::optional<TarvelNetwork> TarvelNetwork::load(ID id)
{
    try {
        // Any exception from fetching or parsing becomes no value, which is what lets load never
        // throw.
        return accept(id, HTTP::json(builtIn(id).api + "/info"));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void to_json(nlohmann::json& json, const TarvelNetwork& network)
{
    json = {{"id", rawValue(network.id)}, {"api", network.api},       {"explorer", network.explorer},
            {"chain", network.chain},     {"faucet", network.faucet}, {"bridge", network.bridge}};
}

void from_json(const nlohmann::json& json, TarvelNetwork& network)
{
    // An unknown id throws invalid_argument; a missing key or wrong type throws from nlohmann's at
    // and get.
    auto id = tarvelNetworkID(json.at("id").get<std::string>());
    if (!id)
        throw std::invalid_argument("Unknown network.");
    network = {*id,
               json.at("api").get<std::string>(),
               json.at("explorer").get<std::string>(),
               json.at("chain").get<std::string>(),
               json.at("faucet").get<bool>(),
               json.at("bridge").get<std::string>()};
}

std::optional<NetTx> NetTx::fromJSON(const JSONValue& object)
{
    const auto* members = object.object();
    auto hash = jsonString(object, "hash", 80);
    auto from = jsonString(object, "from", 80);
    auto to = jsonString(object, "to", 80);
    // A non-object fails here because members is null, even though the string reads before it
    // return nothing.
    if (!members || !hash || !from || !to)
        return std::nullopt;
    NetTx tx;
    tx.hash = *hash;
    tx.type = jsonString(object, "type", 30).value_or("transfer");
    // Lower-cased like the client's own address, so comparing with the wallet address needs no
    // case folding.
    tx.from = Unicode::lowercased(*from);
    tx.to = Unicode::lowercased(*to);
    tx.amount = decimalMember(object, "amount");
    tx.fee = decimalMember(object, "fee");
    tx.time = timeMember(object);
    tx.status = jsonString(object, "status", 20).value_or("ok");
    tx.memo = jsonString(object, "memo", 140);
    // sourceChain is set only when source is an object with a chain string.
    if (const auto* source = jsonObject(object, "source"))
        tx.sourceChain = jsonString(*source, "chain", 20);
    // The whole object is copied, including keys that no field reads.
    tx.raw = *members;
    return tx;
}

std::string NetTx::receiptURL(const TarvelNetwork& network) const
{
    std::string link = network.explorer + "/tx/" + pathComponent(hash);
    // Without sig and without salt, the plain explorer link is returned with no fragment.
    if (!raw.contains("sig") && !raw.contains("salt"))
        return link;
    std::string document = "{";
    for (auto key : signedKeys) {
        auto found = raw.find(key);
        // Null members are skipped just like absent ones.
        if (found == raw.end() || found->second.isNull())
            continue;
        std::string value;
        try {
            value = found->second.dump();
        } catch (const std::invalid_argument&) {
            continue; // not valid UTF-8: it cannot be written as JSON
        }
        // The document starts as "{" (size 1), so a comma goes only before the second and later
        // entries.
        if (document.size() > 1)
            document += ',';
        document += '"' + std::string(key) + "\":" + value;
    }
    document += '}';
    // The fragment after "#r=" is the base64URL form of the compact object, for example
    // {"from":"0xab",...}.
    return link + "#r=" + base64URL(document);
}

NetAccount NetAccount::fromJSON(const JSONValue& object)
{
    NetAccount account;
    const auto* list = object.find("transactions");
    const auto* items = list ? list->array() : nullptr;
    // One non-object element discards the whole list.
    bool allObjects = items && std::all_of(items->begin(), items->end(), [](const auto& item) { return item.isObject(); });
    if (allObjects) {
        // The cap counts elements looked at, so an element that fails fromJSON still uses one of
        // the maxTransactions places.
        for (std::size_t i = 0; i < items->size() && i < maxTransactions; ++i)
            if (auto tx = NetTx::fromJSON((*items)[i]))
                account.transactions.push_back(std::move(*tx));
    }
    // A missing or unparsable balance reads as zero.
    account.balance = parseDecimal(jsonString(object, "balance", 40).value_or("0")).value_or(Decimal(0));
    auto nonce = jsonInt(object, "nonce");
    // A missing, zero or negative nonce reads as 0.
    account.nonce = nonce && *nonce > 0 ? static_cast<std::uint64_t>(*nonce) : 0;
    const auto* frozen = object.find("frozen");
    // Only a JSON true marks the account frozen; an absent or non-boolean member leaves it
    // unfrozen.
    account.frozen = frozen && frozen->boolean().value_or(false);
    return account;
}

} // namespace tarvel
