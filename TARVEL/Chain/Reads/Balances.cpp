/*
 * Reads the wallet's balance of each catalogue coin on EVM chains, Tron, Solana and Bitcoin, and
 * the dollar prices of priced coins. Each BalanceReads function queries one endpoint or walks a
 * node list, checks the reply's shape and size, and scales base units to whole coins. It returns a
 * map with one entry or none and catches any exception itself. fetchBalances runs every read as a
 * task of one TaskGroup and merges the maps on the calling thread. fetchBalancesAndPrices starts
 * the price request as its own task first, so it overlaps the balance reads.
 */
#include "TARVEL/Chain/Reads/Balances.hpp"

#include "TARVEL/Chain/Catalogue/AmountText.hpp"
#include "TARVEL/Chain/Net/EndpointSettings.hpp"
#include "TARVEL/Chain/Net/HTTP.hpp"
#include "TARVEL/Chain/Net/JSONReaders.hpp"
#include "TARVEL/Chain/Reads/SolanaRPC.hpp"
#include "TARVEL/Chain/Net/TaskGroup.hpp"
#include "TARVEL/Chain/Net/URLText.hpp"
#include "TarvelKit/Encoding/ASCII.hpp"
#include "TarvelKit/Encoding/Base58.hpp"
#include "TarvelKit/Encoding/Unicode.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <set>

namespace tarvel {
namespace {

// An EVM quantity is "0x" and at most 64 hex digits.
constexpr std::size_t maxEVMResultCharacters = 66;
// The 32-byte word of a contract's answer, in hex.
constexpr std::size_t maxTronResultCharacters = 64;
// Length limit handed to jsonString for a token account's base-unit amount text.
constexpr std::size_t maxTokenAmountCharacters = 40;
// Token accounts summed per mint; a wallet rarely holds more than one.
constexpr std::size_t maxTokenAccounts = 20;
// Anything at or above this many dollars per coin is a broken answer, not a price.
constexpr std::int64_t priceCeiling = 10'000'000;

// Decimal places of each native unit, used to scale base units; e.g. 2500000 sun with 6 decimals
// reads as 2.5 TRX.
constexpr std::int64_t tronDecimals = 6;
constexpr std::int64_t solDecimals = 9;
constexpr std::int64_t bitcoinDecimals = 8;

// Order in which EVM reads are added to the task group; each chain adds every catalogue asset it
// lists.
constexpr std::array evmChainsInReadOrder = {ChainID::eth, ChainID::base, ChainID::arb, ChainID::bsc};

// Wraps one read result as a one-entry BalanceMap, the shape every successful read returns.
BalanceMap single(std::string id, Decimal amount)
{
    return {{std::move(id), std::move(amount)}};
}

// A JSON array whose every element is an object (an empty array included).
const JSONValue::Array* arrayOfObjects(const JSONValue* value)
{
    const JSONValue::Array* items = value ? value->array() : nullptr;
    if (!items || !std::all_of(items->begin(), items->end(), [](const JSONValue& item) { return item.isObject(); }))
        return nullptr;
    return items;
}

// --- EVM ---------------------------------------------------------------------------------------

// The ERC-20 balanceOf(address) call of `address`: the selector and the address as one 32-byte word.
std::string balanceOfCallData(std::string_view address)
{
    const std::string lowered = ASCII::lowercased(address);
    // The first two characters are dropped, and the 40 hex digits left are padded with 24 zeros on
    // the left into one 64-digit word. An address of two characters or fewer gives only the
    // selector and the zeros.
    return "0x70a08231" + std::string(24, '0') + (lowered.size() > 2 ? lowered.substr(2) : std::string());
}

// A native coin's balance comes from eth_getBalance, a token's from its contract's balanceOf.
JSONValue::Array balanceParams(const Asset& asset, std::string_view address)
{
    // A native coin has no contract, so the address goes straight to eth_getBalance.
    if (!asset.contract)
        return {address, "latest"};
    JSONValue call(JSONValue::Object{{"to", *asset.contract}, {"data", balanceOfCallData(address)}});
    return {std::move(call), "latest"};
}

std::optional<Decimal> evmQuantity(const std::optional<JSONValue>& result, std::int64_t decimals)
{
    const std::string* text = result ? result->string() : nullptr;
    // A result that is not a "0x" string, or is longer than 66 characters, is refused before any
    // conversion.
    if (!text || !text->starts_with("0x") || Unicode::characterCount(*text) > maxEVMResultCharacters)
        return std::nullopt;
    // The hex digits become decimal base units, then are scaled down by the asset's decimals:
    // "0x64" with 2 decimals is 100 units, read as 1.00.
    return decimalFromBaseUnits(hexToDecimalDigits(*text), decimals);
}

// --- Solana ------------------------------------------------------------------------------------

// account.data.parsed.info.tokenAmount.amount of one token account, as base-unit text.
std::optional<std::string> tokenAccountAmount(const JSONValue& account)
{
    const JSONValue* step = &account;
    // Each step must be a JSON object; the first missing or non-object key ends the walk with no
    // amount.
    for (const char* key : {"account", "data", "parsed", "info", "tokenAmount"})
        if (!(step = jsonObject(*step, key)))
            return std::nullopt;
    const JSONValue* amount = step->find("amount");
    // The amount may be a JSON string or number; anything else, such as null, is refused here.
    if (!amount || !(amount->isString() || amount->isNumber()))
        return std::nullopt;
    return jsonString(*step, "amount", maxTokenAmountCharacters);
}

// --- Bitcoin -----------------------------------------------------------------------------------

// Funded minus spent, confirmed and unconfirmed, in satoshis; none when the sums leave 64 bits.
std::optional<std::int64_t> bitcoinTotal(const JSONValue& chain, const JSONValue& mempool)
{
    // A missing or unreadable sum counts as 0.
    const auto read = [](const JSONValue& stats, std::string_view key) { return jsonInt(stats, key).value_or(0); };
    std::int64_t total = 0;
    // Each step uses the checked builtins, so a sum outside 64 bits gives no total instead of
    // wrapping.
    if (__builtin_sub_overflow(read(chain, "funded_txo_sum"), read(chain, "spent_txo_sum"), &total) ||
        __builtin_add_overflow(total, read(mempool, "funded_txo_sum"), &total) ||
        __builtin_sub_overflow(total, read(mempool, "spent_txo_sum"), &total))
        return std::nullopt;
    // A negative net is floored at 0. E.g. chain funded 150000 and spent 50000, mempool funded 0
    // and spent 20000, gives 80000 satoshis.
    return std::max<std::int64_t>(total, 0);
}

// --- Prices ------------------------------------------------------------------------------------

std::set<std::string> priceIDs()
{
    // The stable-coin reference is always asked for. The set drops duplicate ids and keeps them
    // sorted, which fixes the order of the request's id list.
    std::set<std::string> ids{stableCoinPriceID};
    for (const auto& asset : Asset::catalogue())
        if (asset.price)
            ids.insert(*asset.price);
    return ids;
}

std::optional<Decimal> usablePrice(const JSONValue& coins, const std::string& id)
{
    const JSONValue* coin = jsonObject(coins, id);
    const JSONValue* price = coin ? coin->find("price") : nullptr;
    // The price must come as number text; without it there is no price for this id.
    const std::string* text = price ? price->numberText() : nullptr;
    // A number too extreme to read as a decimal is as unusable as one out of bounds.
    const std::optional<Decimal> value = text ? Decimal::parse(*text) : std::nullopt;
    // Zero, negative values and 10000000 or more are refused, so an id may be missing from the
    // result.
    if (!value || *value <= Decimal(0) || *value >= Decimal(priceCeiling))
        return std::nullopt;
    return value;
}

} // namespace

namespace BalanceReads {

BalanceMap evm(const Asset& asset, std::string_view evmAddress)
{
    // The chain's node list from the endpoint settings; a chain without one gives an empty map.
    const auto& lists = Endpoints::settings().evmRPCURLs;
    const auto nodes = lists.find(asset.chain);
    if (nodes == lists.end())
        return {};

    // Method and parameters are built once and reused for every node.
    const std::string method = asset.contract ? "eth_call" : "eth_getBalance";
    const JSONValue::Array params = balanceParams(asset, evmAddress);

    for (const auto& node : nodes->second) {
        // A node URL that fails the HTTPS check is skipped without a request.
        if (!URLText::isHTTPS(node))
            continue;
        try {
            // A reply with no usable quantity also falls through to the next node. Only after the
            // whole list fails is the map empty.
            if (auto balance = evmQuantity(HTTP::rpc(node, method, params), asset.decimals))
                return single(asset.id, std::move(*balance));
        } catch (const std::exception&) {
            // This node failed; the next one may answer.
        }
    }
    return {};
}

BalanceMap tronTRX(std::string_view tronAddress)
{
    // The address is appended as given, so the HTTPS check below also vets its characters.
    const std::string url = Endpoints::settings().tronGridBase + "/v1/accounts/" + std::string(tronAddress);
    if (!URLText::isHTTPS(url))
        return {};
    try {
        const JSONValue reply = HTTP::json(url);
        // "data" must be an array of objects; any other shape means the balance is unknown, not
        // zero.
        const JSONValue::Array* accounts = arrayOfObjects(reply.find("data"));
        if (!accounts)
            return {};
        // An account never activated has no entry, or an entry without a balance: it holds 0.
        std::string sun = "0";
        // Only the first entry is read, and its balance only when it is number text.
        if (!accounts->empty())
            if (const JSONValue* balance = accounts->front().find("balance"); balance && balance->numberText())
                sun = *balance->numberText();
        return single("tron:trx", decimalFromBaseUnits(sun, tronDecimals));
    } catch (const std::exception&) {
        return {};
    }
}

BalanceMap tronUSDT(std::string_view tronAddress)
{
    // The address must decode to 21 bytes. The body's parameter drops the leading byte and turns
    // the 20 bytes left into 40 hex digits, padded with 24 zeros into one 64-digit word.
    const std::optional<ByteString> decoded = Base58Check::decode(tronAddress, 21);
    if (!decoded || decoded->size() != 21)
        return {};
    const auto& catalogue = Asset::catalogue();
    // The contract comes from the catalogue's Tron USDT row; without such a row there is nothing
    // to ask.
    const auto usdt = std::find_if(catalogue.begin(), catalogue.end(), [](const Asset& asset) {
        return asset.chain == ChainID::tron && asset.symbol == "USDT" && asset.contract;
    });
    if (usdt == catalogue.end())
        return {};

    // A read-only call: the token contract itself stands as the caller.
    const JSONValue body(JSONValue::Object{
        {"owner_address", *usdt->contract},
        {"contract_address", *usdt->contract},
        {"function_selector", "balanceOf(address)"},
        {"parameter", std::string(24, '0') + Bytes::hex(ByteView(*decoded).subspan(1))},
        {"visible", true},
    });
    try {
        const JSONValue reply = HTTP::json(Endpoints::settings().tronGridBase + "/wallet/triggerconstantcontract", body);
        const JSONValue* results = reply.find("constant_result");
        const JSONValue::Array* words = results ? results->array() : nullptr;
        // Every element of constant_result must be a string; only the first is used.
        if (!words || words->empty() ||
            !std::all_of(words->begin(), words->end(), [](const JSONValue& word) { return word.isString(); }))
            return {};
        const std::string& word = *words->front().string();
        // Text longer than one 64-digit word is refused before conversion.
        if (Unicode::characterCount(word) > maxTronResultCharacters)
            return {};
        return single("tron:usdt", decimalFromBaseUnits(hexToDecimalDigits(word), tronDecimals));
    } catch (const std::exception&) {
        return {};
    }
}

BalanceMap solanaSOL(std::string_view solanaAddress)
{
    try {
        // Any exception from the call or from reading the result gives an empty map.
        const JSONValue result = SolanaRPC::call("getBalance", {solanaAddress});
        const JSONValue* lamports = result.find("value");
        // "value" must be number text in lamports; e.g. 1500000000 with 9 decimals gives 1.5 SOL.
        if (!lamports || !lamports->numberText())
            return {};
        return single("sol:sol", decimalFromBaseUnits(*lamports->numberText(), solDecimals));
    } catch (const std::exception&) {
        return {};
    }
}

BalanceMap solanaToken(const Asset& asset, std::string_view solanaAddress)
{
    // A token read needs the mint address from the catalogue row.
    if (!asset.contract)
        return {};
    try {
        // Asks for this owner's accounts holding the given mint, parsed to JSON so the amount can
        // be read by key.
        const JSONValue::Array params = {solanaAddress, JSONValue::Object{{"mint", *asset.contract}},
                                         JSONValue::Object{{"encoding", "jsonParsed"}}};
        const JSONValue result = SolanaRPC::call("getTokenAccountsByOwner", params);
        const JSONValue::Array* accounts = arrayOfObjects(result.find("value"));
        if (!accounts)
            return {};
        Decimal sum = 0;
        // At most 20 accounts are summed. An account whose amount cannot be read adds nothing, and
        // an empty list gives an entry of 0 rather than no entry.
        const std::size_t walked = std::min(accounts->size(), maxTokenAccounts);
        for (std::size_t i = 0; i < walked; ++i)
            if (auto amount = tokenAccountAmount((*accounts)[i]))
                sum += decimalFromBaseUnits(*amount, asset.decimals);
        return single(asset.id, std::move(sum));
    } catch (const std::exception&) {
        return {};
    }
}

BalanceMap bitcoin(std::string_view bitcoinAddress)
{
    // The address is appended as given, so the HTTPS check below also vets its characters.
    const std::string url = Endpoints::settings().bitcoinExplorerBase + "/api/address/" + std::string(bitcoinAddress);
    if (!URLText::isHTTPS(url))
        return {};
    try {
        const JSONValue reply = HTTP::json(url);
        const JSONValue* chain = jsonObject(reply, "chain_stats");
        const JSONValue* mempool = jsonObject(reply, "mempool_stats");
        // Both stats objects are required; missing either means unknown, not zero.
        if (!chain || !mempool)
            return {};
        const std::optional<std::int64_t> satoshis = bitcoinTotal(*chain, *mempool);
        if (!satoshis)
            return {};
        // The satoshi total is passed as decimal text; e.g. 80000 gives 0.0008 BTC.
        return single("btc:btc", decimalFromBaseUnits(std::to_string(*satoshis), bitcoinDecimals));
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace BalanceReads

BalanceMap fetchBalances(const WalletAddressBook& addresses)
{
    TaskGroup<BalanceMap> group;
    // Each lambda copies the asset and the address, so no task refers to a loop variable or to
    // `addresses`.
    for (ChainID chain : evmChainsInReadOrder)
        for (const Asset& asset : Asset::assets(chain))
            group.add([asset, address = addresses.evm] { return BalanceReads::evm(asset, address); });
    group.add([address = addresses.tron] { return BalanceReads::tronTRX(address); });
    group.add([address = addresses.tron] { return BalanceReads::tronUSDT(address); });
    group.add([address = addresses.solana] { return BalanceReads::solanaSOL(address); });
    // The native Solana coin is read by solanaSOL above, so only non-native rows get a token read.
    for (const Asset& asset : Asset::assets(ChainID::sol))
        if (!asset.native)
            group.add([asset, address = addresses.solana] { return BalanceReads::solanaToken(asset, address); });
    group.add([address = addresses.bitcoin] { return BalanceReads::bitcoin(address); });

    // Merged here, one finished read at a time, so no lock is needed.
    BalanceMap balances;
    // next() gives each finished read's map. When two maps carry the same id, the one merged later
    // wins.
    while (auto part = group.next())
        for (auto& [id, amount] : *part)
            balances.insert_or_assign(id, std::move(amount));
    return balances;
}

PriceMap fetchPrices()
{
    const std::set<std::string> ids = priceIDs();
    std::string joined;
    // Ids are joined in set order; e.g. {"b", "a"} gives "a,b".
    for (const auto& id : ids)
        joined += (joined.empty() ? "" : ",") + id;
    const std::string url = Endpoints::settings().priceAPIBase + "/prices/current/" + joined;
    // A base or id that fails the URL check means no request and an empty map.
    if (!URLText::isHTTPS(url))
        return {};
    try {
        const JSONValue reply = HTTP::json(url);
        const JSONValue* coins = jsonObject(reply, "coins");
        if (!coins)
            return {};
        PriceMap prices;
        // Only the requested ids are looked up; other coins in the reply are ignored.
        for (const auto& id : ids)
            if (auto price = usablePrice(*coins, id))
                prices.emplace(id, std::move(*price));
        return prices;
    } catch (const std::exception&) {
        return {};
    }
}

BalancesAndPrices fetchBalancesAndPrices(const WalletAddressBook& addresses)
{
    TaskGroup<PriceMap> pricing;
    // The price request starts first, so it runs while the balances are read on this thread.
    pricing.add(fetchPrices);
    BalancesAndPrices result;
    result.balances = fetchBalances(addresses);
    // next() waits for the price task; if it yields nothing, the prices are empty.
    result.prices = pricing.next().value_or(PriceMap{});
    return result;
}

} // namespace tarvel
