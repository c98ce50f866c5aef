#pragma once

// The rules of the own chain's activity list and its CSV export, free of widgets: how a
// transaction becomes a titled line, which lines a filter and a search keep, what a row shows,
// and the export's text and file.

#include "TARVEL/Chain/Tarvel/TarvelNetwork.hpp"
#include "TARVEL/Screens/Activity/HistoryRules.hpp"

#include <QString>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

class WalletModel;

namespace Activity {

enum class Kind { all, received, sent, bridge };

// The filter pills, in order.
const std::vector<std::pair<Kind, QString>>& kindPills();

// Display names of the chain keys the bridge's records use.
const std::map<std::string, QString, std::less<>>& chainDisplayNames();

struct Line {
    NetTx t;
    bool out = false;
    Kind kind = Kind::received;
    QString title;
    QString who;
};

// A saved contact's name for an address, if any.
using ContactNames = std::function<std::optional<std::string>(std::string_view address)>;

Line line(const NetTx& t, std::string_view own, std::string_view bridge, const ContactNames& names);

// Every transaction as a line, then only those of `kind` whose search text holds `q` (ignoring case).
std::vector<Line> lines(const std::vector<NetTx>& transactions, std::string_view own, std::string_view bridge,
                        const ContactNames& names, Kind kind, const QString& q);
// The model's account as lines; none without an account or addresses.
std::vector<Line> lines(const WalletModel& model, Kind kind, const QString& q);

TxRowTexts row(const Line& line, const DayClock& clock = DayClock::current());

// What the list shows in place of lines while the model has no account: the spinner while it is
// being read, or, once the read failed, "Couldn't read the activity: " and the failure's sentence.
std::optional<QString> readFailure(const std::optional<QString>& problem);

// The export: a header line, then one line per transaction, joined by line feeds.
QString csvText(const std::vector<NetTx>& transactions, std::string_view own);
QString exportFileName(const TarvelNetwork& network);

// Asks where to save, given the suggested name; no value when the user cancels.
using FileChooser = std::function<std::optional<std::filesystem::path>(const QString& suggestedName)>;

enum class ExportOutcome { nothing, written, failed };
struct ExportResult {
    ExportOutcome outcome = ExportOutcome::nothing;
    // The reason of a failed write.
    QString problem;
};

// Builds the text first, then asks for the file, and writes it whole or not at all.
ExportResult exportCSV(const WalletModel& model, const FileChooser& choose);
// The toast an export ends with; none when nothing happened.
std::optional<QString> exportToast(const ExportResult& result);

} // namespace Activity
} // namespace tarvel
