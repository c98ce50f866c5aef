// The whole balance and price refresh against loopback services that take 100 ms over every
// call, beside the longest chain of calls that depend on one another in it: every read is a child
// of one task group and its first node answers, so that chain is a single call. Run side by side,
// the refresh should take about that one round trip, not the sum of its calls. Prints the ratio;
// the goal is at most 1.3.
#include "TARVEL/Chain/Reads/Balances.hpp"
#include "TARVEL/Chain/Net/EndpointSettings.hpp"
#include "support/TestServer.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {

using namespace tarvel;
using testing::TestServer;
using Clock = std::chrono::steady_clock;

constexpr auto serviceDelay = std::chrono::milliseconds(100);
constexpr int runs = 7;

const WalletAddressBook wallet{"0x52908400098527886e0f7030069857d2e4169ee7", "TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t",
                               "7xKXtg2CW87d97TXJSDpbD5jBkheTqA83TZRuJosgAsU",
                               "bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq"};

TestServer::Handler slowly(std::function<std::string(const TestServer::Received&)> body)
{
    return [body](const TestServer::Received& request) {
        std::this_thread::sleep_for(serviceDelay);
        return TestServer::Reply{.body = body(request)};
    };
}

TestServer::Handler slowly(std::string body)
{
    return slowly([body](const TestServer::Received&) { return body; });
}

std::string rpcResult(const std::string& result)
{
    return R"({"jsonrpc":"2.0","id":1,"result":)" + result + "}";
}

// Median wall time of `runs` calls, in milliseconds.
double medianMilliseconds(const std::function<void()>& call)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        call();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main()
{
    // One loopback server plays every node and service. Each client handle keeps its connections
    // between refreshes, so after the first refresh every read finds one it can reuse, as the app
    // does once it has refreshed a few times.
    TestServer server;
    testing::ScopedTrust trust;

    EndpointSettings settings = EndpointSettings::builtIn();
    for (ChainID chain : {ChainID::eth, ChainID::bsc, ChainID::base, ChainID::arb})
        settings.evmRPCURLs[chain] = {server.url("/evm/1"), server.url("/evm/2")};
    settings.solanaRPCURLs = {server.url("/sol/1"), server.url("/sol/2")};
    settings.tronGridBase = server.url("/tron");
    settings.bitcoinExplorerBase = server.url("/btc");
    settings.priceAPIBase = server.url("/price");
    const Endpoints::TestOverride endpoints(settings);

    server.handle("/evm/1", slowly(rpcResult(R"("0xde0b6b3a7640000")")));
    server.handle("/sol/1", slowly([](const TestServer::Received& request) {
        return request.body.find("getBalance") != std::string::npos ? rpcResult(R"({"value":1000000000})")
                                                                     : rpcResult(R"({"value":[]})");
    }));
    server.handle("/tron/v1/accounts/" + wallet.tron, slowly(R"({"data":[{"balance":1000000}]})"));
    server.handle("/tron/wallet/triggerconstantcontract", slowly(R"({"constant_result":["0f4240"]})"));
    server.handle("/btc/api/address/" + wallet.bitcoin,
                  slowly(R"({"chain_stats":{"funded_txo_sum":100000000},"mempool_stats":{}})"));
    server.handle("/price/prices/current/coingecko:binancecoin,coingecko:bitcoin,coingecko:ethereum,"
                  "coingecko:solana,coingecko:tether,coingecko:tron",
                  slowly(R"({"coins":{"coingecko:bitcoin":{"price":97000},"coingecko:tether":{"price":1}}})"));

    // The first refresh also opens every connection; the measured ones reuse them, as the app's
    // refresh every 30 s does.
    const BalancesAndPrices first = fetchBalancesAndPrices(wallet);
    if (first.balances.size() != 17 || first.prices.size() != 2) {
        std::fprintf(stderr, "the refresh read %zu balances and %zu prices, not 17 and 2\n", first.balances.size(),
                     first.prices.size());
        return 1;
    }
    const std::size_t callsPerRefresh = server.requests().size();

    const double oneChain = medianMilliseconds([] { BalanceReads::bitcoin(wallet.bitcoin); });
    const double refresh = medianMilliseconds([] { fetchBalancesAndPrices(wallet); });

    std::printf("calls per refresh:                %zu (%.0f ms one after another)\n", callsPerRefresh,
                static_cast<double>(callsPerRefresh) * static_cast<double>(serviceDelay.count()));
    std::printf("longest chain of dependent calls: %.1f ms (one call)\n", oneChain);
    std::printf("whole refresh:                    %.1f ms\n", refresh);
    std::printf("ratio: %.2f (goal <= 1.3)\n", refresh / oneChain);
    return 0;
}
