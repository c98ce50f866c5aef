// The swap page's moves: a deposit into the own chain, a withdrawal out of it through the bridge,
// and a swap along a quoted route. The model runs them so that they outlive the page: the page
// hears of progress and the result only while it lives, and the model's own part (its error, the
// "Submitted" toast, the refresh a little later) happens either way.

#include "TARVEL/Model/WalletModel.hpp"

#include "TARVEL/Chain/Catalogue/ChainID.hpp"
#include "TARVEL/Chain/Send/ChainSend.hpp"
#include "TarvelKit/Wallet/AddressCheck.hpp"

#include <QPointer>

#include <algorithm>
#include <mutex>
#include <stop_token>
#include <utility>

namespace tarvel {

SwapChainCalls SwapChainCalls::standard()
{
    SwapChainCalls calls;
    calls.deposit = [](const Asset& asset, std::string_view amount, const WalletAddressBook& addresses,
                       const TarvelNetwork& network, SignerClient& signer) {
        return Bridge::deposit(asset, amount, addresses, network, signer);
    };
    calls.bridgeInfo = &Bridge::info;
    calls.transfer = [](TarvelAPI& api, const std::string& to, const std::string& amount, const std::string& memo) {
        return api.transfer(to, amount, memo);
    };
    calls.swap = &BridgeSwap::swap;
    return calls;
}

// One move as the page sees it, on the GUI thread only. The page may go at any time; what it
// asked to hear then goes nowhere.
struct WalletModel::MoveRun {
    MoveRun(QObject* page, SwapMoveWatch watch) : page(page), watch(std::move(watch)) {}

    // A stage reported after the end is dropped: the page no longer shows a progress line.
    void status(const std::string& stage) const
    {
        if (!ended && page && watch.status)
            watch.status(stage);
    }

    void end(const std::optional<SwapMoveResult>& result)
    {
        ended = true;
        if (page && watch.ended)
            watch.ended(result);
    }

    QPointer<QObject> page;
    SwapMoveWatch watch;
    bool ended = false;
};

// The road from a move's worker back to the model, open while the model lives. Its stop is asked
// for when the model goes, so a swap waiting for its approval ends instead of keeping a worker
// (and the app's quitting) waiting for minutes.
struct WalletModel::MoveLink {
    std::mutex lock;
    WalletModel* model = nullptr;
    std::stop_source stop;

    // Runs `call` on the model's thread; dropped once the model is gone.
    void post(std::function<void()> call)
    {
        std::lock_guard guard(lock);
        // Posted under the lock, so the model cannot go in between; if it goes before the call
        // runs, the call goes with its posted event.
        if (model != nullptr)
            QMetaObject::invokeMethod(model, std::move(call), Qt::QueuedConnection);
    }
};

// Held by the model alone: closes the road as the model goes.
class WalletModel::MoveLinkOwner {
public:
    explicit MoveLinkOwner(WalletModel* model) : link(std::make_shared<MoveLink>())
    {
        link->model = model;
    }
    MoveLinkOwner(const MoveLinkOwner&) = delete;
    MoveLinkOwner& operator=(const MoveLinkOwner&) = delete;
    ~MoveLinkOwner()
    {
        std::lock_guard guard(link->lock);
        link->model = nullptr;
        link->stop.request_stop();
    }

    std::shared_ptr<MoveLink> link;
};

std::shared_ptr<WalletModel::MoveLink> WalletModel::moveLink()
{
    if (!moveLink_)
        moveLink_ = std::make_shared<MoveLinkOwner>(this);
    return moveLink_->link;
}

bool WalletModel::startSwapMove(SwapMove move, QObject* page, SwapMoveWatch watch)
{
    const auto own = addresses();
    if (!own)
        return false;
    std::replace(move.amountText.begin(), move.amountText.end(), ',', '.');
    // An earlier error must not stand beside the new move.
    setErrorMessage(std::nullopt);
    auto run = std::make_shared<MoveRun>(page, std::move(watch));
    switch (move.kind) {
    case SwapMove::Kind::deposit: return startDeposit(move, *own, run);
    case SwapMove::Kind::withdraw: return startWithdrawal(move, *own, run);
    case SwapMove::Kind::swap: return startSwap(move, *own, run);
    }
    return false;
}

bool WalletModel::startDeposit(const SwapMove& move, const WalletAddressBook& own, const std::shared_ptr<MoveRun>& run)
{
    run->status("Moving to Tarvel");
    runMove(run, [deposit = swapCalls_.deposit, asset = move.from, amount = move.amountText, own,
                  network = network(), signer = services_.signer] {
        return SwapMoveResult{deposit(asset, amount, own, network, *signer), std::nullopt};
    });
    return true;
}

bool WalletModel::startWithdrawal(const SwapMove& move, const WalletAddressBook& own,
                                  const std::shared_ptr<MoveRun>& run)
{
    auto api = currentAPI();
    const auto& table = Bridge::vaultTable();
    const auto route = table.find(move.to.id);
    if (!api || route == table.end())
        return false;
    const std::string& chain = route->second.chain;
    // The same checks as a move out from the send form: the amount's form, the fee, the vault
    // being open and its minimum.
    const SendCheck check = ownAmountCheck(move.amountText, chain);
    if (check.problem)
        setErrorMessage(check.problem);
    if (!check.amount || check.problem)
        return false;

    run->status("Moving to " + std::string(Chains::name(move.to.chain)));
    const std::string& destination = chain == "solana" ? own.solana : chain == "tron" ? own.tron : own.evm;
    runMove(run, [calls = swapCalls_, api, signer = services_.signer, network = network(), amount = *check.amount,
                  memo = Bridge::outMemo(chain, destination, route->second.symbol)] {
        (void)signer; // the client signs through it by reference
        const Bridge::Info bridge = calls.bridgeInfo(network);
        // The bridge's address receives the coins: anything but an own-chain address would lose them.
        if (!AddressCheck::isEVM(bridge.bridgeAddress))
            throw ChainSend::Problem::msg("The bridge is unavailable.");
        return SwapMoveResult{std::nullopt, calls.transfer(*api, bridge.bridgeAddress, amount, memo)};
    });
    return true;
}

bool WalletModel::startSwap(const SwapMove& move, const WalletAddressBook& own, const std::shared_ptr<MoveRun>& run)
{
    if (!move.route)
        return false;
    auto link = moveLink();
    // Reported on the swap's worker; each stage hops to the GUI thread on its own.
    BridgeSwap::Progress progress = [link, weak = std::weak_ptr<MoveRun>(run)](const std::string& stage) {
        link->post([weak, stage] {
            if (const auto run = weak.lock())
                run->status(stage);
        });
    };
    runMove(run, [swap = swapCalls_.swap, route = *move.route, from = move.from, to = move.to,
                  amount = move.amountText, own, signer = services_.signer, progress = std::move(progress),
                  pause = BridgeSwap::stoppablePause(link->stop.get_token())] {
        return SwapMoveResult{swap(route, from, to, amount, own, *signer, progress, pause), std::nullopt};
    });
    return true;
}

void WalletModel::runMove(const std::shared_ptr<MoveRun>& run, std::function<SwapMoveResult()> work)
{
    Async::run(this, std::move(work), [this, run](Async::Outcome<SwapMoveResult> outcome) {
        if (!outcome.ok()) {
            // The page keeps its amount, so the user can try again; a dismissed prompt says nothing.
            if (!isCancellation(outcome.error()))
                setErrorMessage(userMessage(outcome.error()));
            run->end(std::nullopt);
            return;
        }
        showToast(QStringLiteral("Submitted"));
        // A newer move's refresh replaces an older one still waiting: one refresh reads both.
        refreshAfterMoveTimer_ = services_.timers->after(refreshAfterMove, [this] { refresh(); });
        run->end(outcome.get());
    });
}

} // namespace tarvel
