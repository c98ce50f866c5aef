/*
 * Tests the contact book that WalletModel keeps in settings as a JSON array under
 * Contact::settingsKey. Adding a contact stores the fields exactly as given, with a fresh
 * uppercase UUID as the id. Loading skips damaged entries, and an unreadable value stays untouched
 * until the next change. Deleting removes every entry with the id and always rewrites, while a
 * list that can't be encoded leaves the stored bytes alone. Name lookup ignores letter case, and
 * contactsValid filters by the address's format for each chain. What is stored is read through
 * reopened settings, as the app's next start would read it.
 */
#include "TARVEL/Model/Contacts.hpp"
#include "TARVEL/Model/WalletModel.hpp"

#include "support/ModelTestSupport.hpp"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSettings>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace tarvel {
namespace {

const std::string evmAddress = "0x52908400098527886E0F7030069857D2E4169EE7";
const std::string solanaAddress = "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v";
const std::string tronAddress = "TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t";
const std::string bitcoinAddress = "bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4";

class ContactsTest : public ::testing::Test {
protected:
    ContactsTest() { testing::qtApp(); }

    std::unique_ptr<WalletModel> startModel()
    {
        // The services are the test's settings, the manual timers, and a URL callback that ignores
        // its argument.
        return std::make_unique<WalletModel>(WalletServices{files.settings(), timers, [](const QUrl&) {}});
    }

    void store(const std::string& json) { files.settings()->setValue(Contact::settingsKey, QByteArray::fromStdString(json)); }

    // What the next start of the app would read.
    nlohmann::json stored() const
    {
        // Reopening reads the settings afresh, so only what was really written counts.
        const QByteArray bytes = files.reopen()->value(Contact::settingsKey).toByteArray();
        return nlohmann::json::parse(bytes.begin(), bytes.end());
    }

    static std::vector<std::string> names(const std::vector<Contact>& contacts)
    {
        std::vector<std::string> result;
        for (const auto& contact : contacts)
            result.push_back(contact.name);
        return result;
    }

    testing::TempSettings files;
    std::shared_ptr<testing::ManualTimers> timers = std::make_shared<testing::ManualTimers>();
};

TEST_F(ContactsTest, FirstAddStoresOneContactWithAFreshIDAndSaysSo)
{
    auto model = startModel();
    ASSERT_TRUE(model->contacts().empty());

    // Spaces are neither trimmed nor normalised.
    model->addContact("Ana ", " " + evmAddress, "eth"); // kept exactly as given

    ASSERT_EQ(model->contacts().size(), 1u);
    const Contact& added = model->contacts().front();
    // The id takes the 8-4-4-4-12 form in uppercase hexadecimal.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(QString::fromStdString(added.id))
                    .hasMatch())
        << added.id;
    EXPECT_EQ(added.name, "Ana ");
    EXPECT_EQ(added.address, " " + evmAddress);
    EXPECT_EQ(model->toast(), QStringLiteral("Contact saved"));
    const nlohmann::json expected = nlohmann::json::array(
        {{{"id", added.id}, {"name", "Ana "}, {"address", " " + evmAddress}, {"network", "eth"}}});
    EXPECT_EQ(stored(), expected);

    model->addContact("Ana", evmAddress, "eth");
    // Identical-looking contacts are allowed; each one gets its own id.
    EXPECT_NE(model->contacts()[0].id, model->contacts()[1].id);
    EXPECT_EQ(startModel()->contacts(), model->contacts()); // the next start reads the same book
}

TEST_F(ContactsTest, ADamagedEntryCostsOnlyItself)
{
    // B lacks a network, D has a numeric name, E has a null address, and 42 and "F" are not
    // objects: all of these are skipped, while C's extra key is ignored.
    store(R"([
        {"id": "A", "name": "Ana", "address": "0xa", "network": "eth"},
        {"id": "B", "name": "Ben", "address": "0xb"},
        {"id": "C", "name": "Cleo", "address": "0xc", "network": "sol", "note": "extra keys are ignored"},
        {"id": "D", "name": 5, "address": "0xd", "network": "eth"},
        {"id": "E", "name": "Eve", "address": null, "network": "eth"},
        42,
        "F",
        {"id": "G", "name": "Gus", "address": "0xg", "network": "tron"}
    ])");

    auto model = startModel();
    EXPECT_EQ(names(model->contacts()), (std::vector<std::string>{"Ana", "Cleo", "Gus"}));

    // A later change rewrites the book with the good contacts kept.
    model->addContact("Hal", "0xh", "eth");
    // The rewrite keeps only the contacts that loaded, so the damaged entries leave storage.
    const auto reloaded = Contact::load(*files.reopen());
    EXPECT_EQ(names(reloaded), (std::vector<std::string>{"Ana", "Cleo", "Gus", "Hal"}));
}

TEST_F(ContactsTest, AnUnreadableValueLoadsEmptyAndStaysUntilTheNextChange)
{
    // Truncated JSON, an object instead of an array, a QString instead of bytes, and empty bytes.
    const std::vector<std::pair<const char*, QVariant>> values = {
        {"not JSON", QByteArray("[{\"id\": ")},
        {"not an array", QByteArray(R"({"id": "A", "name": "Ana", "address": "0xa", "network": "eth"})")},
        {"not bytes", QStringLiteral(R"([{"id": "A", "name": "Ana", "address": "0xa", "network": "eth"}])")},
        {"empty", QByteArray()},
    };
    for (const auto& [name, value] : values) {
        SCOPED_TRACE(name);
        files.settings()->setValue(Contact::settingsKey, value);

        auto model = startModel();

        EXPECT_TRUE(model->contacts().empty());
        // Loading never writes, so the bad value stays byte for byte.
        EXPECT_EQ(files.reopen()->value(Contact::settingsKey), value);
    }
}

TEST_F(ContactsTest, DeleteRemovesEveryEntryWithTheIDAndAlwaysRewrites)
{
    store(R"([
        {"id": "A", "name": "Ana", "address": "0xa", "network": "eth"},
        {"id": "B", "name": "Ben", "address": "0xb", "network": "eth"},
        {"id": "A", "name": "Ana again", "address": "0xa2", "network": "eth"},
        {"id": "C", "name": "Cleo", "address": "0xc", "network": "eth"}
    ])");
    auto model = startModel();

    // Both entries with id "A" go, even though their names and addresses differ.
    model->deleteContact("A");
    EXPECT_EQ(names(model->contacts()), (std::vector<std::string>{"Ben", "Cleo"}));
    EXPECT_EQ(names(Contact::load(*files.reopen())), (std::vector<std::string>{"Ben", "Cleo"}));

    // An unknown id writes the same list back (pretty-printed input becomes the compact form).
    store(R"([ {"id": "B", "name": "Ben", "address": "0xb", "network": "eth"},
               {"id": "C", "name": "Cleo", "address": "0xc", "network": "eth"} ])");
    const QByteArray before = files.reopen()->value(Contact::settingsKey).toByteArray();
    // An unknown id removes nothing but still rewrites: the bytes change to the compact form while
    // the JSON stays equal.
    model->deleteContact("Z");
    EXPECT_EQ(names(model->contacts()), (std::vector<std::string>{"Ben", "Cleo"}));
    EXPECT_NE(files.reopen()->value(Contact::settingsKey).toByteArray(), before);
    EXPECT_EQ(stored(), nlohmann::json::parse(before.begin(), before.end()));
    // A delete shows no toast.
    EXPECT_EQ(model->toast(), std::nullopt);
}

TEST_F(ContactsTest, AListThatCannotBeEncodedLeavesTheStoredBookAsItWas)
{
    store(R"([{"id": "A", "name": "Ana", "address": "0xa", "network": "eth"}])");
    const QByteArray before = files.reopen()->value(Contact::settingsKey).toByteArray();
    auto model = startModel();

    // The model keeps the new contact in memory, while the stored bytes stay as they were.
    model->addContact("\xff\xfe", "0xb", "eth"); // not UTF-8

    EXPECT_EQ(model->contacts().size(), 2u);
    EXPECT_EQ(files.reopen()->value(Contact::settingsKey).toByteArray(), before);
}

TEST_F(ContactsTest, NameLookupTakesTheFirstMatchIgnoringLetterCase)
{
    store(R"([
        {"id": "A", "name": "Ana", "address": "0x52908400098527886E0F7030069857D2E4169EE7", "network": "eth"},
        {"id": "B", "name": "Ben", "address": "0x52908400098527886e0f7030069857d2e4169ee7", "network": "eth"},
        {"id": "C", "name": "Cleo", "address": "TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t", "network": "tron"}
    ])");
    auto model = startModel();

    struct Case {
        std::string address;
        std::optional<std::string> name;
    };
    // Ana's and Ben's addresses differ only in case, so the first in the book wins. An uppercase
    // "0X" prefix still matches, an address one character short matches nothing, and so does the
    // empty string.
    const Case cases[] = {
        {"0x52908400098527886e0f7030069857d2e4169ee7", "Ana"},
        {"0X52908400098527886E0F7030069857D2E4169EE7", "Ana"},
        {"tr7nhqjekqxgtci8q8zy4pl8otszgjlj6t", "Cleo"},
        {"0x52908400098527886e0f7030069857d2e4169ee", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(model->contactName(c.address), c.name) << c.address;
}

TEST(ContactsValid, OffersContactsByTheirAddressNotTheirSavedNetwork)
{
    // A contact is offered by its address's format, whatever network it was saved under. "0x1234"
    // fits no chain and is never offered, and the book's order is kept.
    const std::vector<Contact> book = {
        {"1", "evm saved for tron", evmAddress, "tron"},
        {"2", "solana", solanaAddress, "sol"},
        {"3", "tron", tronAddress, "tron"},
        {"4", "bitcoin", bitcoinAddress, "btc"},
        {"5", "evm", evmAddress, "eth"},
        {"6", "broken", "0x1234", "eth"},
    };
    struct Case {
        ChainID chain;
        std::vector<std::string> offered;
    };
    const std::vector<std::string> evm = {"evm saved for tron", "evm"};
    const Case cases[] = {
        {ChainID::tarvel, evm}, {ChainID::eth, evm},  {ChainID::bsc, evm},      {ChainID::base, evm},
        {ChainID::arb, evm},    {ChainID::sol, {"solana"}}, {ChainID::tron, {"tron"}}, {ChainID::btc, {"bitcoin"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> offered;
        for (const auto& contact : contactsValid(book, c.chain))
            offered.push_back(contact.name);
        EXPECT_EQ(offered, c.offered) << Chains::rawValue(c.chain);
    }
}

} // namespace
} // namespace tarvel
