/*
 * Tests the endpoint settings and URL checks: URLText::isHTTPS accepts only https with a host, and
 * the built-in settings give each chain the lists and bases it needs, all of them https.
 * ChainSend::evmRPCURL takes the first node of an EVM chain's list, and a TestOverride replaces
 * the whole settings value while it lives. unknownNetworkProblem turns the Problem thrown by
 * evmRPCURL into its sentence, so cases can compare text.
 */
#include "TARVEL/Chain/Send/ChainSend.hpp"
#include "TARVEL/Chain/Net/EndpointSettings.hpp"
#include "TARVEL/Chain/Net/URLText.hpp"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

// The four chains expected to have EVM node lists; every other chain must have none.
const ChainID evmChains[] = {ChainID::eth, ChainID::bsc, ChainID::base, ChainID::arb};

// Returns no value when evmRPCURL succeeds; the URL it returns is discarded.
std::optional<std::string> unknownNetworkProblem(ChainID chain)
{
    try {
        ChainSend::evmRPCURL(chain);
        return std::nullopt;
    } catch (const ChainSend::Problem& problem) {
        return problem.sentence();
    }
}

TEST(URLText, AcceptsOnlyHTTPSWithAHost)
{
    struct Case {
        const char* text;
        bool valid;
    };
    // Accepted cases include an IP address, a bracketed IPv6 address and a fragment. Plain http,
    // other schemes, a missing host, a non-numeric or empty port, user info, blanks, non-ASCII
    // text and a leading blank are all refused.
    const Case cases[] = {
        {"https://api.trongrid.io", true},
        {"https://tarvel.app/api/relay/evm/quote", true},
        {"https://127.0.0.1:8443/rpc", true},
        {"https://[::1]:8443/", true},
        {"https://tronscan.org/#/address/T9yD", true},
        {"http://api.trongrid.io", false},
        {"ftp://host/x", false},
        {"https://", false},
        {"https:///path", false},
        {"https://:443/", false},
        {"https://host:port/", false},
        {"https://host:/", false},
        {"https://user@host/", false},
        {"https://host/a b", false},
        {"https://host/\xc3\xa9", false},
        {" https://host", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(URLText::isHTTPS(c.text), c.valid) << c.text;
}

TEST(EndpointSettings, BuiltInValuesHaveTheirKinds)
{
    const auto& s = Endpoints::settings();
    for (auto chain : Chains::allCases) {
        SCOPED_TRACE(std::string(Chains::rawValue(chain)));
        const bool isEVM = std::find(std::begin(evmChains), std::end(evmChains), chain) != std::end(evmChains);
        EXPECT_EQ(s.evmRPCURLs.count(chain), isEVM ? 1u : 0u);
        // Every chain except tarvel has an explorer base.
        EXPECT_EQ(s.explorerBases.count(chain), chain == ChainID::tarvel ? 0u : 1u);
    }
    for (auto chain : evmChains) {
        const auto& urls = s.evmRPCURLs.at(chain);
        // Each EVM chain has two distinct nodes.
        ASSERT_EQ(urls.size(), 2u);
        EXPECT_NE(urls[0], urls[1]);
    }
    EXPECT_EQ(s.solanaRPCURLs.size(), 2u);
    EXPECT_EQ(Endpoints::solanaRPCURLs(), s.solanaRPCURLs);
    EXPECT_EQ(s.explorerBases.at(ChainID::btc), s.bitcoinExplorerBase);
    EXPECT_FALSE(s.bitcoinExplorerName.empty());
    EXPECT_TRUE(s.relayBase.ends_with("/api/relay/"));

    // Gathers every URL in the settings into one list, turning the bare hosts into https URLs, so
    // that one loop checks them all.
    std::vector<std::string> urls = s.solanaRPCURLs;
    for (const auto& [chain, list] : s.evmRPCURLs)
        urls.insert(urls.end(), list.begin(), list.end());
    for (const auto& [chain, base] : s.explorerBases)
        urls.push_back(base);
    for (const auto& [chain, host] : s.blockscoutHosts) {
        EXPECT_EQ(host.find_first_of("/:"), std::string::npos) << host;
        urls.push_back("https://" + host);
    }
    urls.insert(urls.end(), {s.tronGridBase, s.bitcoinExplorerBase, s.priceAPIBase, s.relayBase});
    for (const auto& url : urls)
        EXPECT_TRUE(URLText::isHTTPS(url)) << url;
    // Bases have paths appended to them, so they end without a slash; the relay base is the
    // exception, its paths being relative.
    for (const auto& base : {s.tronGridBase, s.bitcoinExplorerBase, s.priceAPIBase})
        EXPECT_FALSE(base.ends_with("/")) << base;
    EXPECT_EQ(s.blockscoutHosts.size(), 3u);
    for (auto chain : {ChainID::eth, ChainID::base, ChainID::arb})
        EXPECT_EQ(s.blockscoutHosts.count(chain), 1u);
}

TEST(ChainSendEvmRPCURL, TakesTheFirstNodeOfAnEVMChain)
{
    const auto& lists = Endpoints::settings().evmRPCURLs;
    for (auto chain : evmChains)
        EXPECT_EQ(ChainSend::evmRPCURL(chain), lists.at(chain).front());
    for (auto chain : {ChainID::sol, ChainID::tron, ChainID::btc, ChainID::tarvel})
        EXPECT_EQ(unknownNetworkProblem(chain), "Unknown network.") << Chains::rawValue(chain);
}

TEST(ChainSendEvmRPCURL, RefusesAnEmptyListOrAFirstEntryThatIsNotAURL)
{
    auto settings = EndpointSettings::builtIn();
    // eth's first entry is not a URL, so eth is refused even though its second entry is valid. bsc
    // is empty and base is missing, and all three give the same sentence, while arb, whose first
    // entry is valid, returns that entry.
    settings.evmRPCURLs[ChainID::eth] = {"not a url", "https://127.0.0.1:8545"};
    settings.evmRPCURLs[ChainID::bsc] = {};
    settings.evmRPCURLs.erase(ChainID::base);
    settings.evmRPCURLs[ChainID::arb] = {"https://127.0.0.1:8546", "https://127.0.0.1:8547"};
    const Endpoints::TestOverride replaced(settings);
    EXPECT_EQ(unknownNetworkProblem(ChainID::eth), "Unknown network.");
    EXPECT_EQ(unknownNetworkProblem(ChainID::bsc), "Unknown network.");
    EXPECT_EQ(unknownNetworkProblem(ChainID::base), "Unknown network.");
    EXPECT_EQ(ChainSend::evmRPCURL(ChainID::arb), "https://127.0.0.1:8546");
}

TEST(EndpointSettings, TestOverrideReplacesTheWholeValueAndPutsItBack)
{
    const auto builtIn = Endpoints::settings().solanaRPCURLs;
    {
        auto settings = EndpointSettings::builtIn();
        // The middle entry is http, and solanaRPCURLs drops it.
        settings.solanaRPCURLs = {"https://127.0.0.1:1/", "http://127.0.0.1:2/", "https://127.0.0.1:3/"};
        settings.relayBase = "https://127.0.0.1:4/api/relay/";
        const Endpoints::TestOverride replaced(settings);
        EXPECT_EQ(Endpoints::settings().relayBase, "https://127.0.0.1:4/api/relay/");
        // Entries that are not URLs drop out; the rest keep their order.
        EXPECT_EQ(Endpoints::solanaRPCURLs(), (std::vector<std::string>{"https://127.0.0.1:1/", "https://127.0.0.1:3/"}));
    }
    // Once the override's scope ends, the built-in values are back.
    EXPECT_EQ(Endpoints::solanaRPCURLs(), builtIn);
    EXPECT_EQ(Endpoints::settings().relayBase, EndpointSettings::builtIn().relayBase);
}

} // namespace
} // namespace tarvel
