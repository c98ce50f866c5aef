/*
 * Tests for the activity rules, run with fixed times and a fixed Berlin clock so the results do
 * not depend on when or where they run. One group checks how history items are split into local
 * days and titled. Others check the short time format across every locale Qt knows, and how each
 * transaction is titled, attributed and classed by Activity::line. Further groups check filtering
 * and search through Activity::lines, the amounts and details Activity::row shows, and the CSV
 * export with its default file name.
 */
#include "TARVEL/Screens/Activity/ActivityRules.hpp"
#include "TARVEL/Screens/Activity/HistoryRules.hpp"

#include "TARVEL/Screens/Activity/ActivityTestSupport.hpp"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

namespace tarvel {
namespace {

using namespace testing;
using Activity::Kind;

// The default bridge address: in the cases below, deposits come from it and withdrawals go to it,
// and both are classed as Kind::bridge.
const std::string bridge = std::string(TarvelNetwork::defaultBridge);
const std::int64_t jan5 = 1767571200; // 2026-01-05T00:00:00Z, a Monday

// Noon on 2026-01-05 in Berlin, where the day starts an hour before UTC's.
DayClock berlinClock()
{
    const QTimeZone zone("Europe/Berlin");
    // The locale is pinned so day titles such as "Tuesday, Jan 6" and times such as "3:45 PM" come
    // out the same on any machine.
    return {QDateTime::fromSecsSinceEpoch(jan5 + 3600 * 11, zone), zone, QLocale(QLocale::English, QLocale::UnitedStates)};
}

// groupByDay takes any item type plus a function that maps an item to its instant, and this pair
// is the smallest such item.
struct Dated {
    std::string name;
    std::int64_t time;
};

// Reduces each section to its title and item names, so a whole grouping can be compared with one
// EXPECT_EQ.
std::vector<std::pair<QString, std::vector<std::string>>> grouped(const std::vector<Dated>& items)
{
    std::vector<std::pair<QString, std::vector<std::string>>> out;
    for (const auto& section : groupByDay<Dated>(items, [](const Dated& d) { return at(d.time); }, berlinClock())) {
        std::vector<std::string> names;
        for (const auto& item : section.items)
            names.push_back(item.name);
        out.emplace_back(section.title, names);
    }
    return out;
}

TEST(HistoryRules, groupsByLocalDayNewestFirstWithUniqueTitles)
{
    // Empty input gives no sections at all, not an empty "Today".
    EXPECT_TRUE(grouped({}).empty());

    // Traced in Berlin (UTC+1): jan5 - 600 is 23:50 UTC on Jan 4, which is 00:50 on Jan 5, so it
    // lands in Today. jan5 + 86400 + 3600 is 02:00 on Jan 6, a future day that gets a weekday
    // title. jan5 - 3 days is 01:00 on Friday Jan 2. jan5 - 365 days falls in 2025, so its title
    // carries the year.
    const std::vector<Dated> items{
        {"early today", jan5 + 60},
        {"before midnight UTC", jan5 - 600}, // already 00:50 on Jan 5 in Berlin
        {"yesterday", jan5 - 3600 * 5},
        {"same instant A", jan5 + 7200},
        {"same instant B", jan5 + 7200},
        {"this year", jan5 - 86400 * 3},
        {"a year ago", jan5 - 86400 * 365},
        {"tomorrow", jan5 + 86400 + 3600},
    };
    // The expected order has days newest first and items newest first within a day, while the two
    // items at the same instant keep their input order.
    const std::vector<std::pair<QString, std::vector<std::string>>> expected{
        {"Tuesday, Jan 6", {"tomorrow"}},
        {"Today", {"same instant A", "same instant B", "early today", "before midnight UTC"}},
        {"Yesterday", {"yesterday"}},
        {"Friday, Jan 2", {"this year"}},
        {"Sunday, Jan 5, 2025", {"a year ago"}},
    };
    EXPECT_EQ(grouped(items), expected);
}

TEST(HistoryRules, shortTimeHasNoSecondsInAnyLocale)
{
    // The seconds (27) differ from the hour and minute digits, so any trace of seconds in the
    // output can be detected.
    const QTime at(14, 3, 27);
    const struct {
        QLocale locale;
        const char* shown;
    } cases[] = {
        {QLocale::c(), "14:03"}, // its short form is "HH:mm:ss"
        {QLocale(QLocale::German, QLocale::Germany), "14:03"},
        {QLocale(QLocale::Finnish, QLocale::Finland), "14.03"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "14:03"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shortTime(at, c.locale), QString::fromUtf8(c.shown)) << c.locale.name().toStdString();

    // A twelve-hour clock keeps its day-half after the minutes.
    const QString american = shortTime(at, QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_TRUE(american.startsWith(QStringLiteral("2:03")) && american.endsWith(QStringLiteral("PM")))
        << american.toStdString();
    // Every locale Qt knows: no seconds, and the minutes still there.
    for (const QLocale& locale : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        const QString shown = shortTime(at, locale);
        // Digits are written through the locale itself, so locales with their own numerals are
        // checked in those numerals.
        EXPECT_FALSE(shown.contains(locale.toString(27))) << locale.name().toStdString() << " " << shown.toStdString();
        EXPECT_TRUE(shown.contains(locale.toString(3)) || shown.contains(locale.toString(0) + locale.toString(3)))
            << locale.name().toStdString() << " " << shown.toStdString();
    }
}

// The name lookup given to Activity::line knows only one address. Any other address falls back to
// a shortened form (0x1111…1111), or stays as written when it is short (0xabc).
std::optional<std::string> contactNames(std::string_view address)
{
    if (address == "0x2222222222222222222222222222222222222222")
        return "Alice";
    return std::nullopt;
}

TEST(ActivityLine, titlesWhoAndKindByTransaction)
{
    const std::string alice = "0x2222222222222222222222222222222222222222";
    // Builds a bridge_in from the bridge with an optional source chain. A known chain is
    // capitalised, and an unknown or missing one reads "another chain".
    auto inDeposit = [](std::optional<std::string> source) {
        auto t = tx("h", "bridge_in", bridge, ownAddress, "1", jan5);
        t.sourceChain = std::move(source);
        return t;
    };
    struct Case {
        NetTx t;
        const char* title;
        const char* who;
        Kind kind;
    };
    // A withdrawal to the bridge reads its chain from an "out:<chain>:<address>" memo: tron
    // becomes Tron, xyz stays as written, and no memo leaves the chain empty. The type match is
    // case-sensitive, so "Charge" falls back to a plain "Sent".
    const Case cases[] = {
        {tx("h", "charge", ownAddress, alice, "1", jan5), "Paid · charged by an app", "To Alice", Kind::sent},
        {tx("h", "payout", ownAddress, otherAddress, "1", jan5), "Paid out", "To 0x1111…1111", Kind::sent},
        {tx("h", "payout", alice, ownAddress, "1", jan5), "Received · from an app", "From Alice", Kind::received},
        {tx("h", "mandate", ownAddress, alice, "0", jan5), "App connected", "To Alice", Kind::sent},
        {tx("h", "mandate", alice, ownAddress, "0", jan5), "Mandate received", "From Alice", Kind::received},
        {tx("h", "revoke", ownAddress, alice, "0", jan5), "App disconnected", "To Alice", Kind::sent},
        {tx("h", "revoke", alice, ownAddress, "0", jan5), "Mandate revoked", "From Alice", Kind::received},
        {tx("h", "mint", "0xabc", ownAddress, "1", jan5), "Received · minted", "From 0xabc", Kind::received},
        {inDeposit("ethereum"), "Deposit · from Ethereum", "Minted on Tarvel", Kind::bridge},
        {inDeposit("xyz"), "Deposit · from another chain", "Minted on Tarvel", Kind::bridge},
        {inDeposit(std::nullopt), "Deposit · from another chain", "Minted on Tarvel", Kind::bridge},
        {tx("h", "transfer", ownAddress, bridge, "1", jan5, "out:tron:T9yD"), "Withdrawal · to Tron", "Released by the vault", Kind::bridge},
        {tx("h", "transfer", ownAddress, bridge, "1", jan5, "out:xyz:1"), "Withdrawal · to xyz", "Released by the vault", Kind::bridge},
        {tx("h", "transfer", ownAddress, bridge, "1", jan5), "Withdrawal · to ", "Released by the vault", Kind::bridge},
        {tx("h", "transfer", ownAddress, alice, "1", jan5, "gift"), "Gift link created", "To Alice", Kind::sent},
        {tx("h", "transfer", alice, ownAddress, "1", jan5, "gift"), "Received", "From Alice", Kind::received},
        {tx("h", "Charge", ownAddress, alice, "1", jan5), "Sent", "To Alice", Kind::sent},
    };
    for (const auto& c : cases) {
        const auto line = Activity::line(c.t, ownAddress, bridge, contactNames);
        EXPECT_EQ(line.title, QString::fromUtf8(c.title)) << c.t.type;
        EXPECT_EQ(line.who, QString::fromUtf8(c.who)) << c.t.type;
        EXPECT_EQ(line.kind, c.kind) << c.t.type << " " << c.title;
    }
}

std::vector<std::string> hashes(Kind kind, const QString& q)
{
    // Holds one transaction per kind: received, sent to Alice, a deposit and a withdrawal, all at
    // the same instant.
    std::vector<NetTx> txs{tx("0xABCdef", "transfer", otherAddress, ownAddress, "12.50", jan5),
                           tx("0x2", "transfer", ownAddress, "0x2222222222222222222222222222222222222222", "3", jan5),
                           tx("0x3", "bridge_in", bridge, ownAddress, "7", jan5),
                           tx("0x4", "transfer", ownAddress, bridge, "1", jan5, "out:base:0x9")};
    std::vector<std::string> out;
    for (const auto& line : Activity::lines(txs, ownAddress, bridge, contactNames, kind, q))
        out.push_back(line.t.hash);
    return out;
}

TEST(ActivityLines, filterAndSearch)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(hashes(Kind::all, ""), (V{"0xABCdef", "0x2", "0x3", "0x4"}));
    EXPECT_EQ(hashes(Kind::received, ""), (V{"0xABCdef"}));
    EXPECT_EQ(hashes(Kind::sent, ""), (V{"0x2"}));
    EXPECT_EQ(hashes(Kind::bridge, ""), (V{"0x3", "0x4"}));
    // A query of only spaces filters nothing out.
    EXPECT_EQ(hashes(Kind::all, " "), (V{"0xABCdef", "0x2", "0x3", "0x4"}));
    EXPECT_EQ(hashes(Kind::all, "ABC"), (V{"0xABCdef"}));
    // The query is matched against the amount without trailing zeros (12.5), so "12.50" finds
    // nothing.
    EXPECT_EQ(hashes(Kind::all, "12.5"), (V{"0xABCdef"}));
    EXPECT_EQ(hashes(Kind::all, "12.50"), V{});
    // "ali" finds the contact name Alice, so names match regardless of case.
    EXPECT_EQ(hashes(Kind::all, "ali"), (V{"0x2"}));
    EXPECT_EQ(hashes(Kind::all, "withdrawal"), (V{"0x4"}));
    // The kind filter and the query both apply, so the withdrawal, which is Kind::bridge, drops
    // out under Kind::sent.
    EXPECT_EQ(hashes(Kind::sent, "withdrawal"), V{});
}

TEST(ActivityRow, amountsDetailsAndFailure)
{
    auto rowOf = [](NetTx t) {
        return Activity::row(Activity::line(t, ownAddress, bridge, contactNames), berlinClock());
    };
    struct Case {
        NetTx t;
        const char* amount;
        const char* detail;
        bool incoming;
    };
    // 0.019 shows as +0.01, cut off rather than rounded. Outgoing amounts use U+2212 as the minus
    // sign, and thousands get a comma. The memo follows the counterparty after " · ", except for
    // withdrawals, whose memo holds routing. Mandates and revokes show "Permission" instead of an
    // amount.
    const Case cases[] = {
        {tx("h", "transfer", otherAddress, ownAddress, "12.5", jan5), "+12.50 USD₮", "From 0x1111…1111", true},
        {tx("h", "transfer", otherAddress, ownAddress, "0.019", jan5), "+0.01 USD₮", "From 0x1111…1111", true},
        {tx("h", "transfer", otherAddress, ownAddress, "1234.5", jan5, "gift"), "+1,234.50 USD₮", "From 0x1111…1111 · gift", true},
        {tx("h", "transfer", ownAddress, otherAddress, "3", jan5, "rent"), "\u22123.00 USD₮", "To 0x1111…1111 · rent", false},
        {tx("h", "transfer", ownAddress, bridge, "3", jan5, "out:tron:T9"), "\u22123.00 USD₮", "Released by the vault", false},
        {tx("h", "mandate", otherAddress, ownAddress, "5", jan5), "Permission", "From 0x1111…1111", true},
        {tx("h", "revoke", ownAddress, otherAddress, "5", jan5), "Permission", "To 0x1111…1111", false},
    };
    for (const auto& c : cases) {
        const auto row = rowOf(c.t);
        EXPECT_EQ(row.amount, QString::fromUtf8(c.amount));
        EXPECT_EQ(row.detail, QString::fromUtf8(c.detail));
        EXPECT_EQ(row.incoming, c.incoming);
        EXPECT_FALSE(row.failed);
    }
    // jan5 + 14:45 UTC is 15:45 in Berlin, which the US locale writes as "3:45 PM".
    auto failed = tx("h", "transfer", otherAddress, ownAddress, "1", jan5 + 3600 * 14 + 45 * 60);
    failed.status = "failed";
    const auto row = rowOf(failed);
    EXPECT_TRUE(row.failed);
    ASSERT_TRUE(row.sub);
    EXPECT_TRUE(row.sub->startsWith("3:45") && row.sub->endsWith("PM")) << row.sub->toStdString();
}

TEST(ActivityCSV, linesOfTheExport)
{
    // An empty export is the header alone, with no trailing newline.
    EXPECT_EQ(Activity::csvText({}, ownAddress), "date,type,amount,fee,from,to,memo,hash");

    // jan5 + 14 h + 207 s is 14:03:27, and the date is written in UTC whatever the clock. "12.50"
    // is written as 12.5, the fee column holds 0.01 and an empty memo becomes "".
    auto received = tx("0xa1", "transfer", otherAddress, ownAddress, "12.50", jan5 + 14 * 3600 + 207);
    EXPECT_EQ(Activity::csvText({received}, ownAddress),
              "date,type,amount,fee,from,to,memo,hash\n"
              "2026-01-05T14:03:27Z,transfer,12.5,0.01," + QString::fromStdString(otherAddress) + "," +
                  QString::fromStdString(ownAddress) + ",\"\",0xa1");

    struct Case {
        NetTx t;
        const char* line;
    };
    const std::string o = ownAddress;
    // An amount is negative when the own address is the sender. The memo is always quoted with
    // inner quotes doubled, and other fields are quoted only when they hold a comma or a quote.
    // Fields that start with =, +, -, @, a tab or a CR get a leading apostrophe, but the amount
    // column (-100) is left as it is.
    const Case cases[] = {
        {tx("0x1", "transfer", o, "0xb", "100", jan5, "say \"hi\""), "2026-01-05T00:00:00Z,transfer,-100,0.01,0x00000000000000000000000000000000000000aa,0xb,\"say \"\"hi\"\"\",0x1"},
        {tx("0x2", "bridge_in", "0xb", o, "0.000001", jan5, "a,b\nc"), "2026-01-05T00:00:00Z,bridge_in,0.000001,0.01,0xb,0x00000000000000000000000000000000000000aa,\"a,b\nc\",0x2"},
        {tx("0x3", "mandate", o, "0xb", "5", jan5), "2026-01-05T00:00:00Z,mandate,-5,0.01,0x00000000000000000000000000000000000000aa,0xb,\"\",0x3"},
        // Text from outside that a spreadsheet would run as a formula is defused and quoted as needed.
        {tx("=1+1", "@SUM(A1)", "+cmd", "-2", "1", jan5, "=HYPERLINK(\"x\")"),
         "2026-01-05T00:00:00Z,'@SUM(A1),1,0.01,'+cmd,'-2,\"'=HYPERLINK(\"\"x\"\")\",'=1+1"},
        {tx("a,b", "\ttab", "0xb", "0xc", "1", jan5, "\rx"), "2026-01-05T00:00:00Z,'\ttab,1,0.01,0xb,0xc,\"'\rx\",\"a,b\""},
    };
    for (const auto& c : cases) {
        const auto text = Activity::csvText({c.t}, ownAddress);
        // section('\n', 1) keeps everything after the header, so a memo's embedded newline stays
        // in the compared text.
        EXPECT_EQ(text.section('\n', 1), QString::fromUtf8(c.line)) << c.t.hash;
    }
}

TEST(ActivityCSV, defaultFileNameNamesTheNetwork)
{
    // The network id (tarvel-1, tarvel-testnet-1) goes into the name, so exports from the two
    // networks get different default names.
    EXPECT_EQ(Activity::exportFileName(TarvelNetwork::builtIn(TarvelNetwork::ID::mainnet)), "tarvel-activity-tarvel-1.csv");
    EXPECT_EQ(Activity::exportFileName(TarvelNetwork::builtIn(TarvelNetwork::ID::testnet)),
              "tarvel-activity-tarvel-testnet-1.csv");
}

} // namespace
} // namespace tarvel
