/*
 * Tests WalletModel::startSwapMove for deposits, withdrawals and swaps, with the chain calls
 * replaced by FakeChain. FakeChain logs each call as a line of text and can hold or throw in a
 * move's last call. startSwapMove returns whether the move started. A refused move sets the error
 * at once and makes no call. A started one runs on a worker, and drain hands its reports and
 * outcome back. PageEar records what the page's watch receives: status lines, the end call and any
 * result. On success the model shows "Submitted" and refreshes once, refreshAfterMove later. Other
 * tests check the move when its page, or the model, is gone before it ends.
 */
#include "TARVEL/Model/WalletModel.hpp"

#include "TARVEL/Chain/Send/ChainSend.hpp"
#include "support/ModelTestSupport.hpp"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvel {
namespace {

using namespace std::chrono_literals;
using Kind = SwapMove::Kind;

const std::string evm = "0x9858effd232b4033e47d90003d41ec34ecaeda94";
const std::string tron = "TUEZSdKsoDHQMeZwihtdoBiN46zxhGWYdH";
const std::string solana = "HAgk14JpMQLgt6rVgv7cBQFJWFto5Dqxi472uT3DKpqk";
const std::string bitcoin = "bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu";
const std::string bridgeAddress = "0x00000000000000000000000000000000000b7d6e";
// Thrown by the fake and expected back word for word, to show the model shows a problem's sentence
// unchanged.
const std::string tronDeposit =
    "Moving from Tron works through its deposit address: open Receive → Tron → Tarvel deposit address.";

Decimal amount(const char* text)
{
    return *Decimal::parse(text);
}

// Looks an asset up in the catalogue by id and throws for an unknown id, so a typo in a test fails
// loudly.
const Asset& coin(const std::string& id)
{
    for (const auto& asset : Asset::catalogue())
        if (asset.id == id)
            return asset;
    throw std::invalid_argument("no coin " + id);
}

// A fixed route whose tool "stargate" shows up in the fake's call log.
SwapRoute route()
{
    return SwapRoute{"stargate", amount("0.0031"), amount("0.003"), amount("0.2"), std::nullopt, 75, JSONValue()};
}

// Only a swap gets a route; deposits and withdrawals leave it empty.
SwapMove move(Kind kind, const std::string& from, const std::string& to, std::string amountText)
{
    SwapMove made{kind, coin(from), coin(to), std::move(amountText), std::nullopt};
    if (kind == Kind::swap)
        made.route = route();
    return made;
}

class SwapModel : public WalletModel {
public:
    using WalletModel::WalletModel;
    using WalletModel::setAccount;
    using WalletModel::setStatus;

    // Counts refreshes so the refresh after a move can be timed on the hand-moved clock.
    int refreshes = 0;

protected:
    // Ends each refresh at once, so no network is touched.
    void refresh(std::function<void()> ended) override
    {
        ++refreshes;
        if (ended)
            ended();
    }
};

// What the page hears, as the page would keep it.
struct PageEar {
    std::vector<std::string> statuses;
    int ends = 0;
    std::optional<SwapMoveResult> result;

    // Both callbacks hold this, so the ear must stay alive while the model can still call them.
    SwapMoveWatch watch()
    {
        return {[this](const std::string& status) { statuses.push_back(status); },
                [this](std::optional<SwapMoveResult> ended) {
                    ++ends;
                    result = std::move(ended);
                }};
    }
};

// Chain calls that answer as told and note what they were asked; they run on workers.
struct FakeChain {
    // note runs on worker threads, so the call log is appended under this lock.
    std::mutex lock;
    std::vector<std::string> calls;
    std::string bridge = bridgeAddress;
    // Thrown by the move's last call when set.
    std::function<void()> failure;
    // Waited for by the move's last call before it answers.
    std::shared_future<void> release;

    void note(std::string call)
    {
        std::lock_guard guard(lock);
        calls.push_back(std::move(call));
    }
    // Waits for release when one is set, then throws the set failure, so a test can hold a move
    // open or make it fail at its last step.
    void answer()
    {
        if (release.valid())
            release.wait();
        if (failure)
            failure();
    }

    SwapChainCalls standIns()
    {
        SwapChainCalls made;
        made.deposit = [this](const Asset& asset, std::string_view amountText, const WalletAddressBook& own,
                              const TarvelNetwork& network, SignerClient&) {
            // Logs the asset, amount, own EVM address and network chain; the first test expects
            // the model's default network here as "tarvel-1".
            note("deposit " + asset.id + " " + std::string(amountText) + " to " + own.evm + " on " + network.chain);
            answer();
            return SentTx{"0xdeposit", "https://etherscan.io/tx/0xdeposit", asset.chain};
        };
        made.bridgeInfo = [this](const TarvelNetwork&) {
            note("info");
            // Returns whatever address the test put in bridge, so a test can serve one the model
            // must refuse.
            return Bridge::Info{{}, bridge};
        };
        made.transfer = [this](TarvelAPI&, const std::string& to, const std::string& amountText,
                               const std::string& memo) {
            note("transfer " + amountText + " to " + to + " memo " + memo);
            answer();
            NetTx sent;
            sent.hash = "0xowntx";
            return sent;
        };
        // Reports two statuses before answer, so a failing swap still sends its statuses first.
        made.swap = [this](const SwapRoute& offer, const Asset& from, const Asset& to, std::string_view amountText,
                           const WalletAddressBook&, SignerClient&, const BridgeSwap::Progress& progress,
                           const BridgeSwap::Pause&) {
            note("swap " + std::string(amountText) + " " + from.id + " to " + to.id + " by " + offer.tool);
            progress("Preparing the swap");
            progress("Sending the swap");
            answer();
            return SentTx{"0xswap", std::nullopt, from.chain};
        };
        return made;
    }
};

// A wallet with all four addresses, 100 USD₮ on the own chain and two open vaults, on a clock
// moved by hand.
class WalletSwapMoves : public ::testing::Test {
protected:
    WalletSwapMoves()
    {
        testing::qtApp();
        WalletServices services{files.settings(), timers, [](const QUrl&) {}};
        Ipc::Endpoint nowhere;
        // The Signer endpoint points at paths that don't exist. The fake chain calls take the
        // client but never use it.
        nowhere.socket = "/nonexistent/tarvel.signer";
        nowhere.program = "/nonexistent/tarvel-signer";
        services.signer = std::make_shared<SignerClient>(nowhere);
        model = std::make_unique<SwapModel>(std::move(services));
        // A password wallet with EVM, Tron, Solana and Bitcoin addresses.
        model->setStatus(SignerStatus(false, std::string("password"), evm, tron, solana, bitcoin));
        NetAccount account;
        account.balance = amount("100");
        model->setAccount(account);
        // Solana and Tron charge 1 with a minimum of 5; Arbitrum charges 0.5 with a minimum of 1.
        model->setBridgeVaults({vault("solana", "1", "5"), vault("arbitrum", "0.5", "1"), vault("tron", "1", "5")});
        model->setSwapChainCalls(chain.standIns());
        // Set so each test can see whether a move clears an old error.
        model->setErrorMessage(QStringLiteral("An earlier problem."));
    }

    static Bridge::Vault vault(std::string key, const char* withdrawFee, const char* minOut)
    {
        return Bridge::Vault{key, key, "vault-" + key, amount(withdrawFee), Decimal(0), amount(minOut)};
    }

    // Lets the move's work end and hands its reports and outcome to the model.
    static void drain()
    {
        // Waits for the worker pool to go idle, then delivers the posted reports and outcome to
        // the model on this thread.
        ASSERT_TRUE(testing::processEventsUntil([] { return Async::workers().activeThreadCount() == 0; }));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    std::optional<std::string> error() const
    {
        const auto& message = model->errorMessage();
        return message ? std::optional<std::string>(message->toStdString()) : std::nullopt;
    }
    std::optional<std::string> toast() const
    {
        const auto& shown = model->toast();
        return shown ? std::optional<std::string>(shown->toStdString()) : std::nullopt;
    }

    testing::TempSettings files;
    std::shared_ptr<testing::ManualTimers> timers = std::make_shared<testing::ManualTimers>();
    FakeChain chain;
    std::unique_ptr<SwapModel> model;
    QObject page;
    PageEar ear;
};

TEST_F(WalletSwapMoves, EachMoveReportsItsResultToastsAndRefreshesThreeSecondsLater)
{
    struct Case {
        const char* name;
        SwapMove move;
        std::vector<std::string> calls;
        std::vector<std::string> statuses;
        std::optional<ChainID> doneOn; // a deposit or swap
        bool movedOut;                 // a withdrawal
    };
    // "12,5" goes out as 12.5 and "10.50" as 10.5. A withdrawal first reads the bridge address,
    // then transfers to it with a memo naming the wallet's Solana address and coin.
    const Case cases[] = {
        {"deposit", move(Kind::deposit, "eth:usdc", "tarvel:usdt", "12,5"),
         {"deposit eth:usdc 12.5 to " + evm + " on tarvel-1"}, {"Moving to Tarvel"}, ChainID::eth, false},
        {"withdrawal", move(Kind::withdraw, "tarvel:usdt", "sol:usdc", "10.50"),
         {"info", "transfer 10.5 to " + bridgeAddress + " memo out:solana:" + solana + ":usdc"}, {"Moving to Solana"},
         std::nullopt, true},
        {"swap", move(Kind::swap, "base:usdc", "arb:eth", "25"), {"swap 25 base:usdc to arb:eth by stargate"},
         {"Preparing the swap", "Sending the swap"}, ChainID::base, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One model and one fake run every case, so the log and the ear are cleared and the old
        // error set again each time.
        chain.calls.clear();
        ear = PageEar{};
        model->setErrorMessage(QStringLiteral("An earlier problem."));
        const int refreshesBefore = model->refreshes;

        ASSERT_TRUE(model->startSwapMove(c.move, &page, ear.watch()));
        EXPECT_EQ(error(), std::nullopt) << "the move clears an earlier error as it starts";
        drain();

        EXPECT_EQ(chain.calls, c.calls);
        EXPECT_EQ(ear.statuses, c.statuses);
        ASSERT_EQ(ear.ends, 1);
        ASSERT_TRUE(ear.result.has_value());
        EXPECT_EQ(ear.result->done ? std::optional<ChainID>(ear.result->done->chain) : std::nullopt, c.doneOn);
        EXPECT_EQ(ear.result->movedOut.has_value(), c.movedOut);
        EXPECT_EQ(toast(), "Submitted");
        EXPECT_EQ(error(), std::nullopt);

        // Moving the clock to 1 ms short of refreshAfterMove and then to it shows one refresh at
        // exactly that delay.
        timers->advance(WalletModel::refreshAfterMove - 1ms);
        EXPECT_EQ(model->refreshes, refreshesBefore);
        timers->advance(1ms);
        EXPECT_EQ(model->refreshes, refreshesBefore + 1);
    }
}

TEST_F(WalletSwapMoves, FailureKeepsItsSentenceAndTheUsersCancellationSaysNothing)
{
    struct Case {
        const char* name;
        SwapMove move;
        std::function<void()> failure;
        std::optional<std::string> shown;
    };
    // A problem's sentence is shown as is, a cancelled prompt shows nothing, and any other
    // exception gets a generic sentence.
    const Case cases[] = {
        {"deposit from Tron", move(Kind::deposit, "tron:usdt", "tarvel:usdt", "5"),
         [] { throw ChainSend::Problem::msg(tronDeposit); }, tronDeposit},
        {"swap approval", move(Kind::swap, "eth:usdc", "sol:sol", "5"),
         [] { throw ChainSend::Problem::msg("The approval failed on chain."); }, "The approval failed on chain."},
        {"swap prompt dismissed", move(Kind::swap, "eth:usdc", "sol:sol", "5"), [] { throw Cancelled(); },
         std::nullopt},
        {"withdrawal prompt dismissed", move(Kind::withdraw, "tarvel:usdt", "arb:usdc", "5"), [] { throw Cancelled(); },
         std::nullopt},
        {"an error without a sentence", move(Kind::withdraw, "tarvel:usdt", "arb:usdc", "5"),
         [] { throw std::logic_error("index out of range"); }, "Something went wrong."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ear = PageEar{};
        chain.failure = c.failure;
        model->setErrorMessage(QStringLiteral("An earlier problem."));

        ASSERT_TRUE(model->startSwapMove(c.move, &page, ear.watch()));
        drain();

        // Since starting clears the old error, the cancelled cases leave no error at all.
        EXPECT_EQ(error(), c.shown);
        EXPECT_EQ(ear.ends, 1);
        EXPECT_FALSE(ear.result.has_value());
        EXPECT_EQ(toast(), std::nullopt);
        // A failed move schedules no refresh, even after the full delay.
        timers->advance(WalletModel::refreshAfterMove);
        EXPECT_EQ(model->refreshes, 0);
    }
}

TEST_F(WalletSwapMoves, WithdrawalGoesToTheBridgeForTheWalletsOwnAddressThere)
{
    // Each withdrawal's memo names the wallet's own address on the target network: its Solana
    // address, its EVM address for Arbitrum, or its Tron address, which has no coin suffix.
    const std::pair<std::string, std::string> cases[] = {
        {"sol:usdt", "out:solana:" + solana + ":usdt"},
        {"arb:usdc", "out:arbitrum:" + evm + ":usdc"},
        {"tron:usdt", "out:tron:" + tron},
    };
    for (const auto& [target, memo] : cases) {
        SCOPED_TRACE(target);
        chain.calls.clear();
        ASSERT_TRUE(model->startSwapMove(move(Kind::withdraw, "tarvel:usdt", target, "7"), &page, ear.watch()));
        drain();
        EXPECT_EQ(chain.calls, (std::vector<std::string>{"info", "transfer 7 to " + bridgeAddress + " memo " + memo}));
    }
}

TEST_F(WalletSwapMoves, WithdrawalPassesTheSendFormsChecksForAMoveOut)
{
    // 3 is under Solana's minimum of 5, and 5.1234567 has 7 decimals. 0x10 isn't a decimal. 99.995
    // plus the 1.01 fee (1 + 0.01) is over 100.
    const std::pair<std::string, std::string> cases[] = {
        {"3", "At least 5 to Solana."},
        {"5.1234567", "Up to 6 decimals."},
        {"0x10", "Enter an amount like 12.50."},
        {"99.995", "More than you have (fee 1.01 USD₮)."},
    };
    for (const auto& [typed, problem] : cases) {
        SCOPED_TRACE(typed);
        EXPECT_FALSE(model->startSwapMove(move(Kind::withdraw, "tarvel:usdt", "sol:usdc", typed), &page, ear.watch()));
        EXPECT_EQ(error(), problem);
    }
    // Replacing the vaults leaves only Solana, so Arbitrum is closed.
    model->setBridgeVaults({vault("solana", "1", "5")});
    EXPECT_FALSE(model->startSwapMove(move(Kind::withdraw, "tarvel:usdt", "arb:usdc", "7"), &page, ear.watch()));
    EXPECT_EQ(error(), "Arbitrum isn't open on the bridge right now.");

    drain();
    // The refusals happen before any work is queued: no chain call, no status and no end.
    EXPECT_TRUE(chain.calls.empty());
    EXPECT_EQ(ear.ends, 0);
    EXPECT_TRUE(ear.statuses.empty());
}

TEST_F(WalletSwapMoves, WithdrawalSendsNothingToABridgeAddressThatIsNotAnOwnChainAddress)
{
    // None of these addresses is in the own chain's address form, so the move stops after reading
    // it.
    for (const std::string& address : {tron, std::string("0x12"), std::string()}) {
        SCOPED_TRACE(address);
        chain.calls.clear();
        chain.bridge = address;
        ear = PageEar{};
        ASSERT_TRUE(model->startSwapMove(move(Kind::withdraw, "tarvel:usdt", "sol:usdc", "7"), &page, ear.watch()));
        drain();
        EXPECT_EQ(chain.calls, std::vector<std::string>{"info"});
        EXPECT_EQ(error(), "The bridge is unavailable.");
        // The move had started, so its end is still reported once.
        EXPECT_EQ(ear.ends, 1);
    }
}

TEST_F(WalletSwapMoves, NothingStartsWithoutAddressesOrAMoveToMake)
{
    // A swap with no route can't be made.
    SwapMove unrouted = move(Kind::swap, "eth:usdc", "sol:sol", "5");
    unrouted.route.reset();
    EXPECT_FALSE(model->startSwapMove(unrouted, &page, ear.watch()));
    EXPECT_FALSE(model->startSwapMove(move(Kind::withdraw, "tarvel:usdt", "eth:eth", "5"), &page, ear.watch()))
        << "the bridge pays out only USDC and USD₮";

    model->setErrorMessage(QStringLiteral("An earlier problem."));
    // With only an EVM address known, a deposit can't start and leaves the shown error untouched.
    model->setStatus(SignerStatus(false, std::string("password"), evm));
    EXPECT_FALSE(model->startSwapMove(move(Kind::deposit, "eth:usdc", "tarvel:usdt", "5"), &page, ear.watch()));
    EXPECT_EQ(error(), "An earlier problem.") << "without addresses nothing changes";

    drain();
    EXPECT_TRUE(chain.calls.empty());
    EXPECT_EQ(ear.ends, 0);
}

TEST_F(WalletSwapMoves, RunThatOutlivesItsPageStillTakesEffectInTheModel)
{
    struct Case {
        const char* name;
        std::function<void()> failure;
        std::optional<std::string> shown;
        std::optional<std::string> toast;
        int refreshes;
    };
    const Case cases[] = {
        {"success", nullptr, std::nullopt, "Submitted", 1},
        {"failure", [] { throw ChainSend::Problem::msg("Nothing was signed."); }, "Nothing was signed.", std::nullopt,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model->refreshes = 0;
        std::promise<void> release;
        // Holds the swap's last call until the page and ear are gone.
        chain.release = release.get_future().share();
        chain.failure = c.failure;
        // The page's view state goes with the page; a call into it afterwards would touch freed memory.
        auto gone = std::make_unique<QObject>();
        auto ears = std::make_unique<PageEar>();
        // Nothing has ended yet: the swap is waiting on release.
        ASSERT_TRUE(model->startSwapMove(move(Kind::swap, "eth:usdc", "sol:sol", "5"), gone.get(), ears->watch()));
        ASSERT_EQ(ears->ends, 0);
        gone.reset();
        ears.reset();
        // The move ends only now, with its page and ear gone, so only the model can take its
        // outcome.
        release.set_value();
        drain();

        EXPECT_EQ(error(), c.shown);
        EXPECT_EQ(toast(), c.toast);
        timers->advance(WalletModel::refreshAfterMove);
        // The refresh still follows success, and doesn't follow failure.
        EXPECT_EQ(model->refreshes, c.refreshes);
    }
}

TEST_F(WalletSwapMoves, ModelGoingAwayEndsASwapWaitingForItsApproval)
{
    std::promise<void> waiting;
    SwapChainCalls calls = chain.standIns();
    // Signals that the swap is underway, then pauses for an hour, standing for a wait on the
    // user's approval.
    calls.swap = [&waiting](const SwapRoute&, const Asset& from, const Asset&, std::string_view,
                            const WalletAddressBook&, SignerClient&, const BridgeSwap::Progress&,
                            const BridgeSwap::Pause& pause) {
        waiting.set_value();
        pause(std::chrono::hours(1));
        return SentTx{"0xswap", std::nullopt, from.chain};
    };
    model->setSwapChainCalls(calls);
    ASSERT_TRUE(model->startSwapMove(move(Kind::swap, "eth:usdc", "sol:sol", "5"), &page, ear.watch()));
    waiting.get_future().wait();
    // Destroys the model while the swap is paused. For drain to pass, the worker must leave the
    // pause well before the hour.
    model.reset();
    drain();
    // The page hears no end after the model is gone.
    EXPECT_EQ(ear.ends, 0);
}

} // namespace
} // namespace tarvel
