/*
 * Tests the screenshot support: the sample account Screenshot builds, how a page name becomes a
 * PageChoice, the lines printed for addresses and errors, and the build's demo wallet. Later tests
 * run WalletModel::openForScreenshot and createDemoWallet against a FakeSigner and a loopback
 * TestServer. The fixture builds the model lazily on first use, and its helpers spin the event
 * loop until the completion callback fires.
 */
#include "TARVEL/Model/Screenshot.hpp"

#include "TARVEL/Chain/Net/EndpointSettings.hpp"
#include "TARVEL/Chain/support/FakeSigner.hpp"
#include "TARVEL/Chain/support/TestServer.hpp"
#include "TARVEL/Model/DemoWallet.hpp"
#include "TarvelKit/Wallet/BIP39.hpp"
#include "support/ModelTestSupport.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tarvel {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Kind = WalletModel::Page::Kind;
using Screenshot::PageChoice;

// The lower-case form of fullStatus's EVM address. The open test expects the sample transactions
// to carry it in this case.
const std::string me = "0x52908400098527886e0f7030069857d2e4169ee7";
const std::string bridge = "0x00000000000000000000000000000000b51d6e00";
const std::string stranger = "0x7a2f4c3b1d9e8f6a5b4c3d2e1f0a9b8c7d6e5f41";
// textLines reads the first three addresses back as evm, tron and solana.
const SignerStatus fullStatus{true, "password", "0x52908400098527886E0F7030069857D2E4169EE7",
                              "TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t", "7xKXtg2CW87d97TXJSDpbD5jBkheTqA83TZRuJosgAsU",
                              "bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq"};

TEST(ScreenshotSamples, TheAccountHoldsTheFiveSamplesAtTheirAgesBeforeNow)
{
    // One instant is passed in and reused, so each expected time can be computed from the same
    // clock reading.
    const auto now = std::chrono::system_clock::now();
    const NetAccount account = Screenshot::sampleAccount(me, bridge, now);
    EXPECT_EQ(account.balance, *Decimal::parse("1250.5"));
    EXPECT_EQ(account.nonce, 4u);
    EXPECT_FALSE(account.frozen);

    struct Expected {
        const char* hash;
        const char* type;
        std::string from;
        std::string to;
        const char* amount;
        std::chrono::hours age;
        std::optional<std::string> memo;
        std::optional<std::string> source;
    };
    // Rows are in list order, and ages grow from 2h to 75h, so the account lists its newest
    // transaction first.
    const std::vector<Expected> expected = {
        {"0xa1", "transfer", stranger, me, "250", 2h, "Invoice 1042", std::nullopt},
        {"0xa2", "transfer", me, stranger, "42.5", 5h, std::nullopt, std::nullopt},
        {"0xa3", "bridge_in", bridge, me, "1000", 26h, std::nullopt, "solana"},
        {"0xa4", "transfer", me, bridge, "100", 50h, "out:tron:TQrY8tryqsYVCYS3MFbtffiPp2ccyn4STm", std::nullopt},
        {"0xa5", "mint", "0x0000000000000000000000000000000000000000", me, "143", 75h, std::nullopt, std::nullopt},
    };
    ASSERT_EQ(account.transactions.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const NetTx& tx = account.transactions[i];
        const Expected& want = expected[i];
        SCOPED_TRACE(want.hash);
        EXPECT_EQ(tx.hash, want.hash);
        EXPECT_EQ(tx.type, want.type);
        EXPECT_EQ(tx.from, want.from);
        EXPECT_EQ(tx.to, want.to);
        EXPECT_EQ(tx.amount, *Decimal::parse(want.amount));
        EXPECT_EQ(tx.fee, *Decimal::parse("0.01"));
        EXPECT_EQ(tx.status, "ok");
        EXPECT_EQ(tx.memo, want.memo);
        EXPECT_EQ(tx.sourceChain, want.source);
        // The time travels as milliseconds in a JSON number.
        const auto off = tx.time - (now - want.age);
        EXPECT_LT(std::chrono::abs(off), 1ms);
    }
}

TEST(ScreenshotSamples, WithoutAddressesTheSamplesStillList)
{
    // With an empty own address the samples are still built, and that empty string goes into the
    // address fields unchecked.
    const NetAccount account = Screenshot::sampleAccount("", bridge, std::chrono::system_clock::now());
    EXPECT_EQ(account.transactions.size(), 5u);
    EXPECT_EQ(account.transactions.at(0).to, "");
}

TEST(ScreenshotPages, ANameOpensItsPage)
{
    struct Case {
        const char* name;
        PageChoice choice;
    };
    // A default Stack is the home state that unmatched names fall back to.
    const WalletModel::Stack home;
    // The second field is the receive tab: any non-empty suffix, here "x", selects tab 1 and an
    // empty suffix selects 0. Send and token default to the asset "tarvel:usdt". Names are
    // case-sensitive, so "Receive" opens home.
    const std::vector<Case> cases = {
        {"receive", {{Kind::receive}, 0, std::nullopt}},
        {"receive:x", {{Kind::receive}, 1, std::nullopt}},
        {"receive:", {{Kind::receive}, 0, std::nullopt}},
        {"send", {{Kind::send}, std::nullopt, "tarvel:usdt"}},
        {"send:sol:usdc", {{Kind::send}, std::nullopt, "sol:usdc"}},
        // Everything after the first colon is the asset id.
        {"token:sol:usdc", {{WalletModel::Page::token("sol:usdc")}, std::nullopt, std::nullopt}},
        {"token", {{WalletModel::Page::token("tarvel:usdt")}, std::nullopt, std::nullopt}},
        {"swap", {{Kind::swap}, std::nullopt, std::nullopt}},
        {"activity", {{Kind::activity}, std::nullopt, std::nullopt}},
        {"settings", {{Kind::settings}, std::nullopt, std::nullopt}},
        {"contacts", {{Kind::contacts}, std::nullopt, std::nullopt}},
        // Empty parts before the name are dropped.
        {"::token:eth:eth", {{WalletModel::Page::token("eth:eth")}, std::nullopt, std::nullopt}},
        {"", {home, std::nullopt, std::nullopt}},
        {":", {home, std::nullopt, std::nullopt}},
        {"unknown", {home, std::nullopt, std::nullopt}},
        {"Receive", {home, std::nullopt, std::nullopt}},
        {"review", {home, std::nullopt, std::nullopt}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        // The whole choice is compared, so the stack, the tab and the asset must all match.
        EXPECT_EQ(Screenshot::pageChoice(item.name), item.choice);
    }
}

TEST(ScreenshotText, AddressesWhenAllThreeAreKnownAndTheErrorWhenThereIsOne)
{
    // Dropping only the Solana address removes the whole ADDRS line, as the third row expects.
    SignerStatus noSolana = fullStatus;
    noSolana.solana.reset();
    const std::string addrs = "ADDRS " + *fullStatus.evm + " " + *fullStatus.tron + " " + *fullStatus.solana + "\n";
    const QString problem = QStringLiteral("The Signer isn't running.");
    struct Case {
        const char* name;
        SignerStatus status;
        std::optional<QString> error;
        std::string text;
    };
    // An error line follows any address line, each line ends in a newline, and an error is printed
    // even when there is no wallet.
    const std::vector<Case> cases = {
        {"wallet", fullStatus, std::nullopt, addrs},
        {"wallet and error", fullStatus, problem, addrs + "ERROR The Signer isn't running.\n"},
        {"no Solana address", noSolana, std::nullopt, ""},
        {"no wallet, error", SignerStatus(true), problem, "ERROR The Signer isn't running.\n"},
        {"nothing", SignerStatus(true), std::nullopt, ""},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(Screenshot::textLines(item.status, item.error), item.text);
    }
}

TEST(DemoWallet, TheBuildsPhraseAndPasswordMakeAWallet)
{
    // The phrase must pass BIP39 decoding without throwing. Eleven single spaces mean twelve
    // words.
    EXPECT_NO_THROW(BIP39::entropy(DemoWallet::phrase));
    EXPECT_EQ(std::count(DemoWallet::phrase.begin(), DemoWallet::phrase.end(), ' '), 11) << "12 words";
    EXPECT_GE(DemoWallet::password.size(), 8u) << "the Signer takes no shorter password";
}

// The model with its state open for setting up a case.
class ShotModel : public WalletModel {
public:
    using WalletModel::WalletModel;
    using WalletModel::setStack;
    using WalletModel::setStatus;
};

// A model on a stand-in Signer, with the own chain's API (the bridge's vault list) on a loopback server.
class OpenForScreenshotTest : public ::testing::Test {
protected:
    OpenForScreenshotTest()
    {
        // The Qt application must exist before the model or any network object is made.
        testing::qtApp();
        EndpointSettings settings = EndpointSettings::builtIn();
        // Pointing the site base at the loopback server sends the model's bridge reads there.
        settings.tarvelSiteBase = server.url("");
        endpoints.emplace(std::move(settings));
        server.reply("/api/v1/bridge", {.body = R"({"vaults":[{"chain":"solana","vault":"SoVault"}]})"});
        // By default the signer answers every request with a status that has no wallet in it.
        signer.reply(json{{"v", 1}, {"ok", true}, {"status", SignerStatus(true).toJSON()}}.dump());
    }

    ShotModel& model()
    {
        if (!model_) {
            // The URL-opening callback ignores every URL it is given.
            WalletServices services{files.settings(), std::make_shared<testing::ManualTimers>(), [](const QUrl&) {}};
            services.signer = std::make_shared<SignerClient>(signer.endpoint());
            services.screenshotMode = true;
            model_ = std::make_unique<ShotModel>(std::move(services));
        }
        return *model_;
    }

    void open(const std::string& name)
    {
        bool ended = false;
        // An ASSERT failure inside this void helper returns only from the helper, so the calling
        // test carries on after the failure is recorded.
        model().openForScreenshot(name, [&] { ended = true; });
        ASSERT_TRUE(testing::processEventsUntil([&] { return ended; }));
    }

    std::size_t bridgeReads() const
    {
        std::size_t count = 0;
        // Only requests to the bridge path are counted. Other paths are ignored.
        for (const auto& request : server.requests())
            count += request.path == "/api/v1/bridge" ? 1 : 0;
        return count;
    }

    // Members are destroyed in reverse order, so model_, declared last, goes first, before the
    // signer and server it talks to.
    testing::TestServer server;
    testing::ScopedTrust trust;
    // Kept optional so the override can be emplaced after its settings point at the loopback
    // server.
    std::optional<Endpoints::TestOverride> endpoints;
    testing::FakeSigner signer;
    testing::TempSettings files;

private:
    std::unique_ptr<ShotModel> model_;
};

TEST_F(OpenForScreenshotTest, MarksTheCopyUnlockedFillsTheSamplesAndVaultsAndOpensThePage)
{
    model().setStatus(fullStatus);
    // The stack is preset so the test can show that opening a page replaces it.
    model().setStack({Kind::settings, Kind::contacts});
    open("receive:qr");

    EXPECT_FALSE(model().status().locked);
    // The status is unlocked in the model without a request to the signer.
    EXPECT_TRUE(signer.requests().empty()) << "the Signer is not asked";
    ASSERT_TRUE(model().account());
    EXPECT_EQ(model().account()->balance, *Decimal::parse("1250.5"));
    ASSERT_EQ(model().account()->transactions.size(), 5u);
    EXPECT_EQ(model().account()->transactions[0].to, me) << "the wallet's own address, lower case";
    // Transaction 2 is the bridge_in sample, whose sender must be the network's bridge address.
    EXPECT_EQ(model().account()->transactions[2].from, model().network().bridge);
    ASSERT_EQ(model().bridgeVaults().size(), 1u);
    EXPECT_EQ(model().bridgeVaults()[0].vault, "SoVault");
    EXPECT_EQ(model().stack(), (WalletModel::Stack{Kind::receive})) << "the stack is replaced, not pushed";
    // The "qr" suffix selects receive tab 1.
    EXPECT_EQ(model().receiveTab(), 1);
}

TEST_F(OpenForScreenshotTest, AFailedBridgeListingLeavesNoVaultsAndThePageStillOpens)
{
    // This overrides the fixture's bridge reply with a server error.
    server.reply("/api/v1/bridge", {.status = 500, .body = "{}"});
    model().setStatus(fullStatus);
    // The preset asset must be overwritten by the "send" default, "tarvel:usdt".
    model().setSendAsset("eth:eth");
    open("send");
    EXPECT_TRUE(model().bridgeVaults().empty());
    EXPECT_EQ(model().page(), WalletModel::Page(Kind::send));
    EXPECT_EQ(model().sendAsset(), "tarvel:usdt");
}

TEST_F(OpenForScreenshotTest, VaultsAlreadyKnownAreNotReadAgain)
{
    model().setStatus(fullStatus);
    Bridge::Vault known;
    known.chain = "tron";
    known.vault = "TVault";
    // Vaults that are already present make the open skip the bridge read entirely.
    model().setBridgeVaults({known});
    open("nowhere");
    EXPECT_EQ(bridgeReads(), 0u);
    EXPECT_EQ(model().bridgeVaults(), (WalletModel::Vaults{known}));
    EXPECT_TRUE(model().stack().empty()) << "an unknown name opens home";
}

TEST_F(OpenForScreenshotTest, TheDemoWalletIsCreatedFromTheBuildsPhraseAndPassword)
{
    // Only the EVM address of this status is checked afterwards.
    const SignerStatus created{false, "password", DemoWallet::evmAddress(), "T", "S", "bc1"};
    signer.answerWith([&](const json&) { return json{{"v", 1}, {"ok", true}, {"status", created.toJSON()}}.dump(); });
    // A successful creation must clear this earlier error.
    model().setErrorMessage(QStringLiteral("An earlier problem."));
    bool ended = false;
    model().createDemoWallet([&] { ended = true; });
    // The model is marked busy synchronously, before the signer's reply is processed.
    EXPECT_TRUE(model().busy());
    ASSERT_TRUE(testing::processEventsUntil([&] { return ended; }));

    ASSERT_EQ(signer.requests().size(), 1u);
    const json request = signer.requests()[0];
    EXPECT_EQ(request.at("kind"), "createFromPhrase");
    std::string words;
    // The words array is joined with single spaces so it can be compared with the phrase.
    for (const auto& word : request.at("words"))
        words += (words.empty() ? "" : " ") + word.get<std::string>();
    EXPECT_EQ(words, DemoWallet::phrase);
    EXPECT_EQ(request.at("password"), DemoWallet::password);
    EXPECT_EQ(model().status().evm, DemoWallet::evmAddress());
    EXPECT_TRUE(model().isDemoWallet());
    EXPECT_EQ(model().errorMessage(), std::nullopt);
    EXPECT_FALSE(model().busy());
}

TEST_F(OpenForScreenshotTest, ARefusedDemoWalletShowsTheSignersSentence)
{
    // On refusal the signer's own sentence becomes the error message verbatim, and busy is
    // cleared.
    signer.answerWith([](const json&) { return json{{"v", 1}, {"ok", false}, {"error", "A wallet exists."}}.dump(); });
    bool ended = false;
    model().createDemoWallet([&] { ended = true; });
    ASSERT_TRUE(testing::processEventsUntil([&] { return ended; }));
    EXPECT_EQ(model().errorMessage(), QStringLiteral("A wallet exists."));
    EXPECT_FALSE(model().busy());
}

} // namespace
} // namespace tarvel
