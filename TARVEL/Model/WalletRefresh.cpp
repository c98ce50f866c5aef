// The read side of WalletModel: addresses, balances, dollar values and the refresh.
#include "TARVEL/Model/WalletModel.hpp"

#include "TARVEL/Chain/Reads/Balances.hpp"
#include "TARVEL/Model/DemoWallet.hpp"
#include "TarvelKit/Encoding/ASCII.hpp"

#include <QDateTime>

#include <algorithm>
#include <utility>

namespace tarvel {

namespace {

// The Signer's refusal to sign while it is locked. An account read that meets it means the
// wallet locked on its own, which the panel should show at once.
constexpr const char* signerLocked = "Unlock Tarvel first.";

} // namespace

// One refresh in flight. Its reads land in any order; advanceRefresh publishes them in a fixed
// one: the account, the balances, the vaults, the prices, then the end.
struct WalletModel::RefreshRun {
    WalletAddressBook addresses;
    std::function<void()> ended;
    std::optional<BalanceMap> balances;
    std::optional<PriceMap> prices;
    bool accountRead = false;
    bool balancesPublished = false;
    bool vaultsRead = false;
    // Some read succeeded: the refresh counts as an update.
    bool readSomething = false;
};

std::optional<Decimal> portfolioValue(const std::vector<Holding>& holdings)
{
    bool anyBalance = false;
    Decimal total = 0;
    for (const Holding& holding : holdings) {
        if (!holding.balance)
            continue;
        anyBalance = true;
        if (holding.price)
            total += *holding.balance * *holding.price;
        else if (*holding.balance > 0)
            return std::nullopt;
    }
    return anyBalance ? std::optional<Decimal>(total) : std::nullopt;
}

std::optional<WalletAddressBook> WalletModel::addresses() const
{
    if (!status_.evm || !status_.tron || !status_.solana || !status_.bitcoin)
        return std::nullopt;
    return WalletAddressBook{ASCII::lowercased(*status_.evm), *status_.tron, *status_.solana, *status_.bitcoin};
}

std::optional<Decimal> WalletModel::balance(const Asset& asset) const
{
    if (asset.chain == ChainID::tarvel)
        return account_ ? std::optional<Decimal>(account_->balance) : std::nullopt;
    const auto found = balances_.find(asset.id);
    return found != balances_.end() ? std::optional<Decimal>(found->second) : std::nullopt;
}

std::optional<Decimal> WalletModel::price(const Asset& asset) const
{
    return dollarPrice(asset, prices_);
}

std::optional<Decimal> WalletModel::totalValue() const
{
    std::vector<Holding> holdings;
    holdings.reserve(Asset::catalogue().size());
    for (const Asset& asset : Asset::catalogue())
        holdings.push_back({balance(asset), price(asset)});
    return portfolioValue(holdings);
}

bool WalletModel::isDemoWallet() const
{
    return status_.evm && ASCII::lowercased(*status_.evm) == DemoWallet::evmAddress();
}

std::vector<Asset> WalletModel::heldAssets() const
{
    struct Held {
        Asset asset;
        Decimal dollars;
    };
    std::vector<Held> held;
    for (const Asset& asset : Asset::catalogue()) {
        const Decimal amount = balance(asset).value_or(0);
        if (asset.chain != ChainID::tarvel && amount > 0)
            held.push_back({asset, amount * price(asset).value_or(0)});
    }
    std::stable_sort(held.begin(), held.end(), [](const Held& a, const Held& b) { return a.dollars > b.dollars; });
    std::vector<Asset> assets;
    assets.reserve(held.size());
    for (Held& entry : held)
        assets.push_back(std::move(entry.asset));
    return assets;
}

void WalletModel::setPrices(Amounts value)
{
    publish(prices_, std::move(value), &WalletModel::pricesChanged);
    priceTable_->replace(prices_);
}

std::shared_ptr<TarvelAPI> WalletModel::currentAPI()
{
    const auto book = addresses();
    if (!book)
        return nullptr;
    if (api_ && api_->network() == network_ && api_->address() == book->evm)
        return api_;
    // The client signs through the Signer client by reference, so it holds on to it: a worker
    // still reading with it keeps the Signer client alive past the model.
    api_ = std::shared_ptr<TarvelAPI>(new TarvelAPI(network_, book->evm, *services_.signer),
                                      [signer = services_.signer](TarvelAPI* api) { delete api; });
    return api_;
}

void WalletModel::forgetReadAccess()
{
    if (api_)
        api_->forgetPass();
    setAccount(std::nullopt);
    setAccountProblem(std::nullopt);
}

void WalletModel::dropChainClient()
{
    api_.reset();
    setAccount(std::nullopt);
    setAccountProblem(std::nullopt);
}

void WalletModel::loadNetworks(std::function<void(bool read)> then)
{
    Async::run(this, [] { return TarvelNetwork::load(TarvelNetwork::ID::mainnet); },
               [this, then = std::move(then)](Async::Outcome<std::optional<TarvelNetwork>> outcome) {
                   Networks live;
                   const bool read = outcome.ok() && outcome.get();
                   if (read)
                       live.emplace(outcome.get()->id, std::move(*outcome.get()));
                   setFound(std::move(live));
                   const auto record = found_.find(network_.id);
                   if (record != found_.end() && record->second != network_) {
                       setNetwork(record->second);
                       api_.reset(); // the next currentAPI() makes a client for the new record
                   }
                   then(read);
               });
}

void WalletModel::refresh(std::function<void()> ended)
{
    auto book = addresses();
    if (!book || refreshing_) {
        if (ended)
            ended();
        return;
    }
    setRefreshing(true);
    auto run = std::make_shared<RefreshRun>();
    run->addresses = std::move(*book);
    run->ended = std::move(ended);
    if (found_.empty())
        loadNetworks([this, run](bool read) {
            if (read)
                noteRead(*run);
            startRefreshReads(run);
        });
    else
        startRefreshReads(run);
}

void WalletModel::startRefreshReads(const std::shared_ptr<RefreshRun>& run)
{
    // The balances and the prices never throw; a failure of the worker itself counts as nothing read.
    Async::run(this, [addresses = run->addresses] { return fetchBalances(addresses); },
               [this, run](Async::Outcome<BalanceMap> outcome) {
                   run->balances = outcome.ok() ? std::move(outcome.get()) : BalanceMap{};
                   advanceRefresh(run);
               });
    Async::run(this, [] { return fetchPrices(); }, [this, run](Async::Outcome<PriceMap> outcome) {
        run->prices = outcome.ok() ? std::move(outcome.get()) : PriceMap{};
        advanceRefresh(run);
    });
    readAccount(run);
}

void WalletModel::readAccount(const std::shared_ptr<RefreshRun>& run)
{
    const auto api = status_.locked || services_.screenshotMode ? nullptr : currentAPI();
    if (!api) {
        run->accountRead = true;
        advanceRefresh(run);
        return;
    }
    Async::run(this, [api] { return api->account(accountLimit); }, [this, run](Async::Outcome<NetAccount> outcome) {
        if (outcome.ok()) {
            noteRead(*run);
            setAccount(std::move(outcome.get()));
            setAccountProblem(std::nullopt);
        } else if (const QString problem = userMessage(outcome.error()); problem == QLatin1String(signerLocked)) {
            SignerStatus locked = status_;
            locked.locked = true;
            applyStatus(std::move(locked));
            setAccount(std::nullopt);
            setAccountProblem(std::nullopt);
        } else {
            // The account shown before stays; the pages that have none to show say why.
            setAccountProblem(problem);
        }
        run->accountRead = true;
        advanceRefresh(run);
    });
}

void WalletModel::readVaults(const std::shared_ptr<RefreshRun>& run)
{
    if (!bridgeVaults_.empty()) {
        run->vaultsRead = true;
        advanceRefresh(run);
        return;
    }
    Async::run(this, [network = network_] { return Bridge::info(network); },
               [this, run](Async::Outcome<Bridge::Info> outcome) {
                   // The bridge address is asked afresh by each send that needs it.
                   if (outcome.ok()) {
                       noteRead(*run);
                       setBridgeVaults(std::move(outcome.get().vaults));
                   }
                   run->vaultsRead = true;
                   advanceRefresh(run);
               });
}

void WalletModel::noteRead(RefreshRun& run)
{
    run.readSomething = true;
    setNetworksUnreachable(false);
}

void WalletModel::advanceRefresh(const std::shared_ptr<RefreshRun>& run)
{
    if (!run->accountRead || !run->balances)
        return;
    if (!run->balancesPublished) {
        run->balancesPublished = true;
        // Every network that answered has an entry, a zero balance too: empty means none did.
        if (!run->balances->empty())
            noteRead(*run);
        setBalances(*run->balances);
        // No network record, account or balance: the user hears of it now, not once the bridge and
        // price reads have waited out their time-outs too. A read that succeeds later takes it back.
        if (!run->readSomething)
            setNetworksUnreachable(true);
        readVaults(run);
        return;
    }
    if (!run->vaultsRead || !run->prices)
        return;
    // An unreachable price service answers nothing; the prices shown before stay.
    if (!run->prices->empty()) {
        noteRead(*run);
        setPrices(*run->prices);
    }
    // A refresh that read nothing is no update: the time of the last one that read stays.
    if (run->readSomething)
        setRefreshedAt(QDateTime::currentDateTimeUtc());
    else
        setNetworksUnreachable(true);
    setRefreshing(false);
    if (run->ended)
        run->ended();
}

} // namespace tarvel
