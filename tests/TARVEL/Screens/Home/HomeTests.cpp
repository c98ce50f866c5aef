/*
 * Tests the home page in three layers: the pure formatting and ordering rules in HomeRules, the
 * UpdateCard driven by a real Updates client, and HomeView built on a StagedModel. The card tests
 * share a fixture whose feed text is set just before each check and whose updater blocks every
 * install until the test releases it, so the installing state can be inspected before the failure
 * arrives. The page tests stage the model with its setters, build the page, then keep changing the
 * model to check that the page follows. Some tests show the whole panel and inspect the grabbed
 * pixels, checking painted text and contrast rather than only widget state.
 */
#include "TARVEL/Screens/Home/HomeRules.hpp"
#include "TARVEL/Screens/Home/HomeView.hpp"
#include "TARVEL/Screens/Home/UpdateCard.hpp"

#include "TARVEL/Chain/Catalogue/AmountText.hpp"
#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/Texts.hpp"
#include "TARVEL/Kit/support/KitTestSupport.hpp"
#include "TARVEL/Model/DemoWallet.hpp"
#include "TARVEL/Panel/PanelSnapshot.hpp"
#include "TARVEL/Panel/support/PaintedText.hpp"
#include "TARVEL/Panel/support/StagedModel.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTimeZone>
#include <QVBoxLayout>

#include <condition_variable>
#include <mutex>

namespace tarvel {
namespace {

using Kind = Updates::State::Kind;

// Linear search of the catalogue; an id missing from it throws out_of_range carrying the id, so a
// mistyped id in a case table fails loudly instead of testing some other asset.
const Asset& asset(const std::string& id)
{
    for (const Asset& a : Asset::catalogue())
        if (a.id == id)
            return a;
    throw std::out_of_range(id);
}

Decimal dec(const char* text) { return *parseDecimal(text); }

std::vector<std::string> ids(const std::vector<Asset>& assets)
{
    std::vector<std::string> out;
    for (const Asset& a : assets)
        out.push_back(a.id);
    return out;
}

// Each symbol has its own count of decimals and the amount is cut, not rounded: 0.123456789 BTC
// keeps eight places as 0.12345678, and 12.349 TRX becomes 12.34, not 12.35. Coins drop trailing
// zeros (1.5, 2), while dollar coins always show two places and thousands separators (0 as 0.00).
// A missing amount is an em dash.
TEST(HomeRules, CoinAmountsRoundDownByTheSymbolsRule)
{
    struct Case {
        const char* id;
        std::optional<const char*> amount;
        const char* shown;
    } const cases[] = {
        {"btc:btc", "0.123456789", "0.12345678"},
        {"tron:trx", "12.349", "12.34"},
        {"sol:sol", "1.5", "1.5"},
        {"eth:eth", "0.1234567", "0.123456"},
        {"base:eth", "2", "2"},
        {"sol:usdc", "1234.567", "1,234.56"},
        {"arb:usdt", "0", "0.00"},
        {"eth:usdt", std::nullopt, "\u2014"},
        {"btc:btc", std::nullopt, "\u2014"},
    };
    for (const Case& c : cases) {
        // The amount is optional so that the last two rows check the dash; the failure message
        // prints "none" for them.
        const std::optional<Decimal> amount = c.amount ? std::optional(dec(*c.amount)) : std::nullopt;
        EXPECT_EQ(formatCoinAmount(amount, asset(c.id)), c.shown) << c.id << " " << c.amount.value_or("none");
    }
}

TEST(HomeRules, SortAssetsPutsStableCoinsFirstThenSymbolsAndKeepsTies)
{
    // The empty and one-element lists check that sorting does nothing harmful at the edges.
    std::vector<Asset> none;
    sortAssets(none);
    EXPECT_TRUE(none.empty());

    std::vector<Asset> one{asset("sol:sol")};
    sortAssets(one);
    EXPECT_EQ(ids(one), std::vector<std::string>{"sol:sol"});

    std::vector<Asset> solana = Asset::assets(ChainID::sol);
    sortAssets(solana);
    // On one chain the dollar coins come first, ordered by symbol (USDC before USDT), then the
    // chain's own coin.
    EXPECT_EQ(ids(solana), (std::vector<std::string>{"sol:usdc", "sol:usdt", "sol:sol"}));

    // Equal on both keys: input order stays, whichever comes first.
    std::vector<Asset> ties{asset("eth:usdc"), asset("sol:usdc"), asset("eth:eth"), asset("base:usdc")};
    sortAssets(ties);
    // The three USDC entries tie on both keys and keep their input order, so the sort must be
    // stable; eth:eth, listed before base:usdc, still moves behind all of them.
    EXPECT_EQ(ids(ties), (std::vector<std::string>{"eth:usdc", "sol:usdc", "base:usdc", "eth:eth"}));
}

TEST(HomeRules, ListedAssetsAndTheSwitchTitle)
{
    // With the switch on, the held list is ignored: all 17 catalogue coins from sol:sol to
    // arb:usdt, none of them on the own chain, whose coin has its own card.
    const std::vector<Asset> all = Home::listedAssets(true, {});
    ASSERT_EQ(all.size(), 17u);
    EXPECT_EQ(all.front().id, "sol:sol");
    EXPECT_EQ(all.back().id, "arb:usdt");
    EXPECT_TRUE(std::none_of(all.begin(), all.end(), [](const Asset& a) { return a.chain == ChainID::tarvel; }));

    const std::vector<Asset> held{asset("btc:btc"), asset("sol:usdc")};
    // With the switch off, exactly the held assets are listed, in the order given, and holding
    // nothing lists nothing.
    EXPECT_EQ(ids(Home::listedAssets(false, held)), ids(held));
    EXPECT_TRUE(Home::listedAssets(false, {}).empty());

    EXPECT_EQ(Home::showAllTitle(true), "Only what I hold");
    EXPECT_EQ(Home::showAllTitle(false), "Show all");
}

TEST(HomeRules, AssetRowTexts)
{
    struct Case {
        const char* id;
        std::optional<const char*> balance;
        std::optional<const char*> price;
        const char* network;
        const char* trailing;
        std::optional<QString> value;
    } const cases[] = {
        {"btc:btc", "0.5", "60000", "Bitcoin", "0.5", QStringLiteral("$30,000.00")},
        {"sol:sol", "1.5", std::nullopt, "Solana", "1.5", std::nullopt},
        {"bsc:usdt", std::nullopt, "1", "BNB Chain", "\u2014", std::nullopt},
        {"arb:usdc", "10.129", "1", "Arbitrum", "10.12", QStringLiteral("$10.13")},
    };
    for (const Case& c : cases) {
        const auto opt = [](std::optional<const char*> t) { return t ? std::optional(dec(*t)) : std::nullopt; };
        const RowTexts texts = Home::assetRowTexts(asset(c.id), opt(c.balance), opt(c.price));
        EXPECT_EQ(texts.title, QString::fromStdString(asset(c.id).symbol)) << c.id;
        EXPECT_EQ(texts.detail, QString::fromUtf8(c.network)) << c.id;
        EXPECT_EQ(texts.trailing, QString::fromUtf8(c.trailing)) << c.id;
        EXPECT_EQ(texts.trailingDetail, c.value) << c.id;
        EXPECT_TRUE(texts.chevron);
    }
}

TEST(HomeRules, StatusText)
{
    // The time is taken in the system zone, and the German locale gives the 24-hour 21:07 that
    // every expected string carries.
    const QDateTime at(QDate(2026, 3, 4), QTime(21, 7), QTimeZone::systemTimeZone());
    const QLocale german(QLocale::German, QLocale::Germany);
    struct Case {
        std::optional<QDateTime> refreshedAt;
        TarvelNetwork::ID network;
        bool unreachable;
        QString shown;
    } const cases[] = {
        {std::nullopt, TarvelNetwork::ID::mainnet, false, QStringLiteral("Reading balances\u2026")},
        {std::nullopt, TarvelNetwork::ID::testnet, false, QStringLiteral("Reading balances\u2026")},
        {at, TarvelNetwork::ID::mainnet, false, QStringLiteral("Mainnet \u00B7 updated 21:07")},
        {at, TarvelNetwork::ID::testnet, false, QStringLiteral("Testnet \u00B7 updated 21:07")},
        // A refresh that read nothing keeps the time of the last one that did; the page's notice
        // says why, and with nothing ever read nothing is being read either.
        {std::nullopt, TarvelNetwork::ID::testnet, true, QStringLiteral("Testnet")},
        {at, TarvelNetwork::ID::mainnet, true, QStringLiteral("Mainnet \u00B7 updated 21:07")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Home::statusText(c.refreshedAt, c.network, c.unreachable, german), c.shown);
}

TEST(HomeRules, TheTotalAndTheOwnCoinCardShowNoFigureTheyDoNotHave)
{
    // Zero is a known total and prints $0.00; only an unknown total prints the dash.
    EXPECT_EQ(Home::totalText(dec("1234.565")), QStringLiteral("$1,234.56"));
    EXPECT_EQ(Home::totalText(Decimal(0)), QStringLiteral("$0.00"));
    EXPECT_EQ(Home::totalText(std::nullopt), QStringLiteral("\u2014"));

    using Shown = Home::OwnBalance;
    // A known account always shows its amount, even during a refresh after a failed read. An
    // unknown one shows the reading state only while a refresh runs and no read has failed yet;
    // every other case is the dash.
    struct Case {
        bool accountKnown;
        bool refreshing;
        bool readFailed;
        Shown shown;
    } const cases[] = {
        {true, false, false, Shown::amount},
        {true, true, true, Shown::amount},
        {false, true, false, Shown::reading},
        {false, true, true, Shown::unknown}, // a later try runs; the status line's spinner shows it
        {false, false, true, Shown::unknown},
        {false, false, false, Shown::unknown}, // nothing is reading it
    };
    for (const Case& c : cases)
        EXPECT_EQ(Home::ownBalance(c.accountKnown, c.refreshing, c.readFailed), c.shown)
            << c.accountKnown << c.refreshing << c.readFailed;
}

TEST(HomeRules, NotesAreCutAfterTwoLines)
{
    // The application must exist before fonts and their metrics can be used.
    testing::widgetApp();
    const QFont font = Look::font(11);
    EXPECT_EQ(clampedText(QStringLiteral("Faster sends."), font, 300, 2), QStringLiteral("Faster sends."));
    const QString cut = clampedText(QString(QStringLiteral("word ")).repeated(200), font, 200, 2);
    // Cut to two lines means exactly one newline, with the second line ending in an ellipsis.
    EXPECT_EQ(cut.count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
}

// ---- The update card -------------------------------------------------------------------------

// The Updater: answers each request with `reply`, holding an install until released.
class HeldUpdater final : public UpdaterLink {
public:
    // The card already shows the installing state right after the click while this call still
    // waits, so the client makes it away from the test's thread; it returns whatever `reply` holds
    // once released.
    UpdateReply callUpdater(const UpdateRequest&) override
    {
        std::unique_lock guard(lock_);
        released_.wait(guard, [&] { return !holding_; });
        return reply;
    }
    void release()
    {
        std::lock_guard guard(lock_);
        holding_ = false;
        released_.notify_all();
    }

    // Tests set `error` before releasing, because the reply is read only when the wait ends.
    UpdateReply reply{.v = 1, .ok = false, .error = std::nullopt, .path = std::nullopt};

private:
    std::mutex lock_;
    std::condition_variable released_;
    // Starts held; release clears it for good, so every later install returns at once.
    bool holding_ = true;
};

class UpdateCardTest : public ::testing::Test {
protected:
    UpdateCardTest()
    {
        testing::widgetApp();
        // Automatic updating is switched off in the settings the client reads, before the client
        // is built.
        files.settings()->setValue("autoUpdate", false);
        UpdateServices s;
        s.settings = files.settings();
        // Manual timers never fire on their own, so nothing scheduled by the client runs during a
        // test.
        s.timers = std::make_shared<testing::ManualTimers>();
        s.updater = updater;
        s.feedURL = "https://tarvel.app/feed.json";
        s.runningVersion = "1.2.0";
        s.systemVersion = "6.1.0";
        // The feed is read through `this` at each fetch, so offer() can replace its text before
        // every check.
        s.fetchFeed = [this](const std::string&) { return *JSONValue::parse(feed); };
        // A fixed clock, 500000 hours after the epoch, so every check sees the same time.
        s.now = [] { return std::chrono::system_clock::time_point(std::chrono::hours(500000)); };
        s.quit = [] {};
        updates = std::make_unique<Updates>(std::move(s));
    }
    // Releasing here lets an install still waiting in callUpdater return before the fixture's
    // members are destroyed.
    ~UpdateCardTest() override { updater->release(); }

    void offer(const std::string& notes)
    {
        // The notes are spliced into the JSON unescaped, so they must hold no quote or backslash.
        // The feed's version 1.3.0 is newer than the running 1.2.0, so the check reports an offer.
        feed = R"({"version":"1.3.0","url":"https://tarvel.app/download/Tarvel-1.3.0.tar","sha256":")" +
               std::string(64, 'a') + R"(","size":10,"notes":")" + notes + R"("})";
        bool done = false;
        updates->check(true, [&] { done = true; });
        ASSERT_TRUE(testing::processEventsUntil([&] { return done; }));
    }

    // LineText texts come first, then QLabel texts, which is why the expected lists put the title
    // before the notes.
    std::vector<QString> labels(const QWidget& card) const
    {
        std::vector<QString> out;
        for (auto* text : card.findChildren<LineText*>())
            out.push_back(text->text());
        for (auto* label : card.findChildren<QLabel*>())
            out.push_back(label->text());
        return out;
    }

    testing::TempSettings files;
    std::shared_ptr<HeldUpdater> updater = std::make_shared<HeldUpdater>();
    std::string feed;
    std::unique_ptr<Updates> updates;
};

// The card walks the client's states: hidden while idle, shown with an Update button when an offer
// arrives, without a button while installing, then the updater's error once it fails, and a second
// tap dismisses it back to idle.
TEST_F(UpdateCardTest, FollowsTheClientFromOfferThroughInstallToFailureAndDismiss)
{
    UpdateCard card(*updates);
    EXPECT_EQ(card.shownKind(), Kind::idle);
    EXPECT_TRUE(card.isHidden());

    offer("Faster sends.");
    ASSERT_EQ(card.shownKind(), Kind::available);
    EXPECT_FALSE(card.isHidden());
    EXPECT_EQ(labels(card), (std::vector<QString>{QStringLiteral("Tarvel 1.3.0 is available"), QStringLiteral("Faster sends.")}));
    ASSERT_NE(card.button(), nullptr);
    EXPECT_EQ(card.button()->text(), QStringLiteral("Update"));

    // The tap starts the install; the button goes with the offer.
    updater->reply.error = "The download didn't match its checksum.";
    card.button()->click();
    EXPECT_EQ(card.shownKind(), Kind::installing);
    EXPECT_EQ(card.button(), nullptr);
    EXPECT_EQ(labels(card), std::vector<QString>{QStringLiteral("Checking and installing the update\u2026")});

    updater->release();
    ASSERT_TRUE(testing::processEventsUntil([&] { return card.shownKind() == Kind::failed; }));
    EXPECT_EQ(labels(card), std::vector<QString>{QStringLiteral("The download didn't match its checksum.")});

    // After the failure the card has a button again, and tapping it returns the client to idle.
    card.button()->click();
    EXPECT_EQ(updates->state().kind(), Kind::idle);
    EXPECT_TRUE(card.isHidden());
}

TEST_F(UpdateCardTest, EmptyNotesLeaveTheTitleAlone)
{
    UpdateCard card(*updates);
    offer("");
    EXPECT_EQ(labels(card), std::vector<QString>{QStringLiteral("Tarvel 1.3.0 is available")});
}

// An offer slides down into the card while it fades in: once it rests its title is on screen, and
// so is the sentence of the failed install that follows it.
TEST_F(UpdateCardTest, AnOfferThatSlidIntoPlaceAndTheFailureAfterItAreOnScreen)
{
    // A 388-wide window with the card at the top and a stretch below it, so the card keeps only
    // its own height.
    QWidget window;
    window.resize(388, 240);
    auto* column = new QVBoxLayout(&window);
    auto* card = new UpdateCard(*updates);
    column->addWidget(card);
    column->addStretch(1);
    // Unlike the other card tests, animations run here, which is what the slide and fade need.
    testing::MotionOn motion;
    window.show();
    ASSERT_TRUE(testing::settle(window));

    offer("Faster sends.");
    const auto title = [&] {
        for (auto* line : card->findChildren<LineText*>())
            if (line->text() == QStringLiteral("Tarvel 1.3.0 is available"))
                return line;
        return static_cast<LineText*>(nullptr);
    }();
    ASSERT_NE(title, nullptr);
    // isPainted looks for the primary colour in the title's pixels, so a title that is present but
    // still faded or off screen would fail.
    EXPECT_TRUE(testing::isPainted(*title, Look::primary(*title)));

    updater->reply.error = "The download didn't match its checksum.";
    card->button()->click();
    updater->release();
    ASSERT_TRUE(testing::processEventsUntil([&] { return card->shownKind() == Kind::failed; }));
    const QLabel* sentence = testing::labelHolding(*card, QStringLiteral("The download didn't match its checksum."));
    ASSERT_NE(sentence, nullptr);
    EXPECT_TRUE(testing::isPainted(*sentence, Look::primary(*sentence)));
}

TEST_F(UpdateCardTest, ALongFailureGrowsTheCard)
{
    UpdateCard card(*updates);
    offer("");
    card.button()->click();
    updater->release();
    ASSERT_TRUE(testing::processEventsUntil([&] { return card.shownKind() == Kind::failed; }));
    // The first card fails with the default reply, which has no error text, giving the height of a
    // one-line failure at width 388.
    const int oneLine = testing::render(card, 388).height();

    UpdateCard other(*updates);
    offer("");
    updater->reply.error = QString(QStringLiteral("The updater could not finish. ")).repeated(6).toStdString();
    // No release is needed here: the updater stays released after the first install.
    other.button()->click();
    ASSERT_TRUE(testing::processEventsUntil([&] { return other.shownKind() == Kind::failed; }));
    // Three lines or more, none cut.
    EXPECT_GE(testing::render(other, 388).height(), oneLine + 2 * QFontMetrics(Look::font(12)).lineSpacing());
}

// ---- The home page -----------------------------------------------------------------------------

class HomeModel : public testing::StagedModel {
public:
    using StagedModel::StagedModel;
    using WalletModel::setAccount;
    using WalletModel::setBalances;
    using WalletModel::setErrorMessage;
    using WalletModel::setPrices;
    using WalletModel::setAccountProblem;
    using WalletModel::setNetworksUnreachable;
    using WalletModel::setRefreshedAt;
    using WalletModel::setRefreshing;
};

class HomeViewTest : public ::testing::Test {
protected:
    HomeViewTest() { testing::widgetApp(); }

    // Built without an update client, so the page has no update card.
    std::unique_ptr<HomeView> page() { return std::make_unique<HomeView>(model, nullptr); }

    testing::TempSettings files;
    // Declared after `files`, so the settings exist before the model that reads them is built.
    HomeModel model{files, std::make_shared<testing::ManualTimers>()};
};

TEST_F(HomeViewTest, BeforeTheFirstRefresh)
{
    // Refreshing with no wallet opened and nothing read.
    model.setRefreshing(true);
    auto home = page();
    EXPECT_EQ(home->totalText(), QStringLiteral("\u2014")) << "nothing read: no sum";
    EXPECT_EQ(home->ownBalanceText(), QString()) << "its spinner turns";
    EXPECT_EQ(home->statusText(), QStringLiteral("Reading balances\u2026"));
    EXPECT_FALSE(home->showAll());
    EXPECT_TRUE(home->rows().isEmpty());
    EXPECT_EQ(home->updateCard(), nullptr);

    // Listing every coin with nothing read gives 17 rows, each with a dash and no value line.
    home->toggleShowAll();
    ASSERT_EQ(home->rows().size(), 17);
    for (auto* row : home->rows()) {
        auto* r = static_cast<Row*>(row);
        EXPECT_EQ(r->trailing()->text(), QStringLiteral("\u2014"));
        EXPECT_EQ(r->trailingDetail(), nullptr);
    }
}

TEST_F(HomeViewTest, TheSwitchIsStoredAndReadBack)
{
    {
        auto home = page();
        EXPECT_EQ(home->showAllButton()->text(), QStringLiteral("Show all"));
        home->showAllButton()->click();
        EXPECT_EQ(home->showAllButton()->text(), QStringLiteral("Only what I hold"));
    }
    // The switch is stored under home.showAll, and a freshly built page reads it back.
    EXPECT_TRUE(files.reopen()->value("home.showAll").toBool());
    EXPECT_TRUE(page()->showAll());
}

// A wallet with coins and prices, as after a refresh.
void fill(HomeModel& model, bool frozen)
{
    // Only Bitcoin and Solana get prices; the test below still counts the 25.5 USDC at $25.50 and
    // leaves TRX unpriced.
    model.openWallet();
    model.setBalances({{"btc:btc", dec("0.01")}, {"sol:sol", dec("2")}, {"eth:usdc", dec("25.5")}, {"tron:trx", dec("100")}});
    model.setPrices({{"coingecko:bitcoin", dec("60000")}, {"coingecko:solana", dec("150")}});
    NetAccount account;
    account.balance = dec("1234.567");
    account.frozen = frozen;
    model.setAccount(account);
    model.setRefreshedAt(QDateTime(QDate(2026, 3, 4), QTime(9, 41)));
}

TEST_F(HomeViewTest, AFilledWalletListsWhatItHoldsByValue)
{
    fill(model, false);
    auto home = page();
    // 1234.567 is cut to 1,234.56.
    EXPECT_EQ(home->ownBalanceText(), QStringLiteral("1,234.56"));
    EXPECT_FALSE(home->showsFrozenNotice());
    EXPECT_TRUE(home->statusText().startsWith(QStringLiteral("Mainnet \u00B7 updated ")));
    QStringList shown;
    for (auto* row : home->rows())
        shown << row->objectName();
    // Bitcoin $600, Solana $300, USDC $25.50, then TRX without a price.
    EXPECT_EQ(shown, (QStringList{"btc:btc", "sol:sol", "eth:usdc", "tron:trx"}));
    auto* trx = static_cast<Row*>(home->rows().back());
    EXPECT_EQ(trx->trailing()->text(), QStringLiteral("100"));
    EXPECT_EQ(trx->trailingDetail(), nullptr);

    // The page follows the model.
    model.setErrorMessage(QStringLiteral("The network is unreachable."));
    // The page is already built, so emptying the balances must empty its rows live.
    model.setBalances({});
    EXPECT_TRUE(home->rows().isEmpty());
}

TEST_F(HomeViewTest, ReadsThatFailedShowNoFigures)
{
    // The first refresh could reach nothing.
    model.openWallet();
    model.setRefreshing(true);
    auto home = page();
    model.setAccountProblem(QStringLiteral("Could not connect to the server."));
    model.setNetworksUnreachable(true);
    // Ending the refresh after the failed read turns the own-balance spinner into a dash.
    model.setRefreshing(false);
    EXPECT_EQ(home->ownBalanceText(), QStringLiteral("\u2014")) << "no spinner that never stops";
    EXPECT_EQ(home->totalText(), QStringLiteral("\u2014"));
    // With nothing ever read, the status line is the network name alone.
    EXPECT_EQ(home->statusText(), QStringLiteral("Mainnet"));
    EXPECT_TRUE(home->offlineNotice()->isVisibleTo(home.get()));

    // A later one read the account and a coin, but not its price.
    NetAccount account;
    account.balance = dec("12.5");
    model.setAccount(account);
    model.setAccountProblem(std::nullopt);
    model.setBalances({{"eth:eth", dec("3.5")}});
    model.setNetworksUnreachable(false);
    model.setRefreshedAt(QDateTime(QDate(2026, 3, 4), QTime(9, 41)));
    EXPECT_FALSE(home->offlineNotice()->isVisibleTo(home.get()));
    EXPECT_EQ(home->ownBalanceText(), QStringLiteral("12.50"));
    // The total stays a dash while any held coin lacks a price.
    EXPECT_EQ(home->totalText(), QStringLiteral("\u2014")) << "3.5 ETH of unknown worth";
    model.setPrices({{"coingecko:ethereum", dec("3000")}});
    // 3.5 × 3000 = 10500, plus the account's 12.5, gives $10,512.50, so the total includes the
    // own-coin balance.
    EXPECT_EQ(home->totalText(), QStringLiteral("$10,512.50"));

    // Then the networks went again: the last update's time stays, and the notice comes back.
    model.setNetworksUnreachable(true);
    EXPECT_TRUE(home->statusText().startsWith(QStringLiteral("Mainnet \u00B7 updated "))) << home->statusText().toStdString();
    EXPECT_TRUE(home->offlineNotice()->isVisibleTo(home.get()));
}

// A failed first refresh as the user sees it on the panel: no figure for what could not be read.
TEST_F(HomeViewTest, AFirstRefreshThatReadNothingIsPaintedAsSuch)
{
    model.openWallet();
    model.setAccountProblem(QStringLiteral("Could not connect to the server."));
    model.setNetworksUnreachable(true);
    // The whole panel is shown, so what is checked is what the user sees rather than widget state
    // alone.
    testing::ShownPanel panel(model);
    ASSERT_TRUE(testing::settle(panel.view));
    ASSERT_NE(dynamic_cast<HomeView*>(&panel.page()), nullptr);

    const auto shown = [&](const QString& text) {
        // Only visible lines whose text matches the given text are collected.
        std::vector<const LineText*> found;
        for (const auto* line : panel.page().findChildren<LineText*>())
            if (line->isVisible() && line->text() == text)
                found.push_back(line);
        return found;
    };
    const auto dashes = shown(QStringLiteral("\u2014"));
    // Exactly two dashes: the total and the own-coin card.
    ASSERT_EQ(dashes.size(), 2u) << "the total and the USD₮ card";
    for (const LineText* dash : dashes)
        EXPECT_TRUE(testing::isPainted(*dash, Look::primary(*dash)));
}

// Offline, the page says so where it is seen and can be read: near the top, whatever the list's
// length, in colours that reach 4.5 : 1 on the screen, light and dark, and not only between
// refreshes but also while the next one turns its spinner.
TEST(HomeOffline, TheNoticeIsInViewAndReadableWithEveryCoinListed)
{
    testing::widgetApp();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The light or dark palette is swapped in for one pass of the loop.
        const PanelSnapshot::PaletteSwap colours(PanelSnapshot::palette(dark));
        testing::TempSettings files;
        HomeModel model{files, std::make_shared<testing::ManualTimers>()};
        // The switch is set before the panel is built, so all 17 coins are listed and the list is
        // long enough to scroll.
        model.settings().setValue(QLatin1String(Home::showAllKey), true);
        model.openWallet();
        model.setNetworksUnreachable(true);
        // Unreachable and refreshing at once: the notice must also show while the next refresh's
        // spinner turns.
        model.setRefreshing(true);
        testing::ShownPanel panel(model);
        ASSERT_TRUE(testing::settle(panel.view));
        auto* home = dynamic_cast<HomeView*>(&panel.page());
        ASSERT_NE(home, nullptr);
        ASSERT_EQ(home->rows().size(), 17) << "every coin listed";

        const QLabel* sentence = testing::labelHolding(*home->offlineNotice(), QStringLiteral("Couldn't reach the networks."));
        ASSERT_NE(sentence, nullptr);
        for (const char* place : {"top", "bottom"}) {
            SCOPED_TRACE(std::string("the list scrolled to its ") + place);
            QScrollBar& scroll = *home->findChild<QScrollArea*>()->verticalScrollBar();
            // Scrolling to either end must leave the notice in view, reaching 4.5 : 1 contrast on
            // the grabbed screen; a failing picture is kept for inspection.
            scroll.setValue(std::string(place) == "top" ? 0 : scroll.maximum());
            ASSERT_TRUE(testing::settle(panel.view));
            const QImage picture = testing::screenGrab(panel.view);
            const auto readable = testing::readableIn(picture, *sentence, 4.5);
            if (!readable)
                testing::keepPicture(picture, std::string("offline-notice-") + (dark ? "dark-" : "light-") + place);
            EXPECT_TRUE(readable);
        }

        // The first read that succeeds takes it away.
        model.setNetworksUnreachable(false);
        // Clearing the flag hides the notice at once, with no refresh in between.
        EXPECT_FALSE(home->offlineNotice()->isVisible());
    }
}

TEST_F(HomeViewTest, AFrozenAccountStillOpensItsCoinPage)
{
    fill(model, true);
    auto home = page();
    EXPECT_TRUE(home->showsFrozenNotice());
    // Even with the account frozen, a tap on the own-coin card opens the page of tarvel:usdt.
    home->ownCoinCard()->click();
    EXPECT_EQ(model.page(), WalletModel::Page::token("tarvel:usdt"));
}

TEST_F(HomeViewTest, ControlsMoveThroughTheModel)
{
    using Page = WalletModel::Page;
    fill(model, false);
    struct Case {
        QString action;
        Page opens;
    } const cases[] = {
        {QStringLiteral("Receive"), Page::Kind::receive},
        {QStringLiteral("Swap"), Page::Kind::swap},
        {QStringLiteral("Activity"), Page::Kind::activity},
        {QStringLiteral("Send"), Page::Kind::send},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty stack and a stale send target and builds a fresh page, so
        // one case's navigation cannot leak into the next.
        model.setStack({});
        model.setSendAsset("sol:sol");
        model.setSendTo(QStringLiteral("someone"));
        auto home = page();
        home->actionButton(c.action)->click();
        EXPECT_EQ(model.page(), c.opens) << c.action.toStdString();
    }
    // "Send" starts afresh on the own chain, whatever the last send was.
    EXPECT_EQ(model.sendAsset(), "tarvel:usdt");
    EXPECT_EQ(model.sendTo(), QString());

    model.setStack({});
    // The first row is the highest-valued coin, so tapping it opens Bitcoin's page.
    page()->rows().front()->click();
    EXPECT_EQ(model.page(), Page::token("btc:btc"));
}

TEST_F(HomeViewTest, TheModelsErrorIsOnScreenAfterComingBackHome)
{
    model.openWallet();
    testing::ShownPanel panel(model);
    model.go(WalletModel::Page::Kind::receive);
    ASSERT_TRUE(testing::settle(panel.view));
    // The error is set only after returning home, so the page that is shown again must pick it up
    // and paint it.
    model.back();
    model.setErrorMessage(QStringLiteral("The Signer isn't running."));
    EXPECT_TRUE(testing::errorPainted(panel.view, QStringLiteral("The Signer isn't running.")));
}

TEST_F(HomeViewTest, TheTestWalletWarning)
{
    auto home = page();
    EXPECT_FALSE(home->showsTestWalletWarning());
    // A signer status carrying the demo wallet's EVM address makes the model treat the wallet as
    // the demo one.
    model.setStatus(SignerStatus(false, std::string("phrase"), DemoWallet::evmAddress()));
    ASSERT_TRUE(model.isDemoWallet());
    EXPECT_TRUE(home->showsTestWalletWarning());
    // The warning's openSettings button leads to the settings page.
    home->findChild<QAbstractButton*>(QStringLiteral("openSettings"))->click();
    EXPECT_EQ(model.page(), WalletModel::Page(WalletModel::Page::Kind::settings));
}

} // namespace
} // namespace tarvel
