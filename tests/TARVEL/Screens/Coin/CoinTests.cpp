/*
 * Tests the coin page's pure rules case by case: titles, balance and dollar text, action lists,
 * explorer links, filtering, searching, row texts and which history content shows. It then tests
 * TokenPage itself. Each page gets a GatedReader as its history reader. The reader runs off the
 * test thread, records its call and blocks until the test answers or fails it, so the test can
 * inspect the loading state, deliver lines, or close the page mid-read. The fixture's destructor
 * releases any blocked read and waits for the workers, so no read outlives the reader.
 */
#include "TARVEL/Screens/Coin/CoinRules.hpp"
#include "TARVEL/Screens/Coin/TokenPage.hpp"

#include "TARVEL/Chain/Catalogue/AmountText.hpp"
#include "TARVEL/Kit/Texts.hpp"
#include "TARVEL/Kit/support/KitTestSupport.hpp"
#include "TARVEL/Panel/support/PaintedText.hpp"
#include "TARVEL/Screens/Activity/ActivityTestSupport.hpp"
#include "TARVEL/Screens/Activity/HistoryParts.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QThreadPool>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace tarvel {
namespace {

using namespace testing;
using Kind = Coin::Kind;

const std::int64_t jan5 = 1767571200; // 2026-01-05T00:00:00Z

// value() throws on text that does not parse, so a mistyped case fails loudly instead of reading
// as empty.
Decimal dec(const char* text) { return Decimal::parse(text).value(); }

// Returns a reference into the catalogue and throws out_of_range carrying the id, so a mistyped
// case id names itself in the failure.
const Asset& asset(const std::string& id)
{
    for (const Asset& a : Asset::catalogue())
        if (a.id == id)
            return a;
    throw std::out_of_range(id);
}

// Locales differ in the blank before AM and PM.
QString withoutBlanks(QString text) { return text.remove(u'\u202F').remove(u' '); }

// The clock is fixed at jan5 plus 12·3600 (noon) in UTC with US English, so rows dated that day
// show only a time such as 9:00 AM, whatever the machine's zone or locale.
DayClock utcClock()
{
    const QTimeZone zone = QTimeZone::utc();
    return {QDateTime::fromSecsSinceEpoch(jan5 + 3600 * 12, zone), zone, QLocale(QLocale::English, QLocale::UnitedStates)};
}

// The same addresses ActivityModel's status holds, so page tests can expect book.solana in the
// reader's recorded calls.
const WalletAddressBook book{ownAddress, "TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE",
                             "So11111111111111111111111111111111111111112",
                             "bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu"};

// Defaults to jan5 at 09:00. id equals hash, and the url is built from the hash.
TokenTx line(std::string hash, const char* amount, std::optional<std::string> counterparty,
             std::int64_t at = jan5 + 3600 * 9, std::optional<std::string> note = std::nullopt)
{
    TokenTx t;
    t.id = hash;
    t.hash = std::move(hash);
    t.amount = dec(amount);
    t.counterparty = std::move(counterparty);
    t.date = testing::at(at);
    t.note = std::move(note);
    t.url = "https://solscan.io/tx/" + t.hash;
    return t;
}

// ---- Rules

TEST(CoinRules, HeaderTexts)
{
    struct Case {
        const char* id;
        std::optional<const char*> balance;
        std::optional<const char*> price;
        const char* title;
        const char* shown;
        std::optional<QString> dollars;
    } const cases[] = {
        {"tarvel:usdt", "12.5", "1", "USD\u20AE on Tarvel", "12.50 USD\u20AE", std::nullopt},
        {"sol:usdc", "5", "1", "USDC on Solana", "5.00 USDC", QStringLiteral("$5.00")},
        {"eth:eth", "0.1234567", "3000", "ETH on Ethereum", "0.123456 ETH", QStringLiteral("$370.37")},
        {"btc:btc", "0.123456789", "100000", "BTC on Bitcoin", "0.12345678 BTC", QStringLiteral("$12,345.68")},
        {"tron:trx", "12.345", std::nullopt, "TRX on Tron", "12.34 TRX", std::nullopt},
        {"bsc:usdt", std::nullopt, "1", "USDT on BNB Chain", "\u2014", std::nullopt},
        {"arb:usdt", "1", "1", "USD\u20AE0 on Arbitrum", "1.00 USD\u20AE0", QStringLiteral("$1.00")},
    };
    // Worked cases: 0.1234567 ETH shows as 0.123456, cut and not rounded, while 0.1234567·3000 =
    // 370.3701 gives $370.37. 0.123456789·100000 = 12345.6789 rounds to $12,345.68. The own coin
    // gets no dollar line even at price 1, Tron has no price, and a missing balance shows an em
    // dash.
    for (const Case& c : cases) {
        const Asset& a = asset(c.id);
        const std::optional<Decimal> balance = c.balance ? std::optional(dec(*c.balance)) : std::nullopt;
        const std::optional<Decimal> price = c.price ? std::optional(dec(*c.price)) : std::nullopt;
        EXPECT_EQ(Coin::title(a), QString::fromUtf8(c.title)) << c.id;
        EXPECT_EQ(Coin::balanceText(a, balance), QString::fromUtf8(c.shown)) << c.id;
        EXPECT_EQ(Coin::dollarText(a, balance, price), c.dollars) << c.id;
    }
}

TEST(CoinRules, ActionTable)
{
    struct Case {
        const char* id;
        bool addresses;
        QStringList titles;
        std::optional<std::string> explorer;
    } const cases[] = {
        {"tarvel:usdt", true, {"Send", "Receive", "Swap / Move"}, std::nullopt},
        {"sol:usdc", true, {"Send", "Receive", "Swap / Move", "Explorer"},
         "https://solscan.io/account/So11111111111111111111111111111111111111112"},
        {"base:eth", true, {"Send", "Receive", "Swap", "Explorer"}, "https://basescan.org/address/" + ownAddress},
        {"eth:usdt", true, {"Send", "Receive", "Swap / Move", "Explorer"}, "https://etherscan.io/address/" + ownAddress},
        {"tron:trx", true, {"Send", "Receive", "Swap", "Explorer"},
         "https://tronscan.org/#/address/TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE"},
        {"bsc:usdt", true, {"Send", "Receive", "Swap / Move", "Explorer"}, "https://bscscan.com/address/" + ownAddress},
        // Without addresses there is no page to link to.
        {"btc:btc", false, {"Send", "Receive", "Swap"}, std::nullopt},
    };
    for (const Case& c : cases) {
        // btc:btc runs without addresses, which removes the Explorer entry and its link.
        const auto addresses = c.addresses ? std::optional(book) : std::nullopt;
        QStringList titles;
        for (const auto& entry : Coin::actions(asset(c.id), addresses))
            titles << entry.title;
        EXPECT_EQ(titles, c.titles) << c.id;
        EXPECT_EQ(Coin::explorerLink(asset(c.id), addresses), c.explorer) << c.id;
    }
    // For sol:sol: index 0 is send, index 2 is the swap entry with its symbol, and index 3 is
    // explorer.
    const auto entries = Coin::actions(asset("sol:sol"), book);
    EXPECT_EQ(entries[0], (Coin::ActionEntry{Coin::Action::send, "Send", "arrow.up"}));
    EXPECT_EQ(entries[2].symbol, "arrow.triangle.2.circlepath");
    EXPECT_EQ(entries[3], (Coin::ActionEntry{Coin::Action::explorer, "Explorer", "safari"}));
}

TEST(CoinRules, FilterAndSearchOfAnotherChainsLines)
{
    const TokenTx in = line("5xAbC", "25", "Sender1111");
    const TokenTx out = line("0xdef", "-3", "RECIPIENT");
    // A zero amount with no counterparty: it passes only the all filter, neither received nor
    // sent, even though its row reads as Sent.
    const TokenTx zero = line("0x0", "0", std::nullopt);
    struct Case {
        const TokenTx& t;
        Kind kind;
        QString q;
        bool kept;
    } const cases[] = {
        {in, Kind::all, {}, true},         {in, Kind::received, {}, true},    {in, Kind::sent, {}, false},
        {out, Kind::sent, {}, true},       {out, Kind::received, {}, false},  {zero, Kind::all, {}, true},
        {zero, Kind::received, {}, false}, {zero, Kind::sent, {}, false},
        // Hash or counterparty, ignoring case; never the title.
        {in, Kind::all, "5XABC", true},    {out, Kind::all, "recipient", true}, {in, Kind::all, "Received", false},
        // The searched text always holds the blank between hash and counterparty.
        {zero, Kind::all, " ", true},      {in, Kind::all, "abc sender", true},
    };
    // The blank case shows the searched text is hash, a blank, then counterparty, so " " matches a
    // line with no counterparty and "abc sender" matches across the two parts.
    for (const Case& c : cases)
        EXPECT_EQ(Coin::matches(c.t, c.kind, c.q), c.kept) << c.t.hash << " " << static_cast<int>(c.kind) << " '"
                                                            << c.q.toStdString() << "'";
}

TEST(CoinRules, RowsOfAnotherChain)
{
    const std::string friendAddress = "0x2222222222222222222222222222222222222222";
    // Only friendAddress resolves to a name; every other address falls back to its shortened form.
    const Coin::ContactNames names = [&](std::string_view address) -> std::optional<std::string> {
        if (address == friendAddress)
            return "Ada";
        return std::nullopt;
    };
    struct Case {
        TokenTx t;
        const char* asset;
        TxRowTexts shown;
    } const cases[] = {
        {line("h1", "25", friendAddress, jan5 + 3600 * 9 + 60), "sol:usdc",
         {true, "Received", "From Ada", "+25.00 USDC", QStringLiteral("9:01\u202FAM"), false}},
        {line("h2", "-0.1234567", "0x3333333333333333333333333333333333333333"), "eth:eth",
         {false, "Sent", "To 0x3333\u20263333", "\u22120.123456 ETH", QStringLiteral("9:00\u202FAM"), false}},
        // Zero reads as sent; no counterparty shows the short hash.
        {line("5j7sNCqLqW8E1X8UvJfGS2J6y8yM1k1pS", "0", std::nullopt), "sol:sol",
         {false, "Sent", "5j7sNC\u2026k1pS", "\u22120 SOL", QStringLiteral("9:00\u202FAM"), false}},
        {line("h4", "-0.0001", std::nullopt, jan5, "Contract call"), "base:eth",
         {false, "Contract call", "h4", "\u22120.0001 ETH", QStringLiteral("12:00\u202FAM"), false}},
    };
    // sub is compared with blanks removed because locales differ in the space before AM and PM.
    // Shortening keeps the first 6 and last 4 characters around an ellipsis, e.g. 0x3333…3333, and
    // negative amounts use the minus sign U+2212.
    for (const Case& c : cases) {
        const TxRowTexts shown = Coin::row(c.t, asset(c.asset), names, utcClock());
        EXPECT_EQ(shown.incoming, c.shown.incoming) << c.t.hash;
        EXPECT_EQ(shown.title, c.shown.title) << c.t.hash;
        EXPECT_EQ(shown.detail, c.shown.detail) << c.t.hash;
        EXPECT_EQ(shown.amount, c.shown.amount) << c.t.hash;
        EXPECT_EQ(withoutBlanks(shown.sub.value_or("")), withoutBlanks(*c.shown.sub)) << c.t.hash;
        EXPECT_FALSE(shown.failed) << c.t.hash;
    }
    // The failed flag passes from the line to the row unchanged.
    TokenTx failed = line("h5", "-1", std::nullopt);
    failed.failed = true;
    EXPECT_TRUE(Coin::row(failed, asset("tron:usdt"), names, utcClock()).failed);
}

TEST(CoinRules, OwnChainLinesAndRows)
{
    // Passing the default bridge makes 0xd3 and 0xc4 classify as bridge movements.
    const std::string bridge = std::string(TarvelNetwork::defaultBridge);
    const auto txs = sampleTransactions(bridge);
    const auto hashes = [&](Kind kind, const QString& q) {
        std::vector<std::string> out;
        for (const auto& l : Coin::ownLines(txs, ownAddress, bridge, nullptr, kind, q))
            out.push_back(l.t.hash);
        return out;
    };
    using H = std::vector<std::string>;
    // Lines keep the input order. Received includes the deposit from the bridge, and sent includes
    // the failed charge.
    EXPECT_EQ(hashes(Kind::all, {}), (H{"0xa1", "0xb2", "0xd3", "0xc4", "0xfa11"}));
    EXPECT_EQ(hashes(Kind::received, {}), (H{"0xa1", "0xd3"}));
    EXPECT_EQ(hashes(Kind::sent, {}), (H{"0xb2", "0xc4", "0xfa11"}));
    // Title, who, hash, from, to and memo, ignoring case.
    EXPECT_EQ(hashes(Kind::all, "LUNCH"), H{"0xa1"});
    // The words deposit and withdrawal appear in no field of the data, so these queries match on
    // the titles ownLines derives.
    EXPECT_EQ(hashes(Kind::all, "deposit"), H{"0xd3"});
    EXPECT_EQ(hashes(Kind::all, "0xFA11"), H{"0xfa11"});
    EXPECT_EQ(hashes(Kind::sent, "withdrawal"), H{"0xc4"});
    // rent is in the memo of 0xb2, a send, so the received filter drops it before the search
    // applies.
    EXPECT_EQ(hashes(Kind::received, "rent"), H{});

    // lines[1] is 0xb2, and 1234.5 shows with grouping as −1,234.50 USD₮.
    const auto lines = Coin::ownLines(txs, ownAddress, bridge, nullptr, Kind::all, {});
    const TxRowTexts sent = Coin::ownRow(lines[1], utcClock());
    EXPECT_FALSE(sent.incoming);
    EXPECT_EQ(sent.title, "Sent");
    EXPECT_EQ(sent.detail, "To 0x1111\u20261111"); // no memo after the who
    EXPECT_EQ(sent.amount, "\u22121,234.50 USD\u20AE");
    EXPECT_EQ(Coin::ownRow(lines[0], utcClock()).amount, "+12.50 USD\u20AE");
    EXPECT_TRUE(Coin::ownRow(lines[4], utcClock()).failed);
}

TEST(CoinRules, WhatTheHistoryAreaShows)
{
    using C = Coin::Content;
    const std::vector<TokenTx> some{line("a", "1", std::nullopt), line("b", "-1", std::nullopt)};
    struct Case {
        const char* id;
        Coin::HistoryState state;
        Kind kind;
        QString q;
        C shown;
    } const cases[] = {
        {"tarvel:usdt", {}, Kind::all, {}, C::ownChainList},
        {"bsc:usdt", {}, Kind::all, {}, C::bscNote},
        {"bsc:bnb", {some, "x"}, Kind::sent, "zzz", C::bscNote},
        {"sol:usdc", {}, Kind::all, {}, C::loading},
        {"sol:usdc", {std::nullopt, "Couldn't read"}, Kind::all, {}, C::error},
        {"eth:eth", {some, std::nullopt}, Kind::all, {}, C::sections},
        {"eth:eth", {some, std::nullopt}, Kind::received, "b", C::empty},
        {"btc:btc", {std::vector<TokenTx>{}, std::nullopt}, Kind::all, {}, C::empty},
    };
    // A few cases worth noting. The own coin is always ownChainList and bsc always bscNote,
    // whatever the state. An empty state reads as loading, and an error wins when no lines are
    // present. On eth, "b" is a sent line, so received with "b" gives empty. An empty vector is
    // empty and not loading.
    for (const Case& c : cases)
        EXPECT_EQ(Coin::content(asset(c.id), c.state, c.kind, c.q), c.shown) << c.id;

    EXPECT_EQ(Coin::emptyText(asset("sol:usdc"), false), "No USDC moves on Solana yet.");
    EXPECT_EQ(Coin::emptyText(asset("sol:usdc"), true), "Nothing matches.");
    EXPECT_EQ(Coin::readFailure("The server did not answer."), "Couldn't read the history: The server did not answer.");
    EXPECT_EQ(Coin::noHistoryNote(ChainID::bsc), "BNB Chain has no public history service without an account key, so "
                                                 "its history opens on BscScan.");

    // History is read only for coins off the own chain and off BNB Chain, and only when an address
    // book is present.
    EXPECT_FALSE(Coin::readsHistory(asset("tarvel:usdt"), book));
    EXPECT_FALSE(Coin::readsHistory(asset("bsc:usdc"), book));
    EXPECT_FALSE(Coin::readsHistory(asset("sol:usdc"), std::nullopt));
    EXPECT_TRUE(Coin::readsHistory(asset("arb:usdt"), book));
}

// ---- The page

class CoinModel : public ActivityModel {
public:
    using ActivityModel::ActivityModel;
    using WalletModel::setBalances;
    using WalletModel::setPrices;
    using WalletModel::setStack;
};

// A reader the test opens by hand: it records its calls and waits until told what to answer.
class GatedReader {
public:
    Coin::HistoryReader reader()
    {
        // Records the asset id and the Solana address, wakes waitForCall, then blocks until
        // opened. Once opened it stays open, so any later call returns the same answer at once.
        return [this](const Asset& asset, const WalletAddressBook& addresses) {
            std::unique_lock lock(mutex_);
            calls.emplace_back(asset.id, addresses.solana);
            changed_.notify_all();
            // wait gives up the mutex while blocked, which lets open() take it from the test
            // thread.
            changed_.wait(lock, [this] { return open_; });
            if (failure_)
                throw std::runtime_error(*failure_);
            return answer_;
        };
    }

    // Returns as soon as at least one call has been recorded, whatever the total.
    void waitForCall()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !calls.empty(); });
    }
    void answer(std::vector<TokenTx> lines) { open(std::move(lines), std::nullopt); }
    void fail(std::string sentence) { open({}, std::move(sentence)); }

    std::vector<std::pair<std::string, std::string>> calls;

private:
    // Sets lines and failure together, so fail() leaves no lines and answer() clears any failure.
    void open(std::vector<TokenTx> lines, std::optional<std::string> failure)
    {
        std::lock_guard lock(mutex_);
        answer_ = std::move(lines);
        failure_ = std::move(failure);
        open_ = true;
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    std::vector<TokenTx> answer_;
    std::optional<std::string> failure_;
};

class TokenPageTest : public ::testing::Test {
protected:
    TokenPageTest() { widgetApp(); }
    // The destructor body runs before the members are destroyed, so the gate is still alive when
    // it releases a blocked read and the workers drain.
    ~TokenPageTest() override
    {
        // No read may outlive the test's reader: a read still waiting is let go.
        gate.answer({});
        Async::workers().waitForDone();
    }

    // Every page built here shares the fixture's gate and the open state it keeps.
    std::unique_ptr<TokenPage> page(const std::string& id) { return std::make_unique<TokenPage>(model, asset(id), nullptr, gate.reader()); }

    // Replaced content goes later and hidden: only what shows counts.
    static QString emptyNote(const TokenPage& page)
    {
        // isVisibleTo(&page) ignores whether the page itself is shown, so the check works on pages
        // that were never put on screen.
        for (auto* note : page.content().findChildren<QLabel*>(QStringLiteral("emptyNote")))
            if (note->isVisibleTo(&page))
                return note->text();
        return {};
    }
    static QStringList rowTitles(const TokenPage& page)
    {
        QStringList titles;
        for (auto* row : page.content().findChildren<TxRow*>())
            if (row->isVisibleTo(&page))
                titles << row->texts().title;
        return titles;
    }

    TempSettings files;
    CoinModel model{files, std::make_shared<ManualTimers>()};
    GatedReader gate;
};

TEST_F(TokenPageTest, ReadsOnceThenShowsTheLinesFilteredAndSearched)
{
    auto shown = page("sol:usdc");
    // The read starts during construction. Until the gate opens, the page shows loading.
    gate.waitForCall();
    EXPECT_EQ(gate.calls, (std::vector<std::pair<std::string, std::string>>{{"sol:usdc", book.solana}}));
    EXPECT_EQ(shown->shownContent(), Coin::Content::loading);

    gate.answer({line("in1", "25", "Sender1111"), line("out1", "-3", "Recipient1")});
    processEventsUntil([&] { return shown->history().txs.has_value(); });
    EXPECT_EQ(shown->shownContent(), Coin::Content::sections);
    EXPECT_EQ(rowTitles(*shown), (QStringList{"Received", "Sent"}));

    shown->setKind(Kind::sent);
    EXPECT_EQ(rowTitles(*shown), QStringList{"Sent"});
    shown->searchField().edit().setText(QStringLiteral("sender"));
    EXPECT_EQ(shown->shownContent(), Coin::Content::empty);
    EXPECT_EQ(emptyNote(*shown), "Nothing matches.");

    // A refresh of the model redraws, but never reads again.
    model.setBalances({{"sol:usdc", dec("7")}});
    EXPECT_EQ(shown->balanceText(), "7.00 USDC");
    EXPECT_EQ(gate.calls.size(), 1u);
}

TEST_F(TokenPageTest, AnEmptyHistoryAndAFailedRead)
{
    auto empty = page("sol:usdc");
    gate.waitForCall();
    gate.answer({});
    processEventsUntil([&] { return empty->history().txs.has_value(); });
    EXPECT_EQ(emptyNote(*empty), "No USDC moves on Solana yet.");

    GatedReader failing;
    TokenPage failed(model, asset("eth:usdt"), nullptr, failing.reader());
    failing.waitForCall();
    failing.fail("The server did not answer.");
    processEventsUntil([&] { return failed.history().err.has_value(); });
    // Waiting here lets the worker finish with failing before its scope ends.
    Async::workers().waitForDone();
    EXPECT_EQ(failed.shownContent(), Coin::Content::error);
    auto* error = failed.content().findChild<ErrorLine*>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), "Couldn't read the history: The server did not answer.");
    // The search and the pills stay and change nothing.
    failed.setKind(Kind::received);
    EXPECT_EQ(failed.shownContent(), Coin::Content::error);
}

TEST_F(TokenPageTest, AFailedReadIsOnScreen)
{
    MotionOn motion;
    TokenPage failed(model, asset("eth:usdt"), nullptr, gate.reader());
    // A size is set so the page has area to paint the error into.
    failed.resize(420, 528);
    failed.show();
    gate.waitForCall();
    gate.fail("The server did not answer.");
    processEventsUntil([&] { return failed.history().err.has_value(); });
    EXPECT_TRUE(errorPainted(failed, QStringLiteral("Couldn't read the history: The server did not answer.")));
}

TEST_F(TokenPageTest, ThePageClosedMidReadDropsTheAnswer)
{
    auto shown = page("btc:btc");
    gate.waitForCall();
    // The page is destroyed while its read is still blocked. The late answer is then released and
    // the event loop is run, and that delivery must do nothing.
    shown.reset();
    gate.answer({line("late", "1", std::nullopt)});
    Async::workers().waitForDone();
    QCoreApplication::processEvents();

    // A new page of the same coin reads afresh and lands its own answer.
    GatedReader again;
    // The new page makes its own call on a fresh reader; the dropped answer from the old page does
    // not show up in it.
    TokenPage next(model, asset("btc:btc"), nullptr, again.reader());
    again.waitForCall();
    again.answer({});
    processEventsUntil([&] { return next.history().txs.has_value(); });
    EXPECT_TRUE(next.history().txs->empty());
}

TEST_F(TokenPageTest, PagesThatReadNothing)
{
    auto own = page("tarvel:usdt");
    auto bnb = page("bsc:usdt");
    EXPECT_EQ(own->shownContent(), Coin::Content::ownChainList);
    EXPECT_EQ(bnb->shownContent(), Coin::Content::bscNote);
    EXPECT_NE(bnb->content().findChild<QAbstractButton*>(QStringLiteral("openHistory")), nullptr);

    TempSettings otherFiles;
    // The StagedModel never receives a status, so the page has no address book: it shows loading
    // and the reader is never called, even after the event loop runs.
    StagedModel locked(otherFiles, std::make_shared<ManualTimers>());
    TokenPage withoutAddresses(locked, asset("sol:sol"), nullptr, gate.reader());
    EXPECT_EQ(withoutAddresses.shownContent(), Coin::Content::loading);
    QCoreApplication::processEvents();
    EXPECT_TRUE(gate.calls.empty());
}

TEST_F(TokenPageTest, OwnChainPageFollowsTheAccount)
{
    auto shown = page("tarvel:usdt");
    EXPECT_EQ(shown->titleText(), "USD\u20AE on Tarvel");
    EXPECT_EQ(shown->balanceText(), "\u2014");
    EXPECT_TRUE(rowTitles(*shown).isEmpty());

    // The account read failed: its sentence in place of a spinner that would never stop.
    model.setAccountProblem(QStringLiteral("Could not connect to the server."));
    const auto failure = [&]() -> std::optional<QString> {
        for (auto* line : shown->content().findChildren<ErrorLine*>())
            if (line->isVisibleTo(shown.get()))
                return line->text();
        return std::nullopt;
    };
    EXPECT_EQ(failure(), QStringLiteral("Couldn't read the history: Could not connect to the server."));

    model.setTransactions(sampleTransactions(model.network().bridge));
    EXPECT_EQ(failure(), std::nullopt) << "a later read brought the account";
    // setTransactions builds a default NetAccount, and the page shows its balance as 0.00 with no
    // dollar line.
    EXPECT_EQ(shown->balanceText(), "0.00 USD\u20AE");
    EXPECT_EQ(shown->dollarText(), QString());
    EXPECT_EQ(rowTitles(*shown).size(), 5);
    shown->setQuery(QStringLiteral("nobody"));
    EXPECT_EQ(emptyNote(*shown), "Nothing matches.");

    model.setTransactions({});
    shown->setQuery({});
    // The own coin's empty text is shorter than the activity page's text for the same empty
    // account.
    EXPECT_EQ(emptyNote(*shown), "No activity yet.");
}

TEST_F(TokenPageTest, AFailedAccountReadIsPaintedOnTheOwnCoinsPage)
{
    model.setAccountProblem(QStringLiteral("Could not connect to the server."));
    ShownPanel panel(model);
    model.go(WalletModel::Page::token("tarvel:usdt"));
    EXPECT_TRUE(errorPainted(panel.view, QStringLiteral("Couldn't read the history: Could not connect to the server.")));
}

TEST_F(TokenPageTest, ActionsStartTheSendAndSwapOnThisCoin)
{
    auto shown = page("base:eth");
    QStringList titles;
    for (auto* button : shown->actionButtons())
        titles << button->text();
    EXPECT_EQ(titles, (QStringList{"Send", "Receive", "Swap", "Explorer"}));

    // A destination set beforehand must be cleared when Send starts for this coin.
    model.setSendTo(QStringLiteral("0xabc"));
    shown->actionButton("Send")->click();
    EXPECT_EQ(model.sendAsset(), "base:eth");
    EXPECT_TRUE(model.sendTo().isEmpty());
    EXPECT_EQ(model.page().kind, WalletModel::Page::Kind::send);

    shown->actionButton("Swap")->click();
    EXPECT_EQ(model.swapFrom(), "base:eth");
    EXPECT_EQ(model.page().kind, WalletModel::Page::Kind::swap);

    shown->actionButton("Receive")->click();
    EXPECT_EQ(model.page().kind, WalletModel::Page::Kind::receive);
}

} // namespace
} // namespace tarvel
