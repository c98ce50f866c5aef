#pragma once

// The texts and choices of the send form, its review and its result page, worked out from the
// model's state as plain values, so they are tested without a window.

#include "TARVEL/Chain/Catalogue/Asset.hpp"
#include "TARVEL/Chain/Catalogue/ChainID.hpp"
#include "TARVEL/Chain/Catalogue/WalletAddressBook.hpp"
#include "TarvelKit/Encoding/Decimal.hpp"

#ifndef Q_MOC_RUN
#include "TARVEL/Chain/Bridge/Bridge.hpp"
#include "TARVEL/Chain/Send/Prepared.hpp"
#include "TARVEL/Chain/Send/SentTx.hpp"
#include "TARVEL/Chain/Tarvel/TarvelNetwork.hpp"
#endif

#include <optional>
#include <string>
#include <vector>

namespace tarvel::SendRules {

// A coin's amount as every page shows it: stable coins with exactly two decimals, BTC up to 8,
// TRX up to 2, anything else up to 6, all rounded down; "—" while unknown.
std::string coinAmountText(const std::optional<Decimal>& amount, const Asset& asset);

// The coin a network's fees are paid in.
std::string feeCoin(ChainID chain);
// What "Max" keeps back of a network's native coin for its fee.
Decimal nativeReserve(ChainID chain);

// The largest amount that can leave, as plain decimal text; none when nothing can.
// `ownBalance` is the own chain's account balance, `balance` the coin's on another network.
struct MaxInput {
    Asset asset;
    std::optional<Decimal> balance;
    std::optional<Decimal> ownBalance;
    bool bridgeOut = false;
    std::optional<Decimal> vaultFee;
};
std::optional<std::string> maxAmount(const MaxInput& input);

// The line under the form for a coin on another network.
std::string feeNote(const Asset& asset);

// One network the own chain's USD₮ may leave to.
struct NetworkChip {
    ChainID chain;
    std::string name;
    std::string key;

    friend bool operator==(const NetworkChip&, const NetworkChip&) = default;
};
// The own chain first, then one chip per vault whose key names a network the bridge serves.
std::vector<NetworkChip> networkChips(const std::vector<Bridge::Vault>& vaults);

// What a move out through the bridge costs in USD₮: the own chain's fee and the vault's.
std::string bridgeFeeText(const std::optional<Bridge::Vault>& vault);
// "Released by the Tarvel Bridge vault on … in seconds. Fee … USD₮."
std::string bridgeFinePrint(ChainID chain, const std::optional<Bridge::Vault>& vault);

// The wallet's own address on the network, for the contacts menu.
std::string ownAddress(ChainID chain, const WalletAddressBook& book);

// The recipient field's placeholder.
std::string recipientPlaceholder(ChainID chain);
// "USD₮" on the own chain, the coin's symbol elsewhere.
std::string unitSymbol(const Asset& asset);

// ---- Review page
// The coin a move out through the bridge arrives as.
std::string arrivalSymbol(const std::string& sendNet, const std::string& sendCoin);
// "Tarvel Mainnet" / "Tarvel Testnet" on the own chain; the network's name elsewhere.
std::string reviewNetworkName(ChainID chain, TarvelNetwork::ID network);
// The fee of a quoted send: its text, then its dollar value when known.
std::string preparedFeeLine(const Prepared& prepared);
// One labelled line of the summary card (the recipient and the network have their own rows).
struct ReviewRow {
    std::string label;
    std::string value;
    std::optional<std::string> note;

    friend bool operator==(const ReviewRow&, const ReviewRow&) = default;
};
struct ReviewInput {
    Asset asset;
    bool bridgeOut = false;
    std::string sendNet;
    std::string sendCoin;
    std::string memo;
    std::optional<Bridge::Vault> vault;
    std::optional<Prepared> prepared;
};
std::vector<ReviewRow> reviewRows(const ReviewInput& input);
// "<amount> <unit>", the amount "0" when the check gave none.
std::string reviewAmountLine(const std::optional<std::string>& amount, const Asset& asset);

// ---- Sent page
std::string sentHeadline(const std::string& typedAmount, const Asset& asset);
std::string sentStatusLine(const std::string& sendTo, ChainID chain, bool bridgeOut, const Asset& asset);
// The explorer link the page offers: its title and address; none without one.
struct ExplorerLink {
    std::string title;
    std::string url;

    friend bool operator==(const ExplorerLink&, const ExplorerLink&) = default;
};
std::optional<ExplorerLink> explorerLink(const std::optional<NetTx>& sent, const std::optional<SentTx>& sentChain,
                                         const TarvelNetwork& network);

} // namespace tarvel::SendRules
