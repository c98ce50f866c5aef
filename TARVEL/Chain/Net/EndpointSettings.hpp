#pragma once

#include "TARVEL/Chain/Catalogue/ChainID.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarvel {

// The remote services chain access reaches. Every value is a constant of the build; nothing
// here is a user setting. URLs are held as text that passes URLText::isHTTPS.
struct EndpointSettings {
    // Two JSON-RPC nodes each for eth, bsc, base and arb, tried in order.
    std::map<ChainID, std::vector<std::string>> evmRPCURLs;
    // Solana JSON-RPC nodes, tried in order.
    std::vector<std::string> solanaRPCURLs;
    // The full-node HTTP API lies under "/wallet/", the account REST API under "/v1/accounts/".
    std::string tronGridBase;
    // REST API under "/api/", web pages under "/address/" and "/tx/".
    std::string bitcoinExplorerBase;
    std::string bitcoinExplorerName;
    // Current prices under "/prices/current/".
    std::string priceAPIBase;
    // Host names of the Blockscout instances of eth, base and arb.
    std::map<ChainID, std::string> blockscoutHosts;
    // Block-explorer web bases of every chain but the own one.
    std::map<ChainID, std::string> explorerBases;
    // The gas relay; its path ends in "/api/relay/".
    std::string relayBase;
    // The product's site: the own chain's REST APIs and explorers lie under it.
    std::string tarvelSiteBase;
    // The LI.FI swap API: routes under "/v1/advanced/routes", step transactions under
    // "/v1/advanced/stepTransaction".
    std::string lifiBase;

    // The values this build ships with.
    static EndpointSettings builtIn();
};

namespace Endpoints {

// The settings in force: the built-in ones, unless a test has replaced them.
const EndpointSettings& settings();

// The Solana nodes that pass the URL check, in configured order; worked out once per settings
// value.
const std::vector<std::string>& solanaRPCURLs();

// The settings value with its checked Solana list.
struct ResolvedSettings;

// For tests only: replaces the whole settings value (with loopback servers, say) while alive,
// then puts the previous value back. Install and remove it while no other thread reads settings.
class TestOverride {
public:
    explicit TestOverride(EndpointSettings replacement);
    ~TestOverride();
    TestOverride(const TestOverride&) = delete;
    TestOverride& operator=(const TestOverride&) = delete;

private:
    std::unique_ptr<const ResolvedSettings> installed_;
    const ResolvedSettings* previous_;
};

} // namespace Endpoints
} // namespace tarvel
