// The send flow of the wallet model: the form's checks, the review (with a quote for a coin of
// another network) and the confirmed send on one of its three roads: a transfer on the own chain,
// the own chain's USD₮ leaving through the bridge, or a send on another network.

#include "TARVEL/Model/WalletModel.hpp"

#include "TARVEL/Chain/Catalogue/AmountText.hpp"
#include "TARVEL/Chain/Reads/PriceSource.hpp"
#include "TARVEL/Chain/Send/ChainSend.hpp"
#include "TarvelKit/Encoding/ASCII.hpp"
#include "TarvelKit/Encoding/Unicode.hpp"
#include "TarvelKit/Tarvel/TarvelPolicy.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

namespace tarvel {

namespace {

constexpr std::string_view stayOnOwnChain = "tarvel";

// The own chain's fee on every transfer.
const Decimal& ownChainFee()
{
    static const Decimal fee = *Decimal::parse("0.01");
    return fee;
}

// The bridge's network keys and the networks they stand for.
std::optional<ChainID> bridgeChain(std::string_view key)
{
    static const std::pair<std::string_view, ChainID> table[] = {
        {"tarvel", ChainID::tarvel}, {"solana", ChainID::sol}, {"ethereum", ChainID::eth},
        {"tron", ChainID::tron},     {"bnb", ChainID::bsc},    {"base", ChainID::base},
        {"arbitrum", ChainID::arb},
    };
    const auto found = std::find_if(std::begin(table), std::end(table), [&](const auto& row) { return row.first == key; });
    if (found == std::end(table))
        return std::nullopt;
    return found->second;
}

// The first vault on the network the bridge key names.
std::optional<Bridge::Vault> vaultOn(const std::vector<Bridge::Vault>& vaults, std::string_view key)
{
    const auto found = std::find_if(vaults.begin(), vaults.end(), [&](const Bridge::Vault& vault) {
        return vault.chain == key;
    });
    if (found == vaults.end())
        return std::nullopt;
    return *found;
}

std::string utf8(const QString& text)
{
    return text.toStdString();
}

} // namespace

Asset WalletModel::selectedAsset() const
{
    return Asset::findOrOwnCoin(sendAsset_);
}

bool WalletModel::isBridgeOut() const
{
    return sendAsset_ == Asset::ownCoinID && sendNet_ != stayOnOwnChain;
}

ChainID WalletModel::sendChain() const
{
    if (sendAsset_ != Asset::ownCoinID)
        return selectedAsset().chain;
    return bridgeChain(sendNet_).value_or(ChainID::tarvel);
}

std::optional<Bridge::Vault> WalletModel::sendVault() const
{
    return vaultOn(bridgeVaults(), sendNet_);
}

WalletModel::SendCheck WalletModel::sendProblem() const
{
    const Asset asset = selectedAsset();
    const ChainID chain = sendChain();
    SendCheck check;
    const auto problem = [&](const std::string& text) {
        if (!check.problem)
            check.problem = QString::fromStdString(text);
    };

    // Trimmed of the same white space the address tests ignore, line breaks included: a pasted
    // address with a trailing newline must not pass the test and then go out with it.
    const std::string typed = utf8(sendTo_);
    const std::string to(Unicode::trimmed(typed, Unicode::isWhiteSpace));
    const auto addressProblem = to.empty() ? std::nullopt : Chains::addressProblem(to, chain);
    const bool valid = !to.empty() && !addressProblem;
    if (addressProblem) {
        problem(*addressProblem);
    } else if (valid && chain == ChainID::tarvel) {
        const auto own = addresses();
        if (own && ASCII::lowercased(to) == own->evm)
            problem("That's this wallet.");
    }

    const std::string amount = typedAmount(utf8(sendAmount_));

    if (asset.chain != ChainID::tarvel) {
        if (!amount.empty() && !ChainSend::baseUnits(amount, asset.decimals)) {
            problem("Enter an amount with up to " + std::to_string(asset.decimals) + " decimals.");
        } else if (!amount.empty()) {
            check.amount = amount;
            const auto value = parseDecimal(amount);
            const auto held = balance(asset);
            if (value && held && *held < *value) {
                check.amount.reset();
                problem("More than you have.");
            }
        }
    } else {
        // The own chain's USD₮ is the only coin there, so the network key alone tells a move out.
        const SendCheck own = ownAmountCheck(amount, sendNet_);
        check.amount = own.amount;
        if (!check.problem)
            check.problem = own.problem;
    }

    if (chain == ChainID::tarvel && !sendMemo_.isEmpty() && !TarvelPolicy::isValidMemo(utf8(sendMemo_)))
        problem("The note can't have line breaks.");

    if (valid) {
        // Hex addresses go out in lower case; the person compares the capitals they gave.
        check.to = Chains::takesEVMAddress(chain) ? ASCII::lowercased(to) : to;
        check.shownTo = to;
    }
    return check;
}

WalletModel::SendCheck WalletModel::ownAmountCheck(const std::string& amount, const std::string& net) const
{
    const bool out = net != stayOnOwnChain;
    const auto vault = vaultOn(bridgeVaults(), net);
    const std::string chainName(Chains::name(bridgeChain(net).value_or(ChainID::tarvel)));
    SendCheck check;
    const auto problem = [&](const std::string& text) {
        if (!check.problem)
            check.problem = QString::fromStdString(text);
    };

    const SendAmountCheck read = checkSendAmount(amount);
    if (read.message)
        problem(*read.message);
    check.amount = read.amount;
    const auto value = read.amount ? parseDecimal(*read.amount) : std::nullopt;
    if (value && account()) {
        // Only the own chain's fee must be covered here: the bridge keeps its fee out of
        // the amount. The message names the whole fee all the same.
        const Decimal fee = ownChainFee() + (out && vault ? vault->withdrawFee : Decimal(0));
        if (account()->balance < *value + ownChainFee())
            problem("More than you have (fee " + formatDecimals(fee, 6) + " USD₮).");
        if (out && vault && *value < vault->minOut)
            problem("At least " + formatDecimals(vault->minOut, 6) + " to " + chainName + ".");
    }
    if (out && !vault)
        problem(chainName + " isn't open on the bridge right now.");
    return check;
}

void WalletModel::review()
{
    const SendCheck form = sendProblem();
    if (!form.ready())
        return;
    setPrepared(std::nullopt);
    setErrorMessage(std::nullopt);
    const Asset asset = selectedAsset();
    const auto own = addresses();
    if (asset.chain == ChainID::tarvel || !own) {
        go(Page::Kind::review);
        return;
    }
    setPreparing(true);
    Async::run(this, [asset, to = *form.to, amount = *form.amount, own = *own, prices = priceSource()] {
        return ChainSend::prepare(asset, to, amount, own, prices);
    }, [this](Async::Outcome<Prepared> outcome) {
        if (!outcome.ok()) {
            setErrorMessage(userMessage(outcome.error()));
            setPreparing(false);
            return;
        }
        setPrepared(std::move(outcome.get()));
        setPreparing(false);
        go(Page::Kind::review);
    });
}

void WalletModel::confirmSend()
{
    // One send at a time: two own-chain transfers at once would both take the same nonce.
    if (busy_)
        return;
    const SendCheck form = sendProblem();
    if (!form.ready())
        return;
    setBusy(true);
    const std::string to = *form.to;
    const std::string amount = *form.amount;

    if (selectedAsset().chain != ChainID::tarvel) {
        if (!prepared_) {
            setBusy(false);
            return;
        }
        runSend([prepared = *prepared_, signer = services_.signer] { return ChainSend::send(prepared, *signer); },
                [this](SentTx sent) { setSentChain(std::move(sent)); });
        return;
    }

    auto api = currentAPI();
    if (!api || (isBridgeOut() && !addresses())) {
        setBusy(false);
        return;
    }
    // The client signs through the Signer client by reference; the work keeps both alive.
    auto transfer = [api, signer = services_.signer, amount](const std::string& recipient, const std::string& memo) {
        (void)signer;
        return api->transfer(recipient, amount, memo);
    };
    if (isBridgeOut()) {
        // Tron's vault pays out USD₮ only.
        const std::string token = sendNet_ == "tron" ? "USDT" : sendCoin_;
        runSend([transfer, network = network(), chain = sendNet_, to, token] {
            const Bridge::Info bridge = Bridge::info(network);
            return transfer(bridge.bridgeAddress, Bridge::outMemo(chain, to, token));
        }, [this](NetTx sent) { setSent(std::move(sent)); });
        return;
    }
    runSend([transfer, to, memo = utf8(sendMemo_)] { return transfer(to, memo); },
            [this](NetTx sent) { setSent(std::move(sent)); });
}

template <class Work, class Sent>
void WalletModel::runSend(Work work, Sent sent)
{
    using Result = std::invoke_result_t<Work&>;
    Async::run(this, std::move(work), [this, sent = std::move(sent)](Async::Outcome<Result> outcome) {
        if (!outcome.ok()) {
            // The form and the quote stay, so the user can try again from the review page.
            failed(outcome.error());
            return;
        }
        sent(std::move(outcome.get()));
        sendSucceeded();
    });
}

void WalletModel::sendSucceeded()
{
    go(Page::Kind::sent);
    // A newer send's refresh replaces an older one still waiting: one refresh reads both.
    refreshAfterSendTimer_ = services_.timers->after(refreshAfterSend, [this] { refresh(); });
    setBusy(false);
}

} // namespace tarvel
