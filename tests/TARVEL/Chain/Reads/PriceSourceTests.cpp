/*
 * Tests the rule that turns an asset and a price map into a dollar price, and the PriceSource
 * through which readers reach a shared PriceTable. The rule cases run through one table-driven
 * test. The source tests show that a source sees nothing until `replace` publishes a map, and
 * nothing once the last shared_ptr to the table is reset, so the source does not keep the table
 * alive. The last test runs four reader threads against 2998 replacements to check that each map
 * returned by `current()` is whole.
 */
#include "TARVEL/Chain/Reads/PriceSource.hpp"

#include "support/CatalogueAssets.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tarvel {
namespace {

using testing::catalogueAsset;
using testing::dec;

TEST(PriceSource, DollarPriceRule)
{
    // Tether is stored as 0.9990 while the stable-coin case expects "0.999", so the check relies
    // on Decimal comparing by value rather than by text.
    const PriceMap full = {{"coingecko:ethereum", dec("3400.5")}, {"coingecko:tether", dec("0.9990")},
                           {"coingecko:solana", dec("180")}};
    const PriceMap noTether = {{"coingecko:ethereum", dec("3400.5")}};
    // A known coin with its price id cleared, so the lookup has no key to try even though the map
    // holds an ethereum price.
    Asset unpriced = catalogueAsset("eth:eth");
    unpriced.price.reset();

    struct Case {
        const char* name;
        Asset asset;
        const PriceMap& prices;
        std::optional<const char*> expected;
    };
    // The own chain's coin is pinned to 1 ahead of the tether price. Other stable coins take the
    // tether price, or 1 when it is absent. Plain coins need their own id in the map and otherwise
    // give nullopt.
    const Case cases[] = {
        {"own chain's coin is 1 even with a tether price", catalogueAsset("tarvel:usdt"), full, "1"},
        {"stable coin at the tether price", catalogueAsset("arb:usdt"), full, "0.999"},
        {"stable coin without a tether price", catalogueAsset("sol:usdc"), noTether, "1"},
        {"coin at its own price id", catalogueAsset("base:eth"), full, "3400.5"},
        {"coin whose id is missing", catalogueAsset("btc:btc"), full, std::nullopt},
        {"coin without a price id", unpriced, full, std::nullopt},
        {"empty table", catalogueAsset("sol:sol"), PriceMap{}, std::nullopt},
    };
    for (const auto& c : cases) {
        // Labels any failure below with the case name, since all cases share one loop.
        SCOPED_TRACE(c.name);
        const auto price = dollarPrice(c.asset, c.prices);
        if (c.expected)
            EXPECT_EQ(price, dec(*c.expected));
        else
            EXPECT_EQ(price, std::nullopt);
    }
}

TEST(PriceSource, ReachesTheTableOnlyWhileItsOwnerKeepsIt)
{
    const Asset sol = catalogueAsset("sol:sol");
    // A default-constructed source reaches no table at all.
    EXPECT_EQ(priceThrough(PriceSource(), sol), std::nullopt) << "no source";

    auto table = std::make_shared<PriceTable>();
    // The source is made from the shared_ptr; the checks after `table.reset()` show it does not
    // extend the table's life.
    const PriceSource source = table;
    // A table that exists but has never been given a map prices nothing.
    EXPECT_EQ(priceThrough(source, sol), std::nullopt) << "nothing published yet";
    table->replace({{"coingecko:solana", dec("180")}});
    EXPECT_EQ(priceThrough(source, sol), dec("180"));

    // Drops the only owning pointer, so the source can no longer reach the table and pricing falls
    // back to nullopt.
    table.reset();
    EXPECT_EQ(priceThrough(source, sol), std::nullopt) << "owner gone";
}

TEST(PriceSource, ReadersOnOtherThreadsSeeWholeTablesWhileTheAppReplacesThem)
{
    // Each table prices every coin at its generation number; a reader that ever saw two
    // generations in one table, or a torn one, would catch it.
    const auto tableOf = [](int generation) {
        // Every coin in one generation gets the same price, e.g. generation 7 prices ethereum,
        // solana and tether all at 7.
        const Decimal price(generation);
        return PriceMap{{"coingecko:ethereum", price}, {"coingecko:solana", price}, {"coingecko:tether", price}};
    };
    auto table = std::make_shared<PriceTable>();
    // Publishes generation 1 before any reader starts, so `current()` always has a map and `at`
    // always finds its keys.
    table->replace(tableOf(1));
    const PriceSource source = table;

    std::atomic<bool> stop = false;
    std::atomic<int> mixed = 0;
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            while (!stop) {
                // Locks once per loop and takes one snapshot; all three lookups read that
                // snapshot, even if the writer replaces the table meanwhile.
                const auto locked = source.lock();
                const auto prices = locked->current();
                const Decimal& first = prices->at("coingecko:ethereum");
                if (prices->at("coingecko:solana") != first || prices->at("coingecko:tether") != first)
                    ++mixed;
                // eth:eth is priced from the ethereum entry, which is at least 1 in every
                // generation, so a nullopt here counts as a fault.
                if (locked->price(catalogueAsset("eth:eth")) == std::nullopt)
                    ++mixed;
            }
        });
    // Generations 2 to 2999 are published while the readers run.
    for (int generation = 2; generation < 3000; ++generation)
        table->replace(tableOf(generation));
    // Set only after the last replace, so readers overlap every replacement before they leave
    // their loops.
    stop = true;
    for (auto& reader : readers)
        reader.join();
    // The counter is shared by all four readers, so one bad snapshot anywhere fails the test.
    EXPECT_EQ(mixed, 0);
}

} // namespace
} // namespace tarvel
