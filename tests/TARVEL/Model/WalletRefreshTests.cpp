/*
 * Tests how WalletModel refreshes its data and what it derives from the results: addresses, dollar
 * prices, the portfolio total, held coins, the demo-wallet check, reuse of the network record and
 * API client, lock handling and the unreachable-network state. The WalletRefreshTest fixture
 * points every endpoint at one loopback TestServer that serves a fixed wallet, and answers the
 * Signer through a FakeSigner whose sign replies can become a refusal. model() builds the model
 * lazily on its first call, so a test can set screenshotMode or signerRefusal before the model
 * exists. OpenModel exposes protected setters so a test can seed state directly. Most tests set a
 * status, drive one refresh through the Qt event loop with refreshed(), then check the model and
 * count the requests that reached each server path.
 */
#include "TARVEL/Model/WalletModel.hpp"

#include "TARVEL/Chain/Net/EndpointSettings.hpp"
#include "TARVEL/Chain/support/FakeSigner.hpp"
#include "TARVEL/Chain/support/TestServer.hpp"
#include "TARVEL/Model/Async.hpp"
#include "TARVEL/Model/DemoWallet.hpp"
#include "TarvelKit/Wallet/WalletAddresses.hpp"
#include "support/ModelTestSupport.hpp"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tarvel {
namespace {

using nlohmann::json;
using testing::FakeSigner;
using testing::TestServer;

// The wallet of these tests as the Signer reports it, its EVM address in mixed case.
const std::string evmMixed = "0x52908400098527886E0F7030069857D2E4169EE7";
// The lower-case form of evmMixed. The account request path is built from it, and addresses() is
// expected to report this form.
const std::string evm = "0x52908400098527886e0f7030069857d2e4169ee7";
const std::string tron = "TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t";
const std::string solana = "7xKXtg2CW87d97TXJSDpbD5jBkheTqA83TZRuJosgAsU";
const std::string bitcoin = "bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq";
// openWallet and lockedWallet differ only in the first field, the `locked` flag, which the lock
// test later sets on a copy.
const SignerStatus openWallet{false, "password", evmMixed, tron, solana, bitcoin};
const SignerStatus lockedWallet{true, "password", evmMixed, tron, solana, bitcoin};

// Tests override and count replies at exactly this path, so it must match the price request a
// refresh sends, with the ids in this order.
const std::string pricePath = "/price/prices/current/coingecko:binancecoin,coingecko:bitcoin,coingecko:ethereum,"
                              "coingecko:solana,coingecko:tether,coingecko:tron";

// Dereferences the parse result without checking it, so it must only be given literal text that
// parses.
Decimal dec(const char* text)
{
    return *Decimal::parse(text);
}

// Walks the catalogue linearly and returns a reference into it. An unknown id throws, so a
// mistyped id fails the test instead of matching nothing.
const Asset& asset(const std::string& id)
{
    for (const Asset& candidate : Asset::catalogue())
        if (candidate.id == id)
            return candidate;
    throw std::invalid_argument("no asset " + id);
}

// Keeps the order of `assets`, so comparing the result also checks the model's ordering.
std::vector<std::string> ids(const std::vector<Asset>& assets)
{
    std::vector<std::string> out;
    for (const Asset& a : assets)
        out.push_back(a.id);
    return out;
}

// Only the balance is set and the other fields keep their defaults, so two accounts built from the
// same text compare equal.
NetAccount accountWith(const char* balance)
{
    NetAccount account;
    account.balance = dec(balance);
    return account;
}

// The model with its state open for setting up a case.
class OpenModel : public WalletModel {
public:
    using WalletModel::WalletModel;
    using WalletModel::dropChainClient;
    using WalletModel::forgetReadAccess;
    using WalletModel::setAccount;
    using WalletModel::setBalances;
    using WalletModel::setPrices;
    using WalletModel::setRevealed;
    using WalletModel::setStack;
    using WalletModel::setStatus;
};

// Every service at `services`: the own chain's API under "/api/v1" (the built-in main network's
// path under the site), the price service, the Bitcoin explorer and the nodes.
EndpointSettings servedBy(const TestServer& services)
{
    // Starts from the built-in settings, so every endpoint not overridden below keeps its built-in
    // value.
    EndpointSettings settings = EndpointSettings::builtIn();
    settings.tarvelSiteBase = services.url("");
    settings.priceAPIBase = services.url("/price");
    settings.bitcoinExplorerBase = services.url("/btc");
    settings.tronGridBase = services.url("/tron");
    settings.solanaRPCURLs = {services.url("/sol")};
    // All four EVM chains share one "/evm" prefix. serveTheWallet registers nothing there, so no
    // EVM balance is ever read.
    for (ChainID chain : {ChainID::eth, ChainID::bsc, ChainID::base, ChainID::arb})
        settings.evmRPCURLs[chain] = {services.url("/evm")};
    return settings;
}

// The network record, the account (12.5 USD₮), one vault, 1.5 BTC and the Bitcoin price; the
// nodes answer nothing, so those balances stay unread.
void serveTheWallet(TestServer& services)
{
    services.reply("/api/v1/info", {.body = R"({"chain":"tarvel-1","network":"mainnet"})"});
    // The account holds 12.5 of the own chain's coin, and this is the value later totals start
    // from.
    services.reply("/api/v1/address/" + evm, {.body = R"({"balance":"12.5","nonce":3})"});
    services.reply("/api/v1/bridge", {.body = R"({"vaults":[{"chain":"solana","vault":"SoVault"}]})"});
    // 150000000 satoshi funded and an empty mempool give the 1.5 BTC balance the tests expect.
    services.reply("/btc/api/address/" + bitcoin,
                   {.body = R"({"chain_stats":{"funded_txo_sum":150000000},"mempool_stats":{}})"});
    // Only Bitcoin gets a price, 97000 dollars, so every other price in the table stays unknown.
    services.reply(pricePath, {.body = R"({"coins":{"coingecko:bitcoin":{"price":97000}}})"});
}

// One loopback server plays every service a refresh reads: the own chain's API under "/api/v1"
// (the built-in main network's path under the site), the price service, the Bitcoin explorer and
// the nodes, which answer nothing so that those balances stay unread.
class WalletRefreshTest : public ::testing::Test {
protected:
    WalletRefreshTest()
    {
        // Makes sure a Qt application exists before any Qt object or event loop is used.
        testing::qtApp();
        // The override lives in an optional, so a test can reset it and emplace settings for
        // another server.
        endpoints.emplace(servedBy(server));
        serveTheWallet(server);
        // Status and any other non-sign request get a plain failure. A sign request is refused
        // with signerRefusal's text when one is set, and otherwise gets the signature "sig". The
        // lambda reads signerRefusal through `this`, so a value set after construction still
        // applies.
        signer.answerWith([this](const json& request) {
            if (request.at("kind") != "sign")
                return json{{"v", 1}, {"ok", false}}.dump();
            if (signerRefusal)
                return json{{"v", 1}, {"ok", false}, {"error", *signerRefusal}}.dump();
            return json{{"v", 1}, {"ok", true}, {"signature", "sig"}}.dump();
        });
    }

    OpenModel& model()
    {
        if (!model_) {
            // Settings come from the temporary files and timers from the shared ManualTimers. The
            // QUrl callback does nothing.
            WalletServices services{files.settings(), timers, [](const QUrl&) {}};
            services.signer = std::make_shared<SignerClient>(signer.endpoint());
            services.screenshotMode = screenshotMode;
            // Built only once, so a test's later calls all reach the same model and its
            // accumulated state.
            model_ = std::make_unique<OpenModel>(std::move(services));
        }
        return *model_;
    }

    // Runs one refresh to its end.
    void refreshed()
    {
        bool ended = false;
        // The completion callback is the only signal that the refresh has ended, because the reads
        // finish asynchronously.
        model().refresh([&] { ended = true; });
        // Pumps Qt events until the callback has run. The assertion fails the test if the refresh
        // never ends.
        ASSERT_TRUE(testing::processEventsUntil([&] { return ended; }));
        EXPECT_FALSE(model().refreshing());
    }

    std::size_t requestsTo(const std::string& path) const
    {
        // Counts received requests whose path matches exactly, to show that a read happened, was
        // skipped or was repeated.
        std::size_t count = 0;
        for (const auto& request : server.requests())
            count += request.path == path ? 1 : 0;
        return count;
    }

    TestServer server;
    testing::ScopedTrust trust;
    std::optional<Endpoints::TestOverride> endpoints;
    FakeSigner signer;
    // When set, every sign request is refused with this text.
    std::optional<std::string> signerRefusal;
    bool screenshotMode = false;
    testing::TempSettings files;
    // Shared with the model, so advance() here fires the model's timers without real waiting.
    std::shared_ptr<testing::ManualTimers> timers = std::make_shared<testing::ManualTimers>();

private:
    // Declared last so it is destroyed first, before the signer, settings, timers and server it
    // was built from.
    std::unique_ptr<OpenModel> model_;
};

TEST_F(WalletRefreshTest, AddressesNeedAllFourAndTheEVMOneInLowerCase)
{
    EXPECT_EQ(model().addresses(), std::nullopt) << "no wallet";
    // Gives all the addresses except Bitcoin's. One missing address is enough for addresses() to
    // be empty and for no chain client to exist.
    model().setStatus(SignerStatus{false, "password", evmMixed, tron, solana, std::nullopt});
    EXPECT_EQ(model().addresses(), std::nullopt) << "no Bitcoin address";
    EXPECT_EQ(model().currentAPI(), nullptr);

    model().setStatus(openWallet);
    EXPECT_EQ(model().addresses(), (WalletAddressBook{evm, tron, solana, bitcoin}));
}

TEST_F(WalletRefreshTest, DollarPrices)
{
    // An asset outside the catalogue, used for the case of a coin without a price id.
    const Asset unpriced{"eth:odd", ChainID::eth, "ODD", "Odd", 18, std::nullopt, false, false, std::nullopt};
    struct Case {
        const char* name;
        Asset coin;
        WalletModel::Amounts prices;
        std::optional<Decimal> price;
    };
    // Rules shown by the cases: the own chain's coin is always 1 dollar, whatever the table says.
    // Stable coins take the tether price, or 1 without one. Other coins need their own id in the
    // table, otherwise the result is empty.
    const Case cases[] = {
        {"own chain, whatever the table", asset("tarvel:usdt"), {{"coingecko:tether", dec("0.9")}}, Decimal(1)},
        {"stable coin at the tether price", asset("sol:usdc"), {{"coingecko:tether", dec("0.998")}}, dec("0.998")},
        {"stable coin without a tether price", asset("eth:usdt"), {}, Decimal(1)},
        {"priced coin", asset("eth:eth"), {{"coingecko:ethereum", dec("3000.5")}}, dec("3000.5")},
        {"priced coin missing from the table", asset("btc:btc"), {{"coingecko:ethereum", Decimal(3000)}}, std::nullopt},
        {"coin without a price id", unpriced, {{"coingecko:ethereum", Decimal(3000)}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model().setPrices(c.prices);
        EXPECT_EQ(model().price(c.coin), c.price);
        // priceSource() must give the chain code the same answer as price() for every case.
        EXPECT_EQ(priceThrough(model().priceSource(), c.coin), c.price) << "the chain code sees the same table";
    }
}

// Each Holding pairs a balance with a price, and either may be unknown. A sum needs at least one
// known balance, and fails only when a positive balance has no price. For example, 10×1 + 0.5×3000
// = 1510.
TEST(PortfolioValue, ASumOnlyWhenItLeavesOutNothingKnownToBeHeld)
{
    const std::optional<Decimal> none;
    struct Case {
        const char* name;
        std::vector<Holding> holdings;
        std::optional<Decimal> value;
    } const cases[] = {
        {"no coins", {}, none},
        {"no balance known", {{none, Decimal(1)}, {none, none}}, none},
        {"known balances of nothing", {{Decimal(0), Decimal(1)}, {Decimal(0), none}}, Decimal(0)},
        {"priced coins", {{dec("10"), Decimal(1)}, {dec("0.5"), Decimal(3000)}}, dec("1510")},
        {"a held coin without a price", {{dec("10"), Decimal(1)}, {dec("3.5"), none}}, none},
        {"an unread coin without a price is not known to be held", {{dec("10"), Decimal(1)}, {none, none}}, dec("10")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(portfolioValue(c.holdings), c.value) << c.name;
}

TEST_F(WalletRefreshTest, BalancesTotalAndHeldCoins)
{
    EXPECT_EQ(model().totalValue(), std::nullopt) << "nothing read yet";
    EXPECT_TRUE(model().heldAssets().empty());
    EXPECT_EQ(model().balance(asset("tarvel:usdt")), std::nullopt);

    model().setAccount(accountWith("10"));
    // The comments give each line's dollar value at an ether price of 3000 and a tether value of
    // 1.
    model().setBalances({{"eth:eth", dec("0.5")},    // 1500 dollars
                         {"arb:eth", dec("0.5")},    // 1500 too: after eth:eth, in catalogue order
                         {"sol:usdc", dec("2000")},  // stable: 2000
                         {"btc:btc", dec("1")},      // no price: last
                         {"tron:trx", dec("0")},     // nothing held: not listed
                         {"bsc:usdt", dec("1")}});   // 1
    model().setPrices({{"coingecko:ethereum", Decimal(3000)}});

    EXPECT_EQ(model().balance(asset("tarvel:usdt")), Decimal(10));
    EXPECT_EQ(model().balance(asset("eth:eth")), dec("0.5"));
    EXPECT_EQ(model().balance(asset("sol:sol")), std::nullopt);
    EXPECT_EQ(model().totalValue(), std::nullopt) << "Bitcoin is held and has no price";
    // The order follows dollar value from highest down: 2000, 1500, 1500, 1. The tie keeps
    // catalogue order, the unpriced Bitcoin comes last, and the zero TRX is left out.
    EXPECT_EQ(ids(model().heldAssets()), (std::vector<std::string>{"sol:usdc", "eth:eth", "arb:eth", "bsc:usdt", "btc:btc"}))
        << "the own chain's coin is never among them";

    model().setBalances({{"eth:eth", dec("0.5")}, {"arb:eth", dec("0.5")}, {"sol:usdc", dec("2000")},
                         {"btc:btc", dec("0")}, {"tron:trx", dec("0")}, {"bsc:usdt", dec("1")}});
    EXPECT_EQ(model().totalValue(), dec("5011")) << "10 + 1500 + 1500 + 2000 + 1; no Bitcoin held";
}

TEST_F(WalletRefreshTest, AHeldCoinWithoutAPriceKeepsTheTotalFromClaimingASum)
{
    model().setStatus(openWallet);
    // The price service fails, so Bitcoin stays unpriced after the refresh.
    server.reply(pricePath, {.status = 503});

    refreshed();

    // Only Bitcoin has a balance, because the nodes for the other chains answer nothing.
    ASSERT_EQ(model().balances(), (WalletModel::Amounts{{"btc:btc", dec("1.5")}}));
    EXPECT_EQ(model().totalValue(), std::nullopt) << "12.5 USD₮ and 1.5 BTC of unknown worth";

    server.reply(pricePath, {.body = R"({"coins":{"coingecko:bitcoin":{"price":97000}}})"});
    refreshed();
    // 12.5 + 1.5 × 97000 = 145512.5, once the price service answers again.
    EXPECT_EQ(model().totalValue(), dec("145512.5"));
}

TEST_F(WalletRefreshTest, TheDemoWalletIsKnownByItsEVMAddressInAnyCase)
{
    // Checks that the built-in phrase derives the address that isDemoWallet compares against.
    ASSERT_EQ(DemoWallet::evmAddress(), WalletAddresses::fromWords(SecureString(DemoWallet::phrase)).evm)
        << "the phrase the build was given is a valid one";
    EXPECT_FALSE(model().isDemoWallet()) << "no EVM address";
    model().setStatus(openWallet);
    EXPECT_FALSE(model().isDemoWallet());
    std::string shouted = DemoWallet::evmAddress();
    // Starts at index 2 so that the "0x" prefix stays as it is, and only the hex digits are raised
    // to upper case.
    for (std::size_t i = 2; i < shouted.size(); ++i)
        shouted[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(shouted[i])));
    model().setStatus(SignerStatus{false, "password", shouted});
    EXPECT_TRUE(model().isDemoWallet());
}

TEST_F(WalletRefreshTest, ARefreshReadsEverythingAndPublishesIt)
{
    model().setStatus(openWallet);
    std::vector<std::string> order;
    // Records the order in which the five signals fire during one refresh. The init-capture copies
    // the name because a structured binding cannot be captured directly before C++20.
    for (auto [signal, name] : {std::pair{&WalletModel::accountChanged, "account"},
                                {&WalletModel::balancesChanged, "balances"},
                                {&WalletModel::bridgeVaultsChanged, "vaults"},
                                {&WalletModel::pricesChanged, "prices"},
                                {&WalletModel::refreshedAtChanged, "refreshedAt"}})
        QObject::connect(&model(), signal, [&order, name = name] { order.push_back(name); });

    refreshed();

    EXPECT_EQ(order, (std::vector<std::string>{"account", "balances", "vaults", "prices", "refreshedAt"}));
    ASSERT_TRUE(model().account());
    EXPECT_EQ(model().account()->balance, dec("12.5"));
    EXPECT_EQ(model().balances(), (WalletModel::Amounts{{"btc:btc", dec("1.5")}}));
    EXPECT_EQ(model().prices(), (WalletModel::Amounts{{"coingecko:bitcoin", Decimal(97000)}}));
    ASSERT_EQ(model().bridgeVaults().size(), 1u);
    EXPECT_EQ(model().bridgeVaults()[0].vault, "SoVault");
    EXPECT_TRUE(model().refreshedAt());
    // found() holds one entry after the network record was read successfully.
    EXPECT_EQ(model().found().size(), 1u);
    EXPECT_EQ(model().network(), TarvelNetwork::builtIn(TarvelNetwork::ID::mainnet)) << "the live record is equal";
    EXPECT_EQ(requestsTo("/api/v1/address/" + evm), 1u);

    // Once the network is known and the vaults are in, later refreshes ask for neither again.
    const auto client = model().currentAPI();
    refreshed();
    EXPECT_EQ(requestsTo("/api/v1/info"), 1u);
    EXPECT_EQ(requestsTo("/api/v1/bridge"), 1u);
    EXPECT_EQ(requestsTo("/api/v1/address/" + evm), 2u);
    EXPECT_EQ(model().currentAPI(), client) << "an equal live record keeps the client";
    // Only one sign request was sent over both refreshes, so the signed read pass is reused rather
    // than signed again.
    EXPECT_EQ(signer.requests().size(), 1u) << "the read pass is reused";
}

TEST_F(WalletRefreshTest, WithoutAddressesOrWhileOneRunsARefreshDoesNothing)
{
    bool ended = false;
    // Without a status the model has no addresses, and the callback runs before refresh returns.
    model().refresh([&] { ended = true; });
    EXPECT_TRUE(ended) << "no wallet: over at once";
    EXPECT_FALSE(model().refreshing());
    EXPECT_FALSE(model().refreshedAt());

    model().setStatus(openWallet);
    int refreshingChanges = 0;
    QObject::connect(&model(), &WalletModel::refreshingChanged, [&] { ++refreshingChanges; });
    bool firstEnded = false, secondEnded = false;
    model().refresh([&] { firstEnded = true; });
    // The second refresh is called while the first is still running.
    model().refresh([&] { secondEnded = true; });
    EXPECT_TRUE(secondEnded) << "dropped, not queued";
    EXPECT_TRUE(model().refreshing());
    ASSERT_TRUE(testing::processEventsUntil([&] { return firstEnded; }));

    // Two changes: on at the start and off at the end. The dropped second call changed nothing.
    EXPECT_EQ(refreshingChanges, 2);
    EXPECT_EQ(requestsTo(pricePath), 1u);
    EXPECT_EQ(requestsTo("/api/v1/address/" + evm), 1u);
}

TEST_F(WalletRefreshTest, WhileLockedTheAccountIsNotReadButTheRestIs)
{
    model().setStatus(lockedWallet);

    refreshed();

    // A locked wallet reads neither the account nor the Signer, but balances, prices and vaults
    // still arrive.
    EXPECT_EQ(requestsTo("/api/v1/address/" + evm), 0u);
    EXPECT_TRUE(signer.requests().empty());
    EXPECT_EQ(model().account(), std::nullopt);
    EXPECT_EQ(model().balances(), (WalletModel::Amounts{{"btc:btc", dec("1.5")}}));
    EXPECT_EQ(model().prices().size(), 1u);
    EXPECT_EQ(model().bridgeVaults().size(), 1u);
    EXPECT_TRUE(model().refreshedAt());
}

TEST_F(WalletRefreshTest, TheScreenshotModeKeepsItsSampleAccount)
{
    screenshotMode = true;
    model().setStatus(openWallet);
    // The seeded account is left alone by the refresh: no account request is sent and it is not
    // overwritten.
    model().setAccount(accountWith("7"));

    refreshed();

    EXPECT_EQ(requestsTo("/api/v1/address/" + evm), 0u);
    EXPECT_EQ(model().account(), accountWith("7"));
    EXPECT_EQ(model().balances().size(), 1u);
    EXPECT_TRUE(model().refreshedAt());
}

TEST_F(WalletRefreshTest, TheSignersLockedRefusalShowsTheWalletLockedAtOnce)
{
    struct Case {
        const char* refusal;
        bool locks;
    };
    // The same model serves both cases, so each pass seeds status, account, page stack and
    // revealed words again. Only the "Unlock Tarvel first." text counts as a lock.
    for (const Case& c : {Case{"Unlock Tarvel first.", true}, Case{"The Signer is busy.", false}}) {
        SCOPED_TRACE(c.refusal);
        signerRefusal = c.refusal;
        model().setStatus(openWallet);
        model().setAccount(accountWith("3"));
        model().setStack({WalletModel::Page::Kind::settings, WalletModel::Page::Kind::phrase});
        model().setRevealed(std::vector<SecureString>{SecureString("zoo")});

        refreshed();

        SignerStatus expected = openWallet;
        expected.locked = c.locks;
        EXPECT_EQ(model().status(), expected) << "only the locked flag changes";
        EXPECT_EQ(model().account(), c.locks ? std::nullopt : std::optional(accountWith("3")));
        EXPECT_EQ(model().revealed().has_value(), !c.locks) << "no recovery words shown while locked";
        // The lock leaves one page on the stack, which drops the phrase page pushed above
        // settings.
        EXPECT_EQ(model().stack().size(), c.locks ? 1u : 2u);
        EXPECT_EQ(model().balances().size(), 1u) << "the other reads still land";
        EXPECT_EQ(model().errorMessage(), std::nullopt) << "a refresh shows no error";
    }
}

// The panel left open: all the app sends the Signer by itself is status reads and read passes,
// neither of which keeps the wallet open. Once the Signer has locked on its own, the next status
// read shows the lock screen, and nothing more goes to the Signer or the account until an unlock.
TEST_F(WalletRefreshTest, APanelLeftOpenShowsTheSignersOwnLockAtTheNextStatusRead)
{
    // Written by the test and read inside the signer's handler.
    std::atomic<bool> signerLocked = false;
    // Status replies report the lock as it currently is. Signing works only while unlocked; every
    // other request gets the locked refusal.
    signer.answerWith([&](const json& request) {
        if (request.at("kind") == "status")
            return json{{"v", 1}, {"ok", true}, {"status", (signerLocked ? lockedWallet : openWallet).toJSON()}}.dump();
        if (request.at("kind") == "sign" && !signerLocked)
            return json{{"v", 1}, {"ok", true}, {"signature", "sig"}}.dump();
        return json{{"v", 1}, {"ok", false}, {"error", "Unlock Tarvel first."}}.dump();
    });
    model().setStatus(openWallet);
    // Starts the periodic status reads, and the visible panel starts the periodic refreshes, both
    // driven by the manual timers.
    model().startStatusTimer();
    model().panelVisible(true);
    // The refresh over, and every status read with it.
    const auto refreshEnded = [&] {
        // Also waits for the shared worker pool to be idle, so that status reads running there
        // have finished as well.
        return model().loaded() && !model().refreshing() && Async::workers().activeThreadCount() == 0;
    };
    ASSERT_TRUE(testing::processEventsUntil(refreshEnded));
    // Four refresh periods pass while the wallet is open. Status reads run along the way, which
    // whileOpen later confirms.
    for (int tick = 0; tick < 4; ++tick) {
        timers->advance(WalletModel::refreshInterval);
        ASSERT_TRUE(testing::processEventsUntil(refreshEnded));
    }
    ASSERT_TRUE(model().account());
    const std::size_t whileOpen = signer.requests().size();

    signerLocked = true;
    // One status period after the Signer locks, the next status read is enough to show the lock.
    timers->advance(WalletModel::statusInterval);
    ASSERT_TRUE(testing::processEventsUntil([&] { return model().status().locked; }));
    ASSERT_TRUE(testing::processEventsUntil(refreshEnded));
    const std::size_t sent = signer.requests().size();
    const std::size_t accountReads = requestsTo("/api/v1/address/" + evm);

    // Four more refresh periods, to show that nothing further reaches the Signer or the account
    // while locked.
    timers->advance(WalletModel::refreshInterval * 4);
    ASSERT_TRUE(testing::processEventsUntil(refreshEnded));
    EXPECT_EQ(signer.requests().size(), sent) << "no status read while locked, no read pass";
    EXPECT_EQ(requestsTo("/api/v1/address/" + evm), accountReads);

    std::vector<std::string> kinds;
    for (const auto& request : signer.requests())
        kinds.push_back(request.at("kind") == "sign" ? "sign " + request.at("intent").at("kind").get<std::string>()
                                                     : request.at("kind").get<std::string>());
    // Exactly one read pass was signed. Every other Signer request was a status read.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "sign tarvel-read"), 1) << "one pass, reused";
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "status"), static_cast<std::ptrdiff_t>(kinds.size()) - 1)
        << "nothing else: " << ::testing::PrintToString(kinds);
    EXPECT_GT(whileOpen, 5u) << "the status was read all along";
}

TEST_F(WalletRefreshTest, FailedReadsKeepWhatWasShownAndAreTriedAgain)
{
    model().setStatus(openWallet);
    // A price seeded before the refresh, to show that a failed price read does not wipe it.
    model().setPrices({{"coingecko:solana", Decimal(150)}});
    server.reply(pricePath, {.status = 503});
    server.reply("/api/v1/info", {.status = 500});
    server.reply("/api/v1/bridge", {.status = 502});

    refreshed();

    // The 503 from the price service left the earlier table unchanged.
    EXPECT_EQ(model().prices(), (WalletModel::Amounts{{"coingecko:solana", Decimal(150)}}));
    EXPECT_TRUE(model().found().empty());
    EXPECT_TRUE(model().bridgeVaults().empty());
    EXPECT_TRUE(model().refreshedAt()) << "the refresh still ended";
    // Saved so the second refresh can be checked not to move the time backwards.
    const auto first = *model().refreshedAt();
    EXPECT_EQ(model().errorMessage(), std::nullopt);

    server.reply("/api/v1/info", {.body = R"({"chain":"tarvel-1","network":"mainnet"})"});
    server.reply("/api/v1/bridge", {.body = R"({"vaults":[{"chain":"tron","vault":"TVault"}]})"});
    refreshed();
    // The network record and vaults are asked for again because their first reads failed, unlike
    // after a success.
    EXPECT_EQ(requestsTo("/api/v1/info"), 2u);
    EXPECT_EQ(requestsTo("/api/v1/bridge"), 2u);
    EXPECT_EQ(model().found().size(), 1u);
    EXPECT_EQ(model().bridgeVaults().size(), 1u);
    EXPECT_GE(*model().refreshedAt(), first);
}

TEST_F(WalletRefreshTest, ARefreshThatReadsNothingIsNoUpdateAndSaysSo)
{
    // The services on a port of their own, where nothing listens once they are gone: no network.
    std::optional<TestServer> services;
    services.emplace();
    const EndpointSettings reachable = servedBy(*services);
    serveTheWallet(*services);
    const std::optional<QString> cannotConnect = QStringLiteral("Could not connect to the server.");
    {
        // Exists only for this block, so its port has no listener once the block ends.
        TestServer closed;
        endpoints.reset();
        endpoints.emplace(servedBy(closed));
    }
    model().setStatus(openWallet);

    refreshed();
    // A refresh in which every read failed sets no refresh time.
    EXPECT_EQ(model().refreshedAt(), std::nullopt) << "nothing was read";
    EXPECT_TRUE(model().networksUnreachable());
    EXPECT_EQ(model().accountProblem(), cannotConnect);
    EXPECT_EQ(model().totalValue(), std::nullopt);

    endpoints.reset();
    endpoints.emplace(reachable);
    bool unreachableWhenTheAccountCame = true;
    // Records the unreachable flag at the moment the account arrives, to show it is cleared by
    // then.
    QObject::connect(&model(), &WalletModel::accountChanged,
                     [&] { unreachableWhenTheAccountCame = model().networksUnreachable(); });
    refreshed();
    EXPECT_FALSE(unreachableWhenTheAccountCame) << "the sentence goes with the first read that succeeds";
    EXPECT_FALSE(model().networksUnreachable());
    EXPECT_EQ(model().accountProblem(), std::nullopt);
    ASSERT_TRUE(model().refreshedAt());
    const QDateTime updated = *model().refreshedAt();

    // Stops the reachable services, so the third refresh fails everywhere.
    services.reset();
    refreshed();
    EXPECT_EQ(model().refreshedAt(), updated) << "the last refresh that read something";
    EXPECT_TRUE(model().networksUnreachable());
    EXPECT_EQ(model().accountProblem(), cannotConnect);
    ASSERT_TRUE(model().account()) << "what was read before stays";
    EXPECT_EQ(model().account()->balance, dec("12.5"));
    EXPECT_EQ(model().errorMessage(), std::nullopt) << "a refresh shows no error";

    // Forgetting read access leaves no account read that could fail, so the account problem is
    // cleared.
    model().forgetReadAccess();
    EXPECT_EQ(model().accountProblem(), std::nullopt) << "a locked wallet has no account read to fail";
}

// Offline, every read waits out its time-out: the sentence comes once the network record, the
// account and every balance have failed, not after the bridge's and the price service's reads
// too. A read that succeeds after all takes it back.
TEST_F(WalletRefreshTest, NothingReadSaysSoBeforeTheLastReadsHaveEnded)
{
    // The bridge answers only once the test opens the gate, which it does at the latest when it
    // ends, so the server never waits on a test that is gone.
    struct Gate {
        std::mutex lock;
        std::condition_variable opened;
        bool open = false;

        // Sets the flag under the lock, then wakes every waiter, so a waiter cannot miss the
        // release.
        void release()
        {
            {
                std::lock_guard guard(lock);
                open = true;
            }
            opened.notify_all();
        }
    };
    struct OpensAtTheEnd {
        std::shared_ptr<Gate> gate;
        // Releases the gate in its destructor, so even an early failed assertion lets the server's
        // handler return.
        ~OpensAtTheEnd() { gate->release(); }
    };
    auto gate = std::make_shared<Gate>();
    const OpensAtTheEnd opener{gate};
    // The network record, the account and the Bitcoin balance all fail, and the price reply stays
    // the one served by the fixture.
    server.reply("/api/v1/info", {.status = 503});
    server.reply("/api/v1/address/" + evm, {.status = 503});
    server.reply("/btc/api/address/" + bitcoin, {.status = 503});
    server.handle("/api/v1/bridge", [gate](const TestServer::Received&) {
        std::unique_lock guard(gate->lock);
        // The predicate form of wait also covers a release that came before the wait, and spurious
        // wakeups.
        gate->opened.wait(guard, [&] { return gate->open; });
        return TestServer::Reply{.body = R"({"vaults":[{"chain":"solana","vault":"SoVault"}]})"};
    });
    model().setStatus(openWallet);

    bool ended = false;
    model().refresh([&] { ended = true; });
    // Waits only for the unreachable flag, which must be set while the bridge read is still
    // blocked.
    ASSERT_TRUE(testing::processEventsUntil([&] { return model().networksUnreachable(); }));
    EXPECT_TRUE(model().refreshing()) << "said while the bridge is still being read";
    EXPECT_FALSE(ended);

    gate->release();
    ASSERT_TRUE(testing::processEventsUntil([&] { return ended; }));
    // Once the bridge answers, one read has succeeded, so the unreachable flag is taken back.
    EXPECT_FALSE(model().networksUnreachable()) << "the bridge answered";
    EXPECT_TRUE(model().refreshedAt());
}

TEST_F(WalletRefreshTest, ANewLiveNetworkRecordReplacesTheBuiltInOneAndItsClient)
{
    // A bridge field the built-in record lacks, so the live record differs from it.
    const std::string liveBridge = "0x1111111111111111111111111111111111111111";
    server.reply("/api/v1/info", {.body = R"({"chain":"tarvel-1","network":"mainnet","bridge":")" + liveBridge + R"("})"});
    model().setStatus(openWallet);
    // A client exists as soon as the status gives addresses, built from the built-in network
    // record.
    const auto builtInClient = model().currentAPI();
    ASSERT_NE(builtInClient, nullptr);
    EXPECT_EQ(model().currentAPI(), builtInClient) << "nothing changed: the same client";

    refreshed();

    EXPECT_EQ(model().network().bridge, liveBridge);
    const auto client = model().currentAPI();
    // The differing live record replaced the client, and the new client carries the live record
    // and the lower-case address.
    EXPECT_NE(client, builtInClient);
    EXPECT_EQ(client->network(), model().network());
    EXPECT_EQ(client->address(), evm);
}

TEST_F(WalletRefreshTest, LockingForgetsTheReadPassAndNoWalletDropsTheClient)
{
    model().setStatus(openWallet);
    refreshed();
    ASSERT_EQ(signer.requests().size(), 1u);
    const auto client = model().currentAPI();

    // Clears the account but keeps the chain client, so the next refresh must sign a fresh read
    // pass.
    model().forgetReadAccess();
    EXPECT_EQ(model().account(), std::nullopt);
    EXPECT_EQ(model().currentAPI(), client);
    refreshed();
    EXPECT_EQ(signer.requests().size(), 2u) << "a new pass was signed";

    // Clears the account and replaces the client, so currentAPI() no longer returns the old one.
    model().dropChainClient();
    EXPECT_EQ(model().account(), std::nullopt);
    EXPECT_NE(model().currentAPI(), client);
}

} // namespace
} // namespace tarvel
