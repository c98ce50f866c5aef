/*
 * Fetches a coin's recent transactions from Blockscout, TronGrid, Solana nodes or a Bitcoin
 * explorer. Each reply item becomes a TokenTx line through the parsers declared with HistoryLines.
 * EVM, Tron and Bitcoin need one HTTP request each. Solana needs one signature listing, then one
 * getTransaction per signature; these run in parallel through runAllAtOnce and are sorted newest
 * first. No state is kept between calls.
 */
#include "TARVEL/Chain/Reads/History.hpp"

#include "TARVEL/Chain/Send/ChainSend.hpp"
#include "TARVEL/Chain/Net/EndpointSettings.hpp"
#include "TARVEL/Chain/Net/HTTP.hpp"
#include "TARVEL/Chain/Reads/SolanaRPC.hpp"
#include "TarvelKit/Solana/SolanaTx.hpp"
#include "TarvelKit/Tron/TronTx.hpp"

#include <algorithm>
#include <exception>
#include <functional>
#include <future>

namespace tarvel {
namespace {

using namespace HistoryLimits;

// Runs every job on a thread of its own, all at once, and gives the results in the jobs' order.
// Kept small and private so that a shared helper for parallel reads can take its place.
template <class Result>
std::vector<Result> runAllAtOnce(const std::vector<std::function<Result()>>& jobs)
{
    std::vector<std::future<Result>> running;
    running.reserve(jobs.size());
    for (const auto& job : jobs)
        running.push_back(std::async(std::launch::async, job));
    std::vector<Result> results;
    results.reserve(running.size());
    for (auto& future : running)
        results.push_back(future.get());
    return results;
}

// Each line an item gives, in the items' order, looking at no more than `limit` items.
template <class Parse>
std::vector<TokenTx> linesOf(const JSONValue::Array* items, std::size_t limit, Parse parse)
{
    std::vector<TokenTx> lines;
    if (!items)
        return lines;
    // The limit counts items looked at, not lines kept; an item the parser refuses still uses up
    // the limit.
    const std::size_t count = std::min(items->size(), limit);
    for (std::size_t i = 0; i < count; ++i)
        if (auto line = parse((*items)[i]))
            lines.push_back(std::move(*line));
    return lines;
}

std::optional<TokenTx> solanaLine(const std::vector<std::string>& nodes, const SolanaSignature& entry,
                                  const Asset& asset, std::string_view owner)
{
    const JSONValue::Array params{entry.signature,
                                  JSONValue::Object{{"encoding", "jsonParsed"}, {"maxSupportedTransactionVersion", 0}}};
    try {
        return solanaLineFromTransaction(SolanaRPC::call(nodes, "getTransaction", params), entry, asset, owner);
    } catch (const std::exception&) {
        return std::nullopt; // no node returned it: the line is left out, the rest still shows
    }
}

// The account whose signatures make a coin's history: the wallet's token account for an SPL
// coin, the wallet itself for SOL (or when the token account cannot be worked out).
std::string solanaHistoryAccount(const Asset& asset, std::string_view address)
{
    // A coin without a contract uses the wallet's own signatures.
    if (!asset.contract)
        return std::string(address);
    try {
        return SolanaTx::associatedTokenAccount(address, *asset.contract);
    } catch (const std::exception&) {
        return std::string(address);
    }
}

} // namespace

bool Chains::hasHistory(ChainID chain)
{
    // Only ChainID::tarvel and ChainID::bsc have no history read.
    return chain != ChainID::tarvel && chain != ChainID::bsc;
}

std::vector<TokenTx> fetchEVMHistory(const Asset& asset, std::string_view address)
{
    const auto& hosts = Endpoints::settings().blockscoutHosts;
    const auto host = hosts.find(asset.chain);
    if (host == hosts.end())
        throw ChainSend::Problem::msg("Unknown network.");
    std::string url = "https://" + host->second + "/api/v2/addresses/" + std::string(address);
    // Whether a contract is present picks the endpoint: filtered ERC-20 token transfers, or native
    // transactions.
    url += asset.contract ? "/token-transfers?type=ERC-20&token=" + *asset.contract : "/transactions";

    const JSONValue reply = HTTP::json(url);
    // A reply without an array of objects at "items" gives a null pointer, which linesOf turns
    // into an empty list.
    const JSONValue::Array* items = arrayOfObjects(reply.find("items"));
    if (asset.contract)
        return linesOf(items, blockscoutItems,
                       [&](const JSONValue& item) { return parseEVMTokenTransfer(item, asset, address); });
    return linesOf(items, blockscoutItems, [&](const JSONValue& item) { return parseEVMTransaction(item, asset, address); });
}

std::vector<TokenTx> fetchTronHistory(const Asset& asset, std::string_view address)
{
    std::string url = Endpoints::settings().tronGridBase + "/v1/accounts/" + std::string(address);
    // Only whether the asset has a contract matters here; the contract in the query is always
    // TronTx::usdtContract.
    url += asset.contract ? "/transactions/trc20?limit=50&contract_address=" + std::string(TronTx::usdtContract)
                          : "/transactions?limit=50&only_confirmed=true&visible=true";

    const JSONValue reply = HTTP::json(url);
    const JSONValue::Array* items = arrayOfObjects(reply.find("data"));
    const std::size_t all = items ? items->size() : 0; // the query itself asks for 50
    if (asset.contract)
        return linesOf(items, all, [&](const JSONValue& item) { return parseTronTokenTransfer(item, address); });
    return linesOf(items, all, [&](const JSONValue& item) { return parseTronTransfer(item, address); });
}

std::vector<TokenTx> fetchSolanaHistory(const Asset& asset, std::string_view address)
{
    const auto& nodes = Endpoints::solanaRPCURLs();
    const JSONValue::Array params{solanaHistoryAccount(asset, address),
                                  JSONValue::Object{{"limit", static_cast<int>(solanaTransactions)}}};
    const JSONValue result = SolanaRPC::call(nodes, "getSignaturesForAddress", params);
    // The result itself must be an array of objects.
    const JSONValue::Array* entries = arrayOfObjects(&result);
    if (!entries)
        return {};

    auto lines = collectSolanaLines(solanaSignatures(*entries), nodes, asset, address);
    // Newest date first. stable_sort keeps the node's order among equal dates, such as lines whose
    // time fell back to the epoch.
    std::stable_sort(lines.begin(), lines.end(), [](const TokenTx& a, const TokenTx& b) { return a.date > b.date; });
    return lines;
}

std::vector<TokenTx> collectSolanaLines(const std::vector<SolanaSignature>& entries,
                                        const std::vector<std::string>& nodes, const Asset& asset,
                                        std::string_view owner)
{
    std::vector<std::function<std::optional<TokenTx>()>> reads;
    for (const auto& entry : entries)
        reads.emplace_back([&nodes, &entry, &asset, owner] { return solanaLine(nodes, entry, asset, owner); });
    std::vector<TokenTx> lines;
    // Results keep the order of entries; a read that gave no line is skipped.
    for (auto& line : runAllAtOnce(reads))
        if (line)
            lines.push_back(std::move(*line));
    return lines;
}

std::vector<TokenTx> fetchBitcoinHistory(std::string_view address)
{
    const std::string url = Endpoints::settings().bitcoinExplorerBase + "/api/address/" + std::string(address) + "/txs";
    const JSONValue reply = HTTP::json(url);
    // One clock reading is shared, so every unconfirmed transaction in this reply gets the same
    // time.
    const auto now = std::chrono::system_clock::now();
    return linesOf(arrayOfObjects(&reply), bitcoinTransactions,
                   [&](const JSONValue& item) { return parseBitcoinTx(item, address, now); });
}

} // namespace tarvel
