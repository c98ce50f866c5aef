/*
 * The rules of a coin's page: header texts, the action entries, and history lines with their
 * filtering and row texts. It also picks what the history area shows and which reader fetches a
 * chain's history. The own chain is handled apart throughout: its own unit and two-decimal
 * amounts, and lines built from NetTx through Activity::line rather than from TokenTx. Filtering
 * everywhere combines passesDirection on direction with holds, a case-insensitive containment test
 * on joined search text.
 */
#include "TARVEL/Screens/Coin/CoinRules.hpp"

#include "TARVEL/Chain/Bridge/Bridge.hpp"
#include "TARVEL/Chain/Catalogue/AmountText.hpp"
#include "TARVEL/Chain/Catalogue/ChainID.hpp"
#include "TARVEL/Chain/Reads/History.hpp"
#include "TARVEL/Screens/Home/HomeRules.hpp"
#include "TarvelKit/Signing/ChainPolicy.hpp"

#include <QStringList>

namespace tarvel::Coin {

namespace {

// Built from data and size, so a view that is not null-terminated converts correctly, read as
// UTF-8.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

const QString ownCoinUnit = QStringLiteral("USD\u20AE");
const QString minus = QStringLiteral("\u2212");

bool onOwnChain(const Asset& asset) { return asset.chain == ChainID::tarvel; }

// The return after the switch covers a value outside the enumerators.
bool passesDirection(Kind kind, bool incoming, bool outgoing)
{
    switch (kind) {
    case Kind::all:
        return true;
    case Kind::received:
        return incoming;
    case Kind::sent:
        return outgoing;
    }
    return true;
}

// An empty query keeps every line; otherwise "0xAB" matches "…0xab12…" because both sides are
// lowercased.
bool holds(const QString& text, const QString& q) { return q.isEmpty() || text.toLower().contains(q.toLower()); }

QString timeOfDay(std::chrono::system_clock::time_point time, const DayClock& clock)
{
    // Hours and minutes in the locale's short form, in the clock's zone.
    return shortTime(clock.local(time).time(), clock.locale);
}

} // namespace

// ---- Header

QString title(const Asset& asset)
{
    if (onOwnChain(asset))
        return QStringLiteral("USD\u20AE on Tarvel");
    return qs(asset.symbol) + QStringLiteral(" on ") + qs(Chains::name(asset.chain));
}

QString balanceText(const Asset& asset, const std::optional<Decimal>& balance)
{
    // An unknown balance shows as a dash rather than zero.
    if (!balance)
        return QStringLiteral("\u2014");
    return qs(formatCoinAmount(balance, asset)) + u' ' + (onOwnChain(asset) ? ownCoinUnit : qs(asset.symbol));
}

std::optional<QString> dollarText(const Asset& asset, const std::optional<Decimal>& balance,
                                  const std::optional<Decimal>& price)
{
    // There is no dollar line without a balance or a price, nor for a stable coin on the own
    // chain.
    if (!balance || !price || (onOwnChain(asset) && asset.stable))
        return std::nullopt;
    return qs(formatUSD(*balance * *price));
}

// ---- Actions

std::string walletAddress(ChainID chain, const std::optional<WalletAddressBook>& addresses)
{
    // No address book gives an empty address, and explorerLink turns that into no link.
    if (!addresses)
        return {};
    switch (chain) {
    case ChainID::tron:
        return addresses->tron;
    case ChainID::sol:
        return addresses->solana;
    case ChainID::btc:
        return addresses->bitcoin;
    case ChainID::tarvel:
    case ChainID::eth:
    case ChainID::bsc:
    case ChainID::base:
    case ChainID::arb:
        // The own chain and every EVM chain share the one EVM address.
        return addresses->evm;
    }
    return {};
}

std::optional<std::string> explorerLink(const Asset& asset, const std::optional<WalletAddressBook>& addresses)
{
    // Without an address the explorer would open its bare address path, which is no page.
    const std::string address = walletAddress(asset.chain, addresses);
    if (address.empty())
        return std::nullopt;
    return Chains::addressURL(asset.chain, address);
}

std::vector<ActionEntry> actions(const Asset& asset, const std::optional<WalletAddressBook>& addresses)
{
    // Coins on the own chain or listed in the bridge's vault table can also move, so their swap
    // entry says so.
    const bool moves = onOwnChain(asset) || Bridge::vaultTable().contains(asset.id);
    std::vector<ActionEntry> entries{
        {Action::send, QStringLiteral("Send"), QStringLiteral("arrow.up")},
        {Action::receive, QStringLiteral("Receive"), QStringLiteral("arrow.down")},
        {Action::swap, moves ? QStringLiteral("Swap / Move") : QStringLiteral("Swap"),
         QStringLiteral("arrow.triangle.2.circlepath")},
    };
    // The explorer entry appears only when there is an address to open.
    if (explorerLink(asset, addresses))
        entries.push_back({Action::explorer, QStringLiteral("Explorer"), QStringLiteral("safari")});
    return entries;
}

// ---- History lines

const std::vector<std::pair<Kind, QString>>& kindPills()
{
    static const std::vector<std::pair<Kind, QString>> pills{{Kind::all, QStringLiteral("All")},
                                                             {Kind::received, QStringLiteral("Received")},
                                                             {Kind::sent, QStringLiteral("Sent")}};
    return pills;
}

bool matches(const TokenTx& line, Kind kind, const QString& q)
{
    // A zero amount is neither received nor sent, so only All keeps it.
    const int sign = line.amount.sign();
    return passesDirection(kind, sign > 0, sign < 0) &&
           holds(qs(line.hash) + u' ' + qs(line.counterparty.value_or("")), q);
}

TxRowTexts row(const TokenTx& line, const Asset& asset, const ContactNames& names, const DayClock& clock)
{
    TxRowTexts texts;
    // Only a positive amount counts as incoming; zero is titled and signed as sent.
    texts.incoming = line.amount.sign() > 0;
    if (line.note)
        texts.title = qs(*line.note);
    else
        texts.title = texts.incoming ? QStringLiteral("Received") : QStringLiteral("Sent");
    if (line.counterparty) {
        // An empty names function is skipped, falling back to the short address.
        const auto name = names ? names(*line.counterparty) : std::nullopt;
        texts.detail = (texts.incoming ? QStringLiteral("From ") : QStringLiteral("To ")) +
                       qs(name ? *name : ChainPolicy::shortForm(*line.counterparty));
    } else {
        // Without a counterparty, the detail shows the shortened hash.
        texts.detail = qs(ChainPolicy::shortForm(line.hash));
    }
    // The magnitude is formatted so that the sign comes only from the prefix.
    const Decimal magnitude = line.amount.sign() < 0 ? -line.amount : line.amount;
    texts.amount = (texts.incoming ? QStringLiteral("+") : minus) + qs(formatCoinAmount(magnitude, asset)) + u' ' +
                   qs(asset.symbol);
    texts.sub = timeOfDay(line.date, clock);
    texts.failed = line.failed;
    return texts;
}

std::vector<Activity::Line> ownLines(const std::vector<NetTx>& transactions, std::string_view own,
                                     std::string_view bridge, const ContactNames& names, Kind kind, const QString& q)
{
    std::vector<Activity::Line> kept;
    for (const NetTx& t : transactions) {
        Activity::Line line = Activity::line(t, own, bridge, names);
        // The search covers the title, the who text, the hash, both addresses and the memo.
        const QString searched = QStringList{line.title, line.who, qs(t.hash), qs(t.from), qs(t.to),
                                             qs(t.memo.value_or(""))}
                                     .join(u' ');
        // An outgoing line counts as sent, any other as received.
        if (passesDirection(kind, !line.out, line.out) && holds(searched, q))
            kept.push_back(std::move(line));
    }
    return kept;
}

TxRowTexts ownRow(const Activity::Line& line, const DayClock& clock)
{
    TxRowTexts texts;
    texts.incoming = !line.out;
    texts.title = line.title;
    texts.detail = line.who;
    texts.amount = (line.out ? minus : QStringLiteral("+")) + qs(formatTwoDecimals(line.t.amount)) + u' ' + ownCoinUnit;
    texts.sub = timeOfDay(line.t.time, clock);
    // Only the exact status "failed" marks a row as failed.
    texts.failed = line.t.status == "failed";
    return texts;
}

// ---- What the history area shows

Content content(const Asset& asset, const HistoryState& state, Kind kind, const QString& q)
{
    // The order matters: an own-chain coin never reaches the history checks, and an error shows
    // before loading.
    if (onOwnChain(asset))
        return Content::ownChainList;
    if (!Chains::hasHistory(asset.chain))
        return Content::bscNote;
    if (state.err)
        return Content::error;
    if (!state.txs)
        return Content::loading;
    const auto& txs = *state.txs;
    const bool any = std::any_of(txs.begin(), txs.end(), [&](const TokenTx& line) { return matches(line, kind, q); });
    // Sections only if at least one line passes the filter and the search; otherwise the empty
    // text applies.
    return any ? Content::sections : Content::empty;
}

QString emptyText(const Asset& asset, bool anyLine)
{
    if (anyLine)
        return QStringLiteral("Nothing matches.");
    return QStringLiteral("No ") + qs(asset.symbol) + QStringLiteral(" moves on ") + qs(Chains::name(asset.chain)) +
           QStringLiteral(" yet.");
}

QString readFailure(const QString& sentence) { return QStringLiteral("Couldn't read the history: ") + sentence; }

QString noHistoryNote(ChainID chain)
{
    return qs(Chains::name(chain)) +
           QStringLiteral(" has no public history service without an account key, so its history opens on BscScan.");
}

// ---- The history read

bool readsHistory(const Asset& asset, const std::optional<WalletAddressBook>& addresses)
{
    // The own chain reads through the model, and a chain without history or an absent address book
    // reads nothing here.
    return !onOwnChain(asset) && Chains::hasHistory(asset.chain) && addresses.has_value();
}

std::vector<TokenTx> readHistory(const Asset& asset, const WalletAddressBook& addresses)
{
    switch (asset.chain) {
    case ChainID::sol:
        return fetchSolanaHistory(asset, addresses.solana);
    case ChainID::tron:
        return fetchTronHistory(asset, addresses.tron);
    case ChainID::btc:
        return fetchBitcoinHistory(addresses.bitcoin);
    case ChainID::eth:
    case ChainID::base:
    case ChainID::arb:
        return fetchEVMHistory(asset, addresses.evm);
    // Neither chain is read through this function; both get an empty list.
    case ChainID::tarvel:
    case ChainID::bsc:
        break;
    }
    return {};
}

} // namespace tarvel::Coin
