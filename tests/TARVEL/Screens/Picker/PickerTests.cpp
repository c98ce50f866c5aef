/*
 * Tests the asset picker's listing rules and its widget. Small helpers turn asset lists into id
 * vectors, find a catalogue asset by id, and build a balance lookup from a map of decimal texts.
 * Table-driven cases then call Picker::listedAssets for exclusion, the held-only rule and search,
 * and Picker::rowTexts for the texts of a row. The widget tests build an AssetPicker on a model
 * whose balances the test can set, and check that the list and its rows follow the search text,
 * clicks and balances that arrive later.
 */
#include "TARVEL/Screens/Picker/AssetPicker.hpp"
#include "TARVEL/Screens/Picker/PickerRules.hpp"

#include "TARVEL/Chain/Catalogue/AmountText.hpp"
#include "TARVEL/Kit/Rows.hpp"
#include "TARVEL/Kit/Texts.hpp"
#include "TARVEL/Kit/support/KitTestSupport.hpp"
#include "TARVEL/Panel/support/StagedModel.hpp"
#include "TARVEL/Screens/Activity/HistoryParts.hpp"

#include <gtest/gtest.h>

#include <QLineEdit>

#include <map>

namespace tarvel {
namespace {

using IDs = std::vector<std::string>;

// Unwraps the parse result with value(), so every literal passed here must parse; one that doesn't
// ends the test with an exception.
Decimal dec(const char* text) { return Decimal::parse(text).value(); }

// Keeps the input order, because the cases compare whole ordered lists of ids.
IDs ids(const std::vector<Asset>& assets)
{
    IDs out;
    for (const Asset& a : assets)
        out.push_back(a.id);
    return out;
}

// Searches the catalogue in order and throws std::out_of_range carrying the id when nothing
// matches, so a mistyped id in a case fails at once.
const Asset& asset(const std::string& id)
{
    for (const Asset& a : Asset::catalogue())
        if (a.id == id)
            return a;
    throw std::out_of_range(id);
}

// Balances by asset id; a coin not in the map is unread.
Picker::Balances balancesOf(std::map<std::string, const char*> amounts)
{
    // The map is moved into the lambda, so the returned function owns its amounts and outlives the
    // caller's argument. Negative or zero texts are returned as read; the rules under test decide
    // what they mean.
    return [amounts = std::move(amounts)](const Asset& a) -> std::optional<Decimal> {
        const auto found = amounts.find(a.id);
        // An id missing from the map gives nullopt, which is unread and distinct from a read zero.
        return found == amounts.end() ? std::nullopt : std::optional(dec(found->second));
    };
}

// Catalogue ids in catalogue order, with every entry equal to `left` erased.
IDs allBut(const std::string& left)
{
    IDs out = ids(Asset::catalogue());
    std::erase(out, left);
    return out;
}

TEST(PickerRules, ExclusionAndHeldCoins)
{
    const auto none = balancesOf({});
    // Only USDC on Solana and BTC are above zero: ETH is exactly zero and TRX is negative, and the
    // third case shows that both are dropped.
    const auto some = balancesOf({{"sol:usdc", "5"}, {"eth:eth", "0"}, {"btc:btc", "0.00000001"}, {"tron:trx", "-1"}});
    struct Case {
        const char* name;
        const char* exclude;
        bool onlyHeld;
        // A reference to `none` or `some`, which live until the end of the test.
        const Picker::Balances& balance;
        IDs listed;
    } const cases[] = {
        {"source side, nothing held: the own chain's coin only", "sol:sol", true, none, {"tarvel:usdt"}},
        {"source side, own coin on the other side: nothing", "tarvel:usdt", true, none, {}},
        {"source side keeps coins above zero, in catalogue order", "", true, some,
         {"tarvel:usdt", "sol:usdc", "btc:btc"}},
        {"held coin on the other side is left out", "sol:usdc", true, some, {"tarvel:usdt", "btc:btc"}},
        {"target side lists every other coin, held or not", "tarvel:usdt", false, none, allBut("tarvel:usdt")},
        {"exclusion compares exactly", "SOL:USDC", false, none, ids(Asset::catalogue())},
    };
    // Every case passes an empty search, so only the exclusion and the held rule filter.
    for (const Case& c : cases)
        EXPECT_EQ(ids(Picker::listedAssets(c.exclude, c.onlyHeld, c.balance, {})), c.listed) << c.name;
    // The same call as the fifth case, where the list is the catalogue minus one coin. Pinning its
    // size makes a change to the catalogue show up here.
    EXPECT_EQ(Picker::listedAssets("tarvel:usdt", false, none, {}).size(), 17u);
}

TEST(PickerRules, SearchBySymbolNameAndNetworkIgnoringCase)
{
    struct Case {
        QString q;
        IDs listed;
    } const cases[] = {
        {QStringLiteral("sol"), {"sol:sol", "sol:usdt", "sol:usdc"}},
        {QStringLiteral("SOL"), {"sol:sol", "sol:usdt", "sol:usdc"}},
        // "Tether" holds "eth", so every tether coin comes along with the Ethereum ones.
        {QStringLiteral("eth"), {"sol:usdt", "eth:eth", "eth:usdt", "eth:usdc", "tron:usdt", "bsc:usdt", "base:eth",
                                 "arb:eth", "arb:usdt"}},
        {QStringLiteral("tarvel"), {"tarvel:usdt"}},
        {QStringLiteral("bnb chain"), {"bsc:bnb", "bsc:usdt", "bsc:usdc"}},
        {QStringLiteral("usd\u20AE"), {"tarvel:usdt", "arb:usdt"}},
        // Typed text is taken as it is: no trimming, so the blank must follow the symbol.
        {QStringLiteral("sol "), {"sol:sol"}},
        {QStringLiteral("dogecoin"), {}},
    };
    // With no exclusion, no held rule and no balances, only the query filters, and matches come in
    // catalogue order.
    for (const Case& c : cases)
        EXPECT_EQ(ids(Picker::listedAssets("", false, balancesOf({}), c.q)), c.listed) << c.q.toStdString();

    // Search and the held rule both apply.
    EXPECT_EQ(ids(Picker::listedAssets("", true, balancesOf({{"eth:usdc", "1"}}), QStringLiteral("usdc"))),
              IDs{"eth:usdc"});
}

// The cases show that the trailing amount is cut, not rounded: "12.345" TRX gives "12.34" and
// "0.123456789" BTC gives "0.12345678". USD₮ is padded to two places ("12.5" gives "12.50"), and
// an unread balance gives no trailing text at all.
TEST(PickerRules, RowTexts)
{
    struct Case {
        const char* id;
        std::optional<const char*> balance;
        const char* title;
        const char* network;
        std::optional<QString> trailing;
    } const cases[] = {
        {"tarvel:usdt", "12.5", "USD\u20AE", "Tarvel", QStringLiteral("12.50")},
        {"btc:btc", "0.123456789", "BTC", "Bitcoin", QStringLiteral("0.12345678")},
        {"tron:trx", "12.345", "TRX", "Tron", QStringLiteral("12.34")},
        {"base:eth", "0.1234567", "ETH", "Base", QStringLiteral("0.123456")},
        {"arb:usdt", "0", "USD\u20AE0", "Arbitrum", QStringLiteral("0.00")},
        {"bsc:usdc", std::nullopt, "USDC", "BNB Chain", std::nullopt},
    };
    for (const Case& c : cases) {
        // Turns the optional text into an optional Decimal; a missing text stays unread.
        const std::optional<Decimal> balance = c.balance ? std::optional(dec(*c.balance)) : std::nullopt;
        const RowTexts texts = Picker::rowTexts(asset(c.id), balance);
        EXPECT_EQ(texts.title, QString::fromUtf8(c.title)) << c.id;
        EXPECT_EQ(texts.detail, QString::fromUtf8(c.network)) << c.id;
        EXPECT_EQ(texts.trailing, c.trailing) << c.id;
        // No asset row has a trailing detail or a chevron.
        EXPECT_FALSE(texts.trailingDetail) << c.id;
        EXPECT_FALSE(texts.chevron) << c.id;
    }
}

// Makes WalletModel::setBalances public and takes over StagedModel's constructors, so tests can
// push balances into a live model.
class BalancedModel : public testing::StagedModel {
public:
    using StagedModel::StagedModel;
    using WalletModel::setBalances;
};

class AssetPickerTest : public ::testing::Test {
protected:
    // Makes sure a widget application exists for the widgets each test builds.
    AssetPickerTest() { testing::widgetApp(); }

    testing::TempSettings files;
    // The model keeps its settings in the fixture's temporary files.
    BalancedModel model{files, std::make_shared<testing::ManualTimers>()};
};

TEST_F(AssetPickerTest, ListsSearchesAndReportsThePick)
{
    AssetPicker picker(model);
    picker.setExclude("sol:usdc");
    // Without a search or the held rule, the list holds every coin except the excluded one.
    EXPECT_EQ(picker.listedIDs(), allBut("sol:usdc"));

    // "Solana" matches the network name. USDC on Solana would match too, but it stays out because
    // it is excluded.
    picker.searchField().edit().setText(QStringLiteral("Solana"));
    EXPECT_EQ(picker.listedIDs(), (IDs{"sol:sol", "sol:usdt"}));
    ASSERT_EQ(picker.rows().size(), 2);

    std::vector<std::string> picks;
    QObject::connect(&picker, &AssetPicker::picked, [&](const std::string& id) { picks.push_back(id); });
    // Clicking a row emits `picked` with that row's asset id.
    picker.rows()[1]->click();
    EXPECT_EQ(picks, IDs{"sol:usdt"});

    picker.searchField().edit().setText(QStringLiteral("nothing like it"));
    // A search that finds nothing leaves no rows, but the search field stays visible so the query
    // can still be changed.
    EXPECT_TRUE(picker.rows().isEmpty());
    EXPECT_TRUE(picker.searchField().isVisibleTo(&picker));
}

TEST_F(AssetPickerTest, HeldListFollowsBalancesThatArrive)
{
    AssetPicker picker(model);
    picker.setOnlyHeld(true);
    picker.setExclude("eth:usdc");
    // With nothing read, the held rule keeps only the own chain's coin.
    EXPECT_EQ(picker.listedIDs(), IDs{"tarvel:usdt"});
    // The own chain's balance is unread: its row shows nothing at the end.
    ASSERT_EQ(picker.rows().size(), 1);
    EXPECT_EQ(picker.rows()[0]->trailing(), nullptr);

    // The picker rebuilds from the model's new balances with no call on the picker itself. USDC on
    // Ethereum is held but stays out because it is excluded.
    model.setBalances({{"btc:btc", dec("0.5")}, {"eth:usdc", dec("3")}});
    EXPECT_EQ(picker.listedIDs(), (IDs{"tarvel:usdt", "btc:btc"}));
    ASSERT_EQ(picker.rows().size(), 2);
    ASSERT_NE(picker.rows()[1]->trailing(), nullptr);
    // A BTC balance of 0.5 shows as "0.5", not padded to more digits.
    EXPECT_EQ(picker.rows()[1]->trailing()->text(), QStringLiteral("0.5"));
}

} // namespace
} // namespace tarvel
