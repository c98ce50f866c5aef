#pragma once

#include "TARVEL/Chain/Catalogue/AmountText.hpp"
#include "TARVEL/Chain/Send/ChainSend.hpp"
#include "TARVEL/Model/Async.hpp"
#include "TARVEL/Model/SwapQuotes.hpp"
#include "TARVEL/Panel/support/StagedModel.hpp"

#include <QCoreApplication>
#include <QThreadPool>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvel::testing {

inline const WalletAddressBook swapWallet{"0x52908400098527886e0f7030069857d2e4169ee7",
                                          "TJRabPrwbZy45sbavfcjinPJC18kjpRTv8",
                                          "586Z7H2vpX9qNhN2T4e9Utugie3ogjbxzGaMtM3E6HR5",
                                          "bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq"};

inline Asset catalogueCoin(const std::string& id)
{
    for (const Asset& asset : Asset::catalogue())
        if (asset.id == id)
            return asset;
    throw std::out_of_range(id);
}

inline Decimal decimal(const char* text)
{
    return parseDecimal(text).value();
}

// Lets all chain work under way end, then delivers what it posted back.
inline void settleWork()
{
    Async::workers().waitForDone();
    QCoreApplication::processEvents();
}

// A password wallet with all four addresses, a few balances and two bridge vaults.
class SwapModel : public StagedModel {
public:
    using StagedModel::StagedModel;
    using WalletModel::setAccount;
    using WalletModel::setBalances;

    void fill()
    {
        setLoaded(true);
        setStatus(SignerStatus(false, std::string("password"), swapWallet.evm, swapWallet.tron, swapWallet.solana,
                               swapWallet.bitcoin));
        setBalances({{"base:usdc", decimal("250.75")}, {"sol:usdc", decimal("40")}, {"eth:eth", decimal("0.042")},
                     {"sol:sol", decimal("3.5")}, {"tron:usdt", decimal("12")}});
        NetAccount account;
        account.balance = decimal("1520.5");
        setAccount(account);
        setBridgeVaults({Bridge::Vault{"solana", "Solana", "vault-sol", decimal("0.5"), decimal("0.2"), decimal("1")},
                         Bridge::Vault{"ethereum", "Ethereum", "vault-eth", decimal("3"), decimal("1.5"), decimal("10")}});
    }
};

// The aggregator as the tests want it: it records what it was asked and answers an amount with
// `routeCount` routes, the first one's tool naming the amount unless `toolName` is given. The `failing` amount throws; an
// amount the test holds waits until the test lets it go.
class FakeAggregator {
public:
    SwapQuotes::RouteFunction function()
    {
        return [this](const Asset&, const Asset& to, const std::string& amount, const WalletAddressBook& addresses) {
            std::unique_lock lock(mutex_);
            asked_.push_back(amount);
            addressesSeen_ = addresses;
            changed_.wait(lock, [&] { return held_ != amount; });
            if (amount == failing)
                throw ChainSend::Problem::msg("No route can fill this swap right now. Try a larger amount or another pair.");
            std::vector<SwapRoute> routes;
            for (int index = 0; index < routeCount; ++index) {
                SwapRoute route;
                route.tool = index > 0 ? "other" : toolName.empty() ? "for " + amount : toolName;
                route.toAmount = to.stable ? decimal("12.4") : decimal("0.0051234567");
                route.toAmountMin = to.stable ? decimal("12.28") : decimal("0.00507");
                route.gasUSD = decimal("0.84");
                route.feeUSD = decimal("0.12");
                route.seconds = 45;
                routes.push_back(route);
            }
            return routes;
        };
    }

    void hold(std::string amount)
    {
        std::lock_guard lock(mutex_);
        held_ = std::move(amount);
    }
    void release()
    {
        {
            std::lock_guard lock(mutex_);
            held_.reset();
        }
        changed_.notify_all();
    }
    std::vector<std::string> asked() const
    {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    std::optional<WalletAddressBook> addressesSeen() const
    {
        std::lock_guard lock(mutex_);
        return addressesSeen_;
    }

    int routeCount = 1;
    // The first route's tool; empty names it after the amount.
    std::string toolName;
    std::string failing = "fail";

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> asked_;
    std::optional<std::string> held_;
    std::optional<WalletAddressBook> addressesSeen_;
};

} // namespace tarvel::testing
