// The wallet model's refresh against loopback services that take 100 ms over every call.
//
// The first refresh of a model learns the live network, has the read pass signed, reads the
// account beside the balances and prices, then reads the bridge's vaults, all on connections it
// must open. It prints that refresh step by step (calls that overlap make one step) beside the
// calls it cannot run side by side, made one after another from the same cold start: the live
// network check, the read pass, the account and the vault list. The ratio of the two should be at
// most 1.3.
//
// Later refreshes (the app's refresh every 30 s) read only the account, the balances and the
// prices, side by side on the connections kept: about one round trip. That ratio, the refresh
// beside one call, should be at most 1.3 too.
#include "TARVEL/Chain/Bridge/Bridge.hpp"
#include "TARVEL/Chain/Net/EndpointSettings.hpp"
#include "TARVEL/Chain/Net/HTTP.hpp"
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
#include <map>
#include <memory>
#include <mutex>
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

// One call a service or the Signer answered, in milliseconds from the start of the refresh.
struct Call {
    std::string name;
    double start = 0;
    double end = 0;
};

// Every call the services answer, as they answer them.
class CallLog {
public:
    void restart()
    {
        std::lock_guard guard(lock_);
        origin_ = Clock::now();
        calls_.clear();
    }
    void add(std::string name, Clock::time_point start)
    {
        std::lock_guard guard(lock_);
        calls_.push_back({std::move(name), since(start), since(Clock::now())});
    }
    std::vector<Call> calls() const
    {
        std::lock_guard guard(lock_);
        return calls_;
    }

private:
    double since(Clock::time_point at) const { return std::chrono::duration<double, std::milli>(at - origin_).count(); }

    mutable std::mutex lock_;
    Clock::time_point origin_ = Clock::now();
    std::vector<Call> calls_;
};

CallLog callLog;

// A call's name: its path's first three parts (without the wallet's address or the price ids).
std::string callName(const std::string& path)
{
    std::size_t end = 0;
    for (int part = 0; part < 3 && end != std::string::npos; ++part)
        end = path.find('/', end + 1);
    return path.substr(0, end);
}

TestServer::Handler slowly(std::function<std::string(const TestServer::Received&)> body)
{
    return [body](const TestServer::Received& request) {
        const auto start = Clock::now();
        std::this_thread::sleep_for(serviceDelay);
        callLog.add(callName(request.path), start);
        return TestServer::Reply{.body = body(request)};
    };
}

TestServer::Handler slowly(std::string body)
{
    return slowly([body](const TestServer::Received&) { return body; });
}

// Calls that overlap in time make one step; each step starts after the one before has ended.
std::vector<std::vector<Call>> steps(std::vector<Call> calls)
{
    std::sort(calls.begin(), calls.end(), [](const Call& a, const Call& b) { return a.start < b.start; });
    std::vector<std::vector<Call>> out;
    double stepEnd = 0;
    for (Call& call : calls) {
        if (out.empty() || call.start > stepEnd)
            out.emplace_back();
        stepEnd = out.back().size() == 0 ? call.end : std::max(stepEnd, call.end);
        out.back().push_back(std::move(call));
    }
    return out;
}

void printSteps(const std::vector<Call>& calls)
{
    int number = 0;
    for (const auto& step : steps(calls)) {
        std::map<std::string, int> names;
        double end = 0;
        for (const Call& call : step) {
            ++names[call.name];
            end = std::max(end, call.end);
        }
        std::string listed;
        for (const auto& [name, count] : names)
            listed += (listed.empty() ? "" : ", ") + name + (count > 1 ? " x" + std::to_string(count) : "");
        std::printf("  step %d  %6.1f - %6.1f ms  %zu call%s: %s\n", ++number, step.front().start, end, step.size(),
                    step.size() == 1 ? "" : "s side by side", listed.c_str());
    }
}

std::string rpcResult(const std::string& result)
{
    return R"({"jsonrpc":"2.0","id":1,"result":)" + result + "}";
}

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double millisecondsOf(const std::function<void()>& call)
{
    const auto start = Clock::now();
    call();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Median wall time of `runs` calls, in milliseconds.
double medianMilliseconds(const std::function<void()>& call)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(millisecondsOf(call));
    return median(std::move(times));
}

// Nothing learnt so far is used again: no connection, no TLS session.
void coldConnections()
{
    HTTP::setSettings(HTTP::settings());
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

// Times of cold first refreshes and of the cold unavoidable chain, measured in turns so that both
// meet the same load on the machine.
struct FirstRefreshes {
    std::vector<double> refreshes;
    std::vector<double> chains;
    std::vector<std::vector<Call>> calls; // of each refresh
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TestServer server;
    testing::ScopedTrust trust;
    testing::FakeSigner signer;
    signer.answerWith([](const nlohmann::json&) {
        callLog.add("read pass (Signer)", Clock::now());
        return std::string(R"({"v":1,"ok":true,"signature":"sig"})");
    });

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
    // A new model, with a Signer client of its own, as the app has at start.
    const auto newModel = [&] {
        WalletServices services{std::make_shared<QSettings>(folder.filePath("settings.ini"), QSettings::IniFormat),
                                Timers::qt(), [](const QUrl&) {}};
        services.signer = std::make_shared<SignerClient>(signer.endpoint());
        auto model = std::make_unique<BenchModel>(std::move(services));
        model->setStatus(wallet);
        return model;
    };
    const auto readEverything = [](const BenchModel& model) {
        if (model.account() && model.balances().size() == 17 && model.prices().size() == 2 && !model.bridgeVaults().empty())
            return true;
        std::fprintf(stderr, "the refresh read %s account, %zu balances, %zu prices and %zu vaults\n",
                     model.account() ? "an" : "no", model.balances().size(), model.prices().size(),
                     model.bridgeVaults().size());
        return false;
    };

    // The first refresh of a new model, on no connection yet.
    const auto firstRefresh = [&](FirstRefreshes& into) {
        coldConnections();
        auto model = newModel();
        callLog.restart();
        into.refreshes.push_back(millisecondsOf([&] { model->refreshAndWait(); }));
        into.calls.push_back(callLog.calls());
        return readEverything(*model);
    };
    // The calls that depend on one another, one after another from the same cold start.
    const auto unavoidableChain = [&](FirstRefreshes& into) {
        coldConnections();
        SignerClient client(signer.endpoint());
        into.chains.push_back(millisecondsOf([&] {
            const TarvelNetwork network = TarvelNetwork::load(TarvelNetwork::ID::mainnet)
                                              .value_or(TarvelNetwork::builtIn(TarvelNetwork::ID::mainnet));
            TarvelAPI api(network, *wallet.evm, client);
            api.account(WalletModel::accountLimit);
            Bridge::info(network);
        }));
    };

    FirstRefreshes warmUp; // the process's own first use of the network and the Signer
    unavoidableChain(warmUp);
    if (!firstRefresh(warmUp))
        return 1;
    FirstRefreshes first;
    for (int i = 0; i < runs; ++i) {
        unavoidableChain(first);
        if (!firstRefresh(first))
            return 1;
    }
    const double firstTime = median(first.refreshes);
    const double chainTime = median(first.chains);
    const auto medianRun = std::find(first.refreshes.begin(), first.refreshes.end(), firstTime) - first.refreshes.begin();

    // Later refreshes of one model, on the connections it keeps.
    auto model = newModel();
    model->refreshAndWait();
    const std::size_t callsBefore = server.requests().size();
    model->refreshAndWait();
    const std::size_t callsPerRefresh = server.requests().size() - callsBefore;
    const auto api = model->currentAPI();
    const double oneCall = medianMilliseconds([&] { api->account(WalletModel::accountLimit); });
    const double refresh = medianMilliseconds([&] { model->refreshAndWait(); });

    std::printf("first refresh, step by step (the median of %d, all connections new):\n", runs);
    printSteps(first.calls[static_cast<std::size_t>(medianRun)]);
    std::printf("first refresh:                                   %.1f ms\n", firstTime);
    std::printf("network check, read pass, account, vault list:   %.1f ms (one after another, connections new)\n",
                chainTime);
    std::printf("ratio first refresh / that chain: %.2f (goal <= 1.3)\n\n", firstTime / chainTime);

    std::printf("later refreshes, calls per refresh:              %zu (%.0f ms one after another)\n", callsPerRefresh,
                static_cast<double>(callsPerRefresh) * static_cast<double>(serviceDelay.count()));
    std::printf("longest chain of dependent calls:                %.1f ms (one call)\n", oneCall);
    std::printf("whole refresh through the model:                 %.1f ms\n", refresh);
    std::printf("ratio refresh / that call: %.2f (goal <= 1.3)\n", refresh / oneCall);
    return 0;
}
