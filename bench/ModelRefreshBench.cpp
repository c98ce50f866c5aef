// The wallet model's whole refresh (the own chain's account, the balances of every network and
// the prices) against loopback services that take 100 ms over every call, beside one call of
// the same services: the longest chain of calls that depend on one another in a refresh once the
// network and the vaults are known. The reads run side by side, so the refresh should take about
// that one round trip, not the sum of its calls. Prints the ratio; the goal is at most 1.3.
#include "TARVEL/Chain/Net/EndpointSettings.hpp"
#include "TARVEL/Chain/support/FakeSigner.hpp"
#include "TARVEL/Chain/support/TestServer.hpp"
#include "TARVEL/Model/WalletModel.hpp"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tarvel;
using testing::TestServer;
using Clock = std::chrono::steady_clock;

constexpr auto serviceDelay = std::chrono::milliseconds(100);
constexpr int runs = 7;

const SignerStatus wallet{false,
                          "password",
                          "0x52908400098527886e0f7030069857d2e4169ee7",
                          "TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t",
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

// The model with the Signer's status given, as the first status read would give it.
class BenchModel : public WalletModel {
public:
    using WalletModel::WalletModel;
    using WalletModel::setStatus;

    void refreshAndWait()
    {
        bool ended = false;
        refresh([&] { ended = true; });
        while (!ended)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
};

void serveEverything(TestServer& server)
{
    server.handle("/evm", slowly(rpcResult(R"("0xde0b6b3a7640000")")));
    server.handle("/sol", slowly([](const TestServer::Received& request) {
        return request.body.find("getBalance") != std::string::npos ? rpcResult(R"({"value":1000000000})")
                                                                     : rpcResult(R"({"value":[]})");
    }));
    server.handle("/tron/v1/accounts/" + *wallet.tron, slowly(R"({"data":[{"balance":1000000}]})"));
    server.handle("/tron/wallet/triggerconstantcontract", slowly(R"({"constant_result":["0f4240"]})"));
    server.handle("/btc/api/address/" + *wallet.bitcoin,
                  slowly(R"({"chain_stats":{"funded_txo_sum":100000000},"mempool_stats":{}})"));
    server.handle("/price/prices/current/coingecko:binancecoin,coingecko:bitcoin,coingecko:ethereum,"
                  "coingecko:solana,coingecko:tether,coingecko:tron",
                  slowly(R"({"coins":{"coingecko:bitcoin":{"price":97000},"coingecko:tether":{"price":1}}})"));
    server.handle("/api/v1/info", slowly(R"({"chain":"tarvel-1","network":"mainnet"})"));
    server.handle("/api/v1/address/" + *wallet.evm, slowly(R"({"balance":"12.5","nonce":3})"));
    server.handle("/api/v1/bridge", slowly(R"({"vaults":[{"chain":"solana","vault":"SoVault"}]})"));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TestServer server;
    testing::ScopedTrust trust;
    testing::FakeSigner signer;
    signer.reply(R"({"v":1,"ok":true,"signature":"sig"})");

    EndpointSettings settings = EndpointSettings::builtIn();
    for (ChainID chain : {ChainID::eth, ChainID::bsc, ChainID::base, ChainID::arb})
        settings.evmRPCURLs[chain] = {server.url("/evm"), server.url("/evm")};
    settings.solanaRPCURLs = {server.url("/sol"), server.url("/sol")};
    settings.tronGridBase = server.url("/tron");
    settings.bitcoinExplorerBase = server.url("/btc");
    settings.priceAPIBase = server.url("/price");
    settings.tarvelSiteBase = server.url("");
    const Endpoints::TestOverride endpoints(settings);
    serveEverything(server);

    QTemporaryDir folder;
    WalletServices services{std::make_shared<QSettings>(folder.filePath("settings.ini"), QSettings::IniFormat),
                            Timers::qt(), [](const QUrl&) {}};
    services.signer = std::make_shared<SignerClient>(signer.endpoint());
    BenchModel model(std::move(services));
    model.setStatus(wallet);

    // The first refresh also learns the network, reads the vaults, has the read pass signed and
    // opens every connection; the measured ones are the app's refresh every 30 s.
    const auto firstStart = Clock::now();
    model.refreshAndWait();
    const double first = std::chrono::duration<double, std::milli>(Clock::now() - firstStart).count();
    if (!model.account() || model.balances().size() != 17 || model.prices().size() != 2 ||
        model.bridgeVaults().empty()) {
        std::fprintf(stderr, "the refresh read %s account, %zu balances, %zu prices and %zu vaults\n",
                     model.account() ? "an" : "no", model.balances().size(), model.prices().size(),
                     model.bridgeVaults().size());
        return 1;
    }
    const std::size_t callsBefore = server.requests().size();
    model.refreshAndWait();
    const std::size_t callsPerRefresh = server.requests().size() - callsBefore;

    const auto api = model.currentAPI();
    const double oneChain = medianMilliseconds([&] { api->account(WalletModel::accountLimit); });
    const double refresh = medianMilliseconds([&] { model.refreshAndWait(); });

    std::printf("first refresh (network, reads, vaults): %.1f ms\n", first);
    std::printf("calls per refresh:                      %zu (%.0f ms one after another)\n", callsPerRefresh,
                static_cast<double>(callsPerRefresh) * static_cast<double>(serviceDelay.count()));
    std::printf("longest chain of dependent calls:       %.1f ms (one call)\n", oneChain);
    std::printf("whole refresh through the model:        %.1f ms\n", refresh);
    std::printf("ratio: %.2f (goal <= 1.3)\n", refresh / oneChain);
    return 0;
}
