/*
 * Turns the network's transactions into activity entries and export text. line classifies one
 * transaction as received, sent or a bridge move and writes its title and counterpart; lines
 * filters those by kind and a case-insensitive search; row formats one entry's display texts.
 * csvText and exportCSV write the same transactions as CSV to a path the caller chooses, and
 * readFailure and exportToast turn outcomes into messages. The overloads taking a WalletModel
 * yield nothing until the model has both addresses and an account.
 */
#include "TARVEL/Screens/Activity/ActivityRules.hpp"

#include "TARVEL/Chain/Catalogue/AmountText.hpp"
#include "TARVEL/Model/WalletModel.hpp"
#include "TarvelKit/Encoding/ASCII.hpp"
#include "TarvelKit/Encoding/Bytes.hpp"
#include "TarvelKit/Signing/PrivateFile.hpp"
#include "TarvelKit/Tarvel/TarvelPolicy.hpp"

#include <QStringList>

namespace tarvel::Activity {

namespace {

// The size is passed explicitly because a string_view need not end in a null character.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// "tron" of "out:tron:…": the second non-empty part of the memo.
std::string bridgeKey(const std::optional<std::string>& memo)
{
    std::vector<std::string> parts;
    std::string part;
    // The appended ':' flushes the last part, and empty parts from "::" are dropped:
    // "out:tron:abc" gives out, tron, abc and returns "tron"; a memo of just "out" returns an
    // empty key.
    for (char c : memo.value_or("") + ':') {
        if (c != ':') {
            part += c;
        } else if (!part.empty()) {
            parts.push_back(std::move(part));
            part.clear();
        }
    }
    return parts.size() < 2 ? std::string() : parts[1];
}

QString addressName(const std::string& address, const ContactNames& names)
{
    // A contact name wins over the address; an empty names function falls back to the short form.
    if (auto name = names ? names(address) : std::nullopt)
        return qs(*name);
    return qs(TarvelPolicy::shortForm(address));
}

QString searchText(const Line& line)
{
    const auto& t = line.t;
    // The search haystack joins the title, counterpart, memo, hash, both addresses and amount with
    // spaces, so a query can match any of them.
    return QStringList{line.title, line.who, qs(t.memo.value_or("")), qs(t.hash), qs(t.from), qs(t.to),
                       qs(t.amount.text())}
        .join(QLatin1Char(' '));
}

const QString middleDot = QStringLiteral(" \u00B7 ");

} // namespace

const std::vector<std::pair<Kind, QString>>& kindPills()
{
    static const std::vector<std::pair<Kind, QString>> pills{{Kind::all, QStringLiteral("All")},
                                                             {Kind::received, QStringLiteral("Received")},
                                                             {Kind::sent, QStringLiteral("Sent")},
                                                             {Kind::bridge, QStringLiteral("Deposits & withdrawals")}};
    return pills;
}

const std::map<std::string, QString, std::less<>>& chainDisplayNames()
{
    // The transparent comparator lets find look up keys without building a std::string first.
    static const std::map<std::string, QString, std::less<>> names{
        {"solana", QStringLiteral("Solana")}, {"ethereum", QStringLiteral("Ethereum")},
        {"tron", QStringLiteral("Tron")},     {"bnb", QStringLiteral("BNB Chain")},
        {"base", QStringLiteral("Base")},     {"arbitrum", QStringLiteral("Arbitrum")}};
    return names;
}

Line line(const NetTx& t, std::string_view own, std::string_view bridge, const ContactNames& names)
{
    // Outgoing means the sender equals the own address exactly; every entry starts as received
    // until reclassified below.
    Line result{t, t.from == own, Kind::received, {}, {}};
    // Only the bridge address is lowercased here; t.to is compared as given.
    const bool toBridge = t.type == "transfer" && t.to == ASCII::lowercased(bridge);
    // Bridge classification is checked before sent, so a withdrawal from the own address counts as
    // a bridge move, not a send.
    if (t.type == "bridge_in" || toBridge)
        result.kind = Kind::bridge;
    else if (result.out)
        result.kind = Kind::sent;

    const bool out = result.out;
    // The counterpart is the recipient for outgoing entries and the sender otherwise.
    result.who = out ? QStringLiteral("To ") + addressName(t.to, names) : QStringLiteral("From ") + addressName(t.from, names);
    const auto& display = chainDisplayNames();
    if (t.type == "charge") {
        result.title = QStringLiteral("Paid") + middleDot + QStringLiteral("charged by an app");
    } else if (t.type == "payout") {
        // The ternary binds before +, so outgoing reads just "Paid out" and incoming reads
        // "Received · from an app".
        result.title = out ? QStringLiteral("Paid out") : QStringLiteral("Received") + middleDot + QStringLiteral("from an app");
    } else if (t.type == "mandate") {
        result.title = out ? QStringLiteral("App connected") : QStringLiteral("Mandate received");
    } else if (t.type == "revoke") {
        result.title = out ? QStringLiteral("App disconnected") : QStringLiteral("Mandate revoked");
    } else if (t.type == "mint") {
        result.title = QStringLiteral("Received") + middleDot + QStringLiteral("minted");
    } else if (t.type == "bridge_in") {
        // A missing or unlisted source chain reads "another chain".
        auto source = t.sourceChain ? display.find(*t.sourceChain) : display.end();
        result.title = QStringLiteral("Deposit") + middleDot + QStringLiteral("from ") +
                       (source != display.end() ? source->second : QStringLiteral("another chain"));
        result.who = QStringLiteral("Minted on Tarvel");
    } else if (toBridge) {
        const auto key = bridgeKey(t.memo);
        auto target = display.find(key);
        // An unlisted key is shown as it stands: a memo "out:xyz:…" gives "Withdrawal · to xyz".
        result.title = QStringLiteral("Withdrawal") + middleDot + QStringLiteral("to ") +
                       (target != display.end() ? target->second : qs(key));
        result.who = QStringLiteral("Released by the vault");
    } else if (out) {
        // Only a memo of exactly "gift" marks a gift link.
        result.title = t.memo == "gift" ? QStringLiteral("Gift link created") : QStringLiteral("Sent");
    } else {
        result.title = QStringLiteral("Received");
    }
    return result;
}

std::vector<Line> lines(const std::vector<NetTx>& transactions, std::string_view own, std::string_view bridge,
                        const ContactNames& names, Kind kind, const QString& q)
{
    // Lowercased once for the whole list; an empty query keeps every entry that passes the kind
    // filter.
    const QString needle = q.toLower();
    std::vector<Line> kept;
    for (const auto& t : transactions) {
        auto made = line(t, own, bridge, names);
        if (kind != Kind::all && made.kind != kind)
            continue;
        if (!needle.isEmpty() && !searchText(made).toLower().contains(needle))
            continue;
        kept.push_back(std::move(made));
    }
    return kept;
}

std::vector<Line> lines(const WalletModel& model, Kind kind, const QString& q)
{
    const auto addresses = model.addresses();
    const auto& account = model.account();
    if (!addresses || !account)
        return {};
    // The EVM address is the one compared against senders; the lambda holds the model by
    // reference, so it is only used during this call.
    return lines(account->transactions, addresses->evm, model.network().bridge,
                 [&model](std::string_view address) { return model.contactName(address); }, kind, q);
}

TxRowTexts row(const Line& line, const DayClock& clock)
{
    const auto& t = line.t;
    TxRowTexts texts;
    texts.incoming = !line.out;
    texts.title = line.title;
    texts.detail = line.who;
    // A bridge withdrawal's memo is the bridge's own instruction, not a note for the user.
    if (t.memo && !t.memo->starts_with("out:"))
        texts.detail += middleDot + qs(*t.memo);
    // Permission entries move no money, so they show a word instead of an amount.
    if (t.type == "mandate" || t.type == "revoke")
        texts.amount = QStringLiteral("Permission");
    else
        texts.amount = (line.out ? QStringLiteral("\u2212") : QStringLiteral("+")) + qs(formatTwoDecimals(t.amount)) +
                       QStringLiteral(" USD\u20AE");
    // Only the local time of day is shown in the sub text.
    texts.sub = shortTime(clock.local(t.time).time(), clock.locale);
    texts.failed = t.status == "failed";
    return texts;
}

namespace {

// A text from the server or another person as one CSV field: a leading character that a
// spreadsheet would read as a formula gets an apostrophe before it, and the field is quoted
// when asked or when it holds a separator, quote or line break.
QString csvField(const std::string& text, bool alwaysQuote = false)
{
    QString field = qs(text);
    // For example "=SUM(A1)" becomes "'=SUM(A1)"; amounts never pass through here, so their "-"
    // sign stays numeric.
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!field.isEmpty() && formulaStarts.contains(field.front()))
        field.prepend(QLatin1Char('\''));
    const bool quote = alwaysQuote || field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) ||
                       field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r'));
    if (!quote)
        return field;
    // Inner quotes are doubled: a"b becomes "a""b".
    field.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}

QString isoDate(std::chrono::system_clock::time_point time)
{
    // Truncated to whole seconds and written in UTC.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

} // namespace

QString csvText(const std::vector<NetTx>& transactions, std::string_view own)
{
    // The header's column order must match the field order built for each row below.
    QStringList out{QStringLiteral("date,type,amount,fee,from,to,memo,hash")};
    for (const auto& t : transactions) {
        // Only outgoing amounts get a sign; the fee is written unsigned.
        const QString sign = t.from == own ? QStringLiteral("-") : QString();
        // The memo is always quoted, even when empty, while the amount and fee are written without
        // escaping.
        out << QStringList{isoDate(t.time),
                           csvField(t.type),
                           sign + qs(t.amount.text()),
                           qs(t.fee.text()),
                           csvField(t.from),
                           csvField(t.to),
                           csvField(t.memo.value_or(""), true),
                           csvField(t.hash)}
                   .join(QLatin1Char(','));
    }
    // Rows are joined with "\n", so the file has no trailing newline.
    return out.join(QLatin1Char('\n'));
}

QString exportFileName(const TarvelNetwork& network)
{
    // One suggested file name per chain, such as tarvel-activity-<chain>.csv.
    return QStringLiteral("tarvel-activity-") + qs(network.chain) + QStringLiteral(".csv");
}

ExportResult exportCSV(const WalletModel& model, const FileChooser& choose)
{
    const auto addresses = model.addresses();
    const auto& account = model.account();
    if (!addresses || !account)
        return {};
    // Built before asking: an account published while the dialog is open does not reach the file.
    const QByteArray text = csvText(account->transactions, addresses->evm).toUtf8();
    // A chooser returning nothing or an empty path means the user cancelled, which reports no
    // outcome.
    const auto path = choose(exportFileName(model.network()));
    if (!path || path->empty())
        return {};
    try {
        // Through a temporary file renamed over the target: an existing file is replaced whole or
        // kept as it was, and a link at the target is replaced, not followed.
        PrivateFile::write(*path, asBytes(std::string_view(text.constData(), static_cast<std::size_t>(text.size()))));
    } catch (const std::filesystem::filesystem_error& error) {
        // Only filesystem errors are caught, and the user sees the message of their error code.
        return {ExportOutcome::failed, QString::fromStdString(error.code().message())};
    }
    return {ExportOutcome::written, {}};
}

std::optional<QString> readFailure(const std::optional<QString>& problem)
{
    if (!problem)
        return std::nullopt;
    return QStringLiteral("Couldn't read the activity: ") + *problem;
}

std::optional<QString> exportToast(const ExportResult& result)
{
    switch (result.outcome) {
    case ExportOutcome::nothing: return std::nullopt;
    case ExportOutcome::written: return QStringLiteral("Activity exported");
    case ExportOutcome::failed: return QStringLiteral("Export failed: ") + result.problem;
    }
    // Reached only for a value outside the three listed outcomes.
    return std::nullopt;
}

} // namespace tarvel::Activity
