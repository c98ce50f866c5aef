#pragma once

// The coin page's rules, apart from its widgets: the header's texts, the action buttons, which
// history lines a filter and a search keep and what their rows show, and what the history area
// shows in each state of the read.

#include "TARVEL/Chain/Catalogue/Asset.hpp"
#include "TARVEL/Chain/Catalogue/WalletAddressBook.hpp"
#include "TARVEL/Chain/Reads/TokenTx.hpp"
#include "TARVEL/Screens/Activity/ActivityRules.hpp"
#include "TARVEL/Screens/Activity/HistoryRules.hpp"
#include "TarvelKit/Encoding/Decimal.hpp"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvel::Coin {

// ---- Header

// "USD₮ on Tarvel" for the own chain's coin, else "USDC on Solana".
QString title(const Asset& asset);
// "12.50 USD₮", "0.123456 ETH"; "—" while the balance is unread.
QString balanceText(const Asset& asset, const std::optional<Decimal>& balance);
// The balance in dollars, when both are known; never for the own chain's coin, which is dollars.
std::optional<QString> dollarText(const Asset& asset, const std::optional<Decimal>& balance,
                                  const std::optional<Decimal>& price);

// ---- Actions

enum class Action { send, receive, swap, explorer };

struct ActionEntry {
    Action action;
    QString title;
    QString symbol;
    friend bool operator==(const ActionEntry&, const ActionEntry&) = default;
};

// The wallet's address on a chain; empty without addresses.
std::string walletAddress(ChainID chain, const std::optional<WalletAddressBook>& addresses);
// The wallet's page on the coin's explorer; none on the own chain.
std::optional<std::string> explorerLink(const Asset& asset, const std::optional<WalletAddressBook>& addresses);
// Send, receive, swap ("Swap / Move" for a coin the bridge moves), and the explorer when there is a link.
std::vector<ActionEntry> actions(const Asset& asset, const std::optional<WalletAddressBook>& addresses);

// ---- History lines

enum class Kind { all, received, sent };
const std::vector<std::pair<Kind, QString>>& kindPills();

// A saved contact's name for an address, if any.
using ContactNames = Activity::ContactNames;

// A line of another chain: received above zero, sent below (zero only under all); the search
// looks at the hash and the counterparty only, ignoring case.
bool matches(const TokenTx& line, Kind kind, const QString& q);
TxRowTexts row(const TokenTx& line, const Asset& asset, const ContactNames& names,
               const DayClock& clock = DayClock::current());

// The own chain's lines of the account's transactions, filtered by direction and searched by
// title, who, hash, from, to and memo.
std::vector<Activity::Line> ownLines(const std::vector<NetTx>& transactions, std::string_view own,
                                     std::string_view bridge, const ContactNames& names, Kind kind, const QString& q);
TxRowTexts ownRow(const Activity::Line& line, const DayClock& clock = DayClock::current());

// ---- What the history area shows

// The read of another chain's history: nothing yet, the lines, or the failure's sentence.
struct HistoryState {
    std::optional<std::vector<TokenTx>> txs;
    std::optional<QString> err;
};

enum class Content { ownChainList, bscNote, error, loading, sections, empty };

// The first that applies: the own chain's list, the note of a chain without a history service,
// the error, the spinner, the day sections of what passes, else the empty note.
Content content(const Asset& asset, const HistoryState& state, Kind kind, const QString& q);
// "Nothing matches." when something was hidden, else "No USDC moves on Solana yet."
QString emptyText(const Asset& asset, bool anyLine);
// "Couldn't read the history: " and the failure's sentence.
QString readFailure(const QString& sentence);
// The note of a chain without a history service.
QString noHistoryNote(ChainID chain);

// ---- The history read

// Reads a coin's history on its network; blocks, so it runs off the GUI thread.
using HistoryReader = std::function<std::vector<TokenTx>(const Asset& asset, const WalletAddressBook& addresses)>;
// Whether the page reads a history at all: a coin off the own chain, on a network with a
// history service, while the wallet's addresses are known.
bool readsHistory(const Asset& asset, const std::optional<WalletAddressBook>& addresses);
// The network's own reader, called with the wallet's address on it.
std::vector<TokenTx> readHistory(const Asset& asset, const WalletAddressBook& addresses);

} // namespace tarvel::Coin
