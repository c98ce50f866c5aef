/*
 * Fixes the build's service endpoints and chooses the settings in force. current returns a
 * test-installed ResolvedSettings when one is set, and otherwise one built once from builtIn.
 * ResolvedSettings keeps the Solana list filtered by URLText::isHTTPS. TestOverride swaps an
 * atomic pointer and restores it when destroyed.
 */
#include "TARVEL/Chain/Net/EndpointSettings.hpp"

#include "TARVEL/Chain/Send/ChainSend.hpp"
#include "TARVEL/Chain/Net/URLText.hpp"
#include "TarvelKit/Wallet/BuildSettings.hpp"

#include <atomic>

namespace tarvel {
namespace {

constexpr std::string_view bitcoinExplorer = "https://mempool.space";

} // namespace

EndpointSettings EndpointSettings::builtIn()
{
    EndpointSettings s;
    s.evmRPCURLs = {
        {ChainID::eth, {"https://ethereum-rpc.publicnode.com", "https://eth.drpc.org"}},
        {ChainID::bsc, {"https://bsc-dataseed.bnbchain.org", "https://bsc-rpc.publicnode.com"}},
        {ChainID::base, {"https://mainnet.base.org", "https://base-rpc.publicnode.com"}},
        {ChainID::arb, {"https://arb1.arbitrum.io/rpc", "https://arbitrum-one-rpc.publicnode.com"}},
    };
    s.solanaRPCURLs = {"https://api.mainnet-beta.solana.com", "https://solana-rpc.publicnode.com"};
    s.tronGridBase = "https://api.trongrid.io";
    s.bitcoinExplorerBase = std::string(bitcoinExplorer);
    s.bitcoinExplorerName = "mempool.space";
    s.priceAPIBase = "https://coins.llama.fi";
    s.blockscoutHosts = {
        {ChainID::eth, "eth.blockscout.com"},
        {ChainID::base, "base.blockscout.com"},
        {ChainID::arb, "arbitrum.blockscout.com"},
    };
    s.explorerBases = {
        {ChainID::sol, "https://solscan.io"},     {ChainID::eth, "https://etherscan.io"},
        {ChainID::tron, "https://tronscan.org"},  {ChainID::bsc, "https://bscscan.com"},
        {ChainID::btc, std::string(bitcoinExplorer)}, {ChainID::base, "https://basescan.org"},
        {ChainID::arb, "https://arbiscan.io"},
    };
    // The relay base is the site base with "/api/relay/" appended; both come from the build's
    // product domain.
    s.relayBase = "https://" + std::string(BuildSettings::productDomain) + "/api/relay/";
    s.tarvelSiteBase = "https://" + std::string(BuildSettings::productDomain);
    s.lifiBase = "https://li.quest";
    return s;
}

namespace Endpoints {

struct ResolvedSettings {
    EndpointSettings settings;
    std::vector<std::string> solanaRPCURLs;

    explicit ResolvedSettings(EndpointSettings value) : settings(std::move(value))
    {
        // Configured order is kept, so the first surviving node is still tried first; entries
        // failing the check are dropped, leaving an empty list if none pass.
        for (const auto& url : settings.solanaRPCURLs)
            if (URLText::isHTTPS(url))
                solanaRPCURLs.push_back(url);
    }
};

namespace {

std::atomic<const ResolvedSettings*> replacement{nullptr};

const ResolvedSettings& current()
{
    // The acquire load pairs with the exchange in TestOverride, so a reader that sees the pointer
    // also sees the fully built value.
    if (const auto* installed = replacement.load(std::memory_order_acquire))
        return *installed;
    // Built once, on first use; function-local statics are initialised thread-safely.
    static const ResolvedSettings builtIn(EndpointSettings::builtIn());
    return builtIn;
}

} // namespace

const EndpointSettings& settings()
{
    return current().settings;
}

const std::vector<std::string>& solanaRPCURLs()
{
    return current().solanaRPCURLs;
}

// installed_ is declared before previous_, so the value exists before its address is swapped in.
// previous_ is null when the built-in was in force, so overrides destroyed in reverse order each
// restore the one before.
TestOverride::TestOverride(EndpointSettings value)
    : installed_(std::make_unique<const ResolvedSettings>(std::move(value))),
      previous_(replacement.exchange(installed_.get()))
{
}

TestOverride::~TestOverride()
{
    replacement.store(previous_);
}

} // namespace Endpoints

std::string ChainSend::evmRPCURL(ChainID chain)
{
    const auto& lists = Endpoints::settings().evmRPCURLs;
    const auto found = lists.find(chain);
    // Only the first configured node is used; a missing chain, an empty list or a non-HTTPS first
    // entry all raise "Unknown network."
    if (found == lists.end() || found->second.empty() || !URLText::isHTTPS(found->second.front()))
        throw Problem::msg("Unknown network.");
    return found->second.front();
}

} // namespace tarvel
