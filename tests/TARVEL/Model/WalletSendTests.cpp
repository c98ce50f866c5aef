/*
 * Tests the wallet model's send path, from the form check to the posted transfer. The form tests
 * set inputs directly and read sendProblem for the recipient and amount as they will be sent and
 * for the first problem found. WalletSendRoads puts the own chain's API, the bridge and the EVM
 * nodes on a loopback server, with a fake Signer. On it, each send goes fill, go(send), review,
 * drain, confirmSend, drain. SendModel opens the model's protected setters so tests can place
 * state without a network. It counts refresh calls so the refresh after a send can be timed on the
 * hand-moved clock.
 */
#include "TARVEL/Model/WalletModel.hpp"

#include "TARVEL/Chain/support/FakeSendNetwork.hpp"
#include "TARVEL/Chain/support/FakeSigner.hpp"
#include "TARVEL/Model/Passkeys.hpp"
#include "TarvelKit/Signing/ChainPolicy.hpp"
#include "support/FakeAuthenticator.hpp"
#include "support/ModelTestSupport.hpp"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvel {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::sendingWallet;
using Kind = WalletModel::Page::Kind;

const std::string ownMixedCase = "0x52908400098527886E0F7030069857D2E4169EE7"; // sendingWallet.evm
const std::string evmMixedCase = "0xabCDeF0123456789AbcdEf0123456789aBCDEF01"; // its checksum capitals
const std::string evmLower = "0xabcdef0123456789abcdef0123456789abcdef01";
const std::string solanaAddress = "586Z7H2vpX9qNhN2T4e9Utugie3ogjbxzGaMtM3E6HR5";
// The lower-case form of the bridge address that the fake /api/bridge serves in capitals; the
// posted transfer is expected to carry this form.
const std::string bridgeAddress = "0x00000000000000000000000000000000000b7d6e";
// Set before an action so a test can tell whether the action left the shown error alone or
// replaced it.
const QString earlier = QStringLiteral("An earlier problem.");

// The wallet of the send fixtures; a password wallet asks for the password before it signs.
SignerStatus walletStatus(std::optional<std::string> kind = std::nullopt)
{
    // The EVM address is the mixed-case one, so any check against the wallet's own address has to
    // ignore case. The other three addresses come from the fixture unchanged.
    return SignerStatus{false, std::move(kind), ownMixedCase, sendingWallet.tron, sendingWallet.solana,
                        sendingWallet.bitcoin};
}

// Turns a decimal literal into a Decimal; every literal the tests pass here is one that parses.
Decimal amount(const char* text)
{
    return *Decimal::parse(text);
}

// An own-chain account read with only its balance filled in, which is what the balance checks look
// at.
NetAccount account(const char* balance)
{
    // The remaining fields keep whatever NetAccount defaults to.
    NetAccount read;
    read.balance = amount(balance);
    return read;
}

// Builds a vault keyed and named by chain, at address "vault-<chain>", with the given withdrawal
// fee and minimum out. For example, vault("solana", "1", "5") gives the form's "At least 5 to
// Solana." and a bridge-out fee of 1.01 (1 plus the own chain's 0.01).
Bridge::Vault vault(std::string chain, const char* withdrawFee, const char* minOut)
{
    return Bridge::Vault{chain, chain, "vault-" + chain, amount(withdrawFee), Decimal(0), amount(minOut)};
}

// Lifts the protected setters into public view so each test can put the model's state in directly.
class SendModel : public WalletModel {
public:
    using WalletModel::WalletModel;
    using WalletModel::setAccount;
    using WalletModel::setBalances;
    using WalletModel::setBridgeVaults;
    using WalletModel::setNetwork;
    using WalletModel::setPrepared;
    using WalletModel::setStack;
    using WalletModel::setStatus;

    // Read by expectSucceeded and reset by tests that loop, so each case's delayed refresh can be
    // counted from zero.
    int refreshes = 0;

protected:
    // Calls ended at once, so anything waiting on a refresh carries on without touching the
    // network.
    void refresh(std::function<void()> ended) override
    {
        ++refreshes;
        if (ended)
            ended();
    }
};

// A model on a stand-in Signer and a security key in memory, with a clock moved by hand.
class SendHarness {
public:
    SendHarness()
    {
        // Makes sure a Qt application exists before the model and its timers are built.
        testing::qtApp();
        // Settings go to a temporary store, timers go to the hand-moved clock, and opening a URL
        // does nothing.
        WalletServices services{files.settings(), timers, [](const QUrl&) {}};
        // The signer client talks to the fake Signer's endpoint, so every signing request is
        // recorded and answered by the test.
        services.signer = std::make_shared<SignerClient>(signer.endpoint());
        services.passkeys = std::make_shared<Passkeys>(key);
        model = std::make_unique<SendModel>(std::move(services));
        // The wallet's addresses must be known before any form check can run, since those checks
        // compare the recipient against them.
        model->setStatus(walletStatus());
    }

    // Leaves the send network as the test set it; only asset, recipient, amount and note are
    // written, in that order.
    void fill(const std::string& asset, const std::string& to, const char* typedAmount, const char* memo = "")
    {
        model->setSendAsset(asset);
        model->setSendTo(QString::fromStdString(to));
        model->setSendAmount(QString::fromUtf8(typedAmount));
        model->setSendMemo(QString::fromUtf8(memo));
    }

    // Lets the work in flight end and hands its outcome to the model.
    void drain()
    {
        // Waits until the worker pool is idle, then delivers the posted events that carry each
        // worker's result back to the model on this thread. An ASSERT here only leaves drain, so
        // callers go on after a timeout.
        ASSERT_TRUE(testing::processEventsUntil([] { return Async::workers().activeThreadCount() == 0; }));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // Fields are destroyed in reverse order, so the model goes first, before the signer, key,
    // settings and timers it was built on.
    testing::FakeSigner signer;
    std::shared_ptr<testing::FakeAuthenticator> key = std::make_shared<testing::FakeAuthenticator>();
    testing::TempSettings files;
    std::shared_ptr<testing::ManualTimers> timers = std::make_shared<testing::ManualTimers>();
    std::unique_ptr<SendModel> model;
};

// Lets optional QStrings from the model be compared with expected std::string values, and printed
// when a check fails.
std::optional<std::string> text(const std::optional<QString>& value)
{
    return value ? std::optional<std::string>(value->toStdString()) : std::nullopt;
}

TEST(WalletSendForm, ChecksTheFormInOrderAndNormalisesWhatItSends)
{
    struct Case {
        const char* name;
        std::string asset;
        std::string net;
        std::string to;
        const char* amount;
        const char* memo;
        std::optional<const char*> ownBalance; // the own chain's account, when read
        std::map<std::string, Decimal> balances;
        // nullopt means the form names no recipient to send to, as when the address itself is
        // refused.
        std::optional<std::string> wantTo;
        std::optional<std::string> wantAmount;
        std::optional<std::string> problem;
    };
    using std::nullopt;
    const std::string tron = sendingWallet.tron;
    // Worked cases: with 10 on the own chain and a 0.01 fee, 9.98 passes (9.99 ≤ 10) and 10 fails.
    // Bridging 5 to Solana with 3 fails and names the whole fee, 1 + 0.01. With 5.5 it passes,
    // since only 5 + 0.01 is tested against the balance. A bad address and a bad amount together
    // report only the address. An empty form reports nothing.
    const Case cases[] = {
        {"not an own-chain address", "tarvel:usdt", "tarvel", "0x12", "1", "", "10", {}, nullopt, "1",
         "That isn't a Tarvel address."},
        {"this wallet, in mixed case", "tarvel:usdt", "tarvel", ownMixedCase, "1", "", "10", {}, sendingWallet.evm, "1",
         "That's this wallet."},
        {"this wallet may receive a bridge-out", "tarvel:usdt", "ethereum", ownMixedCase, "1", "", "10", {},
         sendingWallet.evm, "1", nullopt},
        {"a pasted line break is trimmed, not sent", "tarvel:usdt", "tarvel", evmMixedCase + "\r\n", "1", "", "10", {},
         evmLower, "1", nullopt},
        {"EVM recipient trimmed and lower-cased", "eth:eth", "tarvel", " \t" + evmMixedCase, "0.0000001", "", nullopt,
         {}, evmLower, "0.0000001", nullopt},
        {"Solana keeps its case; a comma is a point", "sol:sol", "tarvel", solanaAddress + " ", "1,5", "", nullopt, {},
         solanaAddress, "1.5", nullopt},
        {"too many decimals", "sol:usdc", "tarvel", solanaAddress, "1.1234567", "", nullopt, {}, solanaAddress, nullopt,
         "Enter an amount with up to 6 decimals."},
        {"zero off the own chain", "sol:sol", "tarvel", solanaAddress, "0.00", "", nullopt, {}, solanaAddress, nullopt,
         "Enter an amount with up to 9 decimals."},
        {"more than the known balance", "tron:trx", "tarvel", tron, "2", "", nullopt, {{"tron:trx", amount("1.5")}},
         tron, nullopt, "More than you have."},
        {"the known balance exactly", "tron:trx", "tarvel", tron, "1.5", "", nullopt, {{"tron:trx", amount("1.5")}},
         tron, "1.5", nullopt},
        {"own chain: room for the fee", "tarvel:usdt", "tarvel", evmLower, "9.98", "", "10", {}, evmLower, "9.98",
         nullopt},
        {"own chain: no room for the fee", "tarvel:usdt", "tarvel", evmLower, "10", "", "10", {}, evmLower, "10",
         "More than you have (fee 0.01 USD₮)."},
        {"own chain: balance not read yet", "tarvel:usdt", "tarvel", evmLower, "10", "", nullopt, {}, evmLower, "10",
         nullopt},
        {"bridge-out names the whole fee", "tarvel:usdt", "solana", solanaAddress, "5", "", "3", {}, solanaAddress, "5",
         "More than you have (fee 1.01 USD₮)."},
        {"bridge-out tests only the own chain's fee", "tarvel:usdt", "solana", solanaAddress, "5", "", "5.5", {},
         solanaAddress, "5", nullopt},
        {"bridge-out under the minimum", "tarvel:usdt", "solana", solanaAddress, "3", "", "100", {}, solanaAddress, "3",
         "At least 5 to Solana."},
        {"bridge-out to a network without a vault", "tarvel:usdt", "tron", tron, "3", "", "100", {}, tron, "3",
         "Tron isn't open on the bridge right now."},
        {"the address problem wins", "eth:usdc", "tarvel", "0x12", "1.1234567", "", nullopt, {}, nullopt, nullopt,
         "That isn't a Ethereum address."},
        {"a note with a line break", "tarvel:usdt", "tarvel", evmLower, "1", "rent\nmarch", "10", {}, evmLower, "1",
         "The note can't have line breaks."},
        {"a bridge-out has no note to check", "tarvel:usdt", "ethereum", evmLower, "1", "rent\nmarch", "10", {},
         evmLower, "1", nullopt},
        {"an empty form", "tarvel:usdt", "tarvel", "", "", "", "10", {}, nullopt, nullopt, nullopt},
    };
    // One model runs every case, so each case sets the network, all four inputs, the own balance
    // and the other balances, leaving nothing from the case before.
    SendHarness harness;
    SendModel& model = *harness.model;
    // Solana charges 1 and needs at least 5 out; Ethereum has no fee and no minimum. Tron has no
    // vault, which gives the "isn't open" case.
    model.setBridgeVaults({vault("solana", "1", "5"), vault("ethereum", "0", "0")});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model.setSendNet(c.net);
        harness.fill(c.asset, c.to, c.amount, c.memo);
        // nullopt stands for a balance not read yet, which lets any amount through on the own
        // chain.
        model.setAccount(c.ownBalance ? std::optional<NetAccount>(account(*c.ownBalance)) : nullopt);
        model.setBalances(c.balances);

        const auto check = model.sendProblem();
        EXPECT_EQ(check.to, c.wantTo);
        EXPECT_EQ(check.amount, c.wantAmount);
        EXPECT_EQ(text(check.problem), c.problem);
    }
}

// Capitals in an EVM address carry its checksum: a typo in them is refused on every network that
// takes this form of address, a move out to one included; an address without a checksum (all
// lower or all upper case) is taken. What goes out is lower case; what the person compares is
// what they gave.
TEST(WalletSendForm, ATypoInAnAddresssCapitalsIsRefusedOnEveryNetworkOfThatForm)
{
    const std::string right = "0x9858EfFD232B4033E47d90003D41EC34EcaEda94";
    const std::string lower = "0x9858effd232b4033e47d90003d41ec34ecaeda94";
    const char* const typo = "That address has a typo: its capital letters don't match its checksum.";
    // Five own-chain sends of assets that use the EVM address form, plus a bridge-out to Ethereum,
    // which takes the same form.
    const std::pair<const char*, const char*> forms[] = {
        {"tarvel:usdt", "tarvel"}, {"eth:eth", "tarvel"},  {"bsc:usdt", "tarvel"},
        {"base:usdc", "tarvel"},   {"arb:eth", "tarvel"},  {"tarvel:usdt", "ethereum"},
    };
    struct Typed {
        const char* name;
        std::string to;
        // Whether the address should be refused for a checksum mismatch.
        bool typo;
    };
    const Typed typed[] = {
        {"right capitals", right, false},
        {"one capital changed", "0x9858efFD232B4033E47d90003D41EC34EcaEda94", true},
        {"the last digit changed", "0x9858EfFD232B4033E47d90003D41EC34EcaEda95", true},
        {"all lower", lower, false},
        {"all upper", "0x9858EFFD232B4033E47D90003D41EC34ECAEDA94", false},
    };
    SendHarness harness;
    SendModel& model = *harness.model;
    // A balance of 100 so the amount of 1 never trips a balance problem and only the address
    // decides.
    model.setAccount(account("100"));
    // An open Ethereum vault with no fee or minimum, so the bridge-out case is decided by the
    // address alone.
    model.setBridgeVaults({vault("ethereum", "0", "0")});
    for (const auto& [asset, net] : forms) {
        for (const auto& t : typed) {
            SCOPED_TRACE(std::string(t.name) + ", " + asset + " to " + net);
            model.setSendNet(net);
            // The whitespace around the address tests that trimming happens before the checksum is
            // checked. shownTo is expected without that whitespace.
            harness.fill(asset, " " + t.to + "\n", "1");
            const auto check = model.sendProblem();
            EXPECT_EQ(text(check.problem), t.typo ? std::optional<std::string>(typo) : std::nullopt);
            // Every accepted spelling, mixed, lower or upper case, goes out as the same lower-case
            // address.
            EXPECT_EQ(check.to, t.typo ? std::nullopt : std::optional<std::string>(lower));
            EXPECT_EQ(check.shownTo, t.typo ? std::nullopt : std::optional<std::string>(t.to));
        }
    }
}

TEST(WalletSendForm, BridgeKeysNameTheRecipientsNetwork)
{
    SendHarness harness;
    SendModel& model = *harness.model;
    // A known network name maps to its chain, with "bnb" mapping to bsc and "arbitrum" to arb. An
    // unknown name falls back to the own chain.
    const std::pair<const char*, ChainID> cases[] = {
        {"tarvel", ChainID::tarvel}, {"bnb", ChainID::bsc}, {"arbitrum", ChainID::arb}, {"dogecoin", ChainID::tarvel}};
    for (const auto& [net, chain] : cases) {
        model.setSendNet(net);
        EXPECT_EQ(model.sendChain(), chain) << net;
    }
    // An asset from another network decides the chain whatever send network was set before.
    model.setSendAsset("base:usdc");
    EXPECT_EQ(model.sendChain(), ChainID::base) << "any other coin goes on its own network";
    model.setSendAsset("nowhere:coin");
    // An unknown asset id leaves the default own-chain USD₮ selected instead.
    EXPECT_EQ(model.selectedAsset().id, "tarvel:usdt");
    EXPECT_FALSE(model.isBridgeOut()) << "an unknown asset id is no bridge-out";
}

// The own chain's API, the bridge, the EVM nodes and the relay on one loopback server, and a
// Signer that signs own-chain texts and other networks' transactions.
class WalletSendRoads : public testing::FakeSendNetwork, public SendHarness {
protected:
    WalletSendRoads()
    {
        // Points the API and explorer at the loopback server, so every request the model makes is
        // recorded there.
        model->setNetwork(TarvelNetwork{TarvelNetwork::ID::testnet, server.url("/api"), server.url("/explorer"),
                                        "tarvel-testnet-1", false, std::string(TarvelNetwork::defaultBridge)});
        // 100 on the own chain; each send in these tests stays well under it after fees.
        model->setAccount(account("100"));
        // Solana and Tron charge 1 with a minimum of 5, and Base charges nothing with a minimum of
        // 1. The amount of 6 in the bridge-out test clears all three.
        model->setBridgeVaults({vault("solana", "1", "5"), vault("tron", "1", "5"), vault("base", "0", "1")});
        // signChain requests get back a signed transaction; any other request, own-chain texts
        // included, gets a plain signature.
        signer.answerWith([](const json& request) {
            if (request.at("kind") == "signChain")
                return json{{"v", 1}, {"ok", true}, {"signed", "0x02f8aa"}}.dump();
            return json{{"v", 1}, {"ok", true}, {"signature", "sig"}}.dump();
        });
        // The nonce is served here so an own-chain send can build its transfer.
        server.reply("/api/address/" + sendingWallet.evm, {.body = R"({"balance":"100","nonce":4})"});
        // The bridge address is served in capitals and its vault list is empty. The model's own
        // vaults, set above, decide the form checks.
        server.reply("/api/bridge", {.body = json{{"bridgeAddress", "0x00000000000000000000000000000000000B7D6E"},
                                                  {"vaults", json::array()}}
                                                 .dump()});
        // Echoes the posted sender and recipient back with a fixed hash, which the own-chain tests
        // expect to find in sent().
        server.handle("/api/tx", [](const testing::TestServer::Received& request) {
            auto body = json::parse(request.body);
            return testing::TestServer::Reply{
                .body = json{{"hash", "0xowntx"}, {"from", body["from"]}, {"to", body["to"]}}.dump()};
        });
        // Any raw EVM transaction broadcast gets hash 0xfeed, which the other-network test expects
        // in sentChain.
        answer("eth_sendRawTransaction", testing::rpcResult(R"("0xfeed")"));
    }

    // Parses each body posted to /api/tx in the order received, so back() is the transfer of the
    // latest send.
    std::vector<json> postedTransfers() const
    {
        std::vector<json> posted;
        for (const auto& request : requestsTo("/api/tx"))
            posted.push_back(json::parse(request.body));
        return posted;
    }

    // Opens the review page, then confirms, as the two pages do.
    void reviewAndConfirm()
    {
        model->go(Kind::send);
        model->review();
        drain();
        // Stops the test here if review didn't open, printing the model's error so the cause shows
        // up.
        ASSERT_EQ(model->page().kind, Kind::review) << text(model->errorMessage()).value_or("");
        model->confirmSend();
        drain();
    }

    // The result page is open and one refresh follows 2 s later.
    void expectSucceeded()
    {
        EXPECT_EQ(model->page().kind, Kind::sent);
        EXPECT_EQ(model->errorMessage(), std::nullopt);
        EXPECT_FALSE(model->busy());
        // The clock is moved to 1 ms short of 2 s and then to 2 s, which shows the refresh fires
        // exactly at 2 s and only once.
        timers->advance(1999ms);
        EXPECT_EQ(model->refreshes, 0);
        timers->advance(1ms);
        EXPECT_EQ(model->refreshes, 1);
    }
};

TEST_F(WalletSendRoads, OwnChainReviewQuotesNothing)
{
    fill("tarvel:usdt", evmMixedCase, "12.5");
    model->go(Kind::send);
    // No drain follows: an own-chain review opens the page at once, with no quote and no request
    // made.
    model->review();

    EXPECT_EQ(model->page().kind, Kind::review);
    EXPECT_EQ(model->prepared(), std::nullopt);
    EXPECT_FALSE(model->preparing());
    EXPECT_EQ(model->errorMessage(), std::nullopt);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(signer.requests().empty());
}

TEST_F(WalletSendRoads, AFormWithAProblemIsNeitherReviewedNorSent)
{
    fill("tarvel:usdt", "0x12", "12.5");
    model->go(Kind::send);
    // The earlier error has to survive review and confirm. Both refuse the form without replacing
    // it or adding a new one.
    model->setErrorMessage(earlier);
    model->review();
    // Confirming straight from the send page, with no review open, also starts nothing.
    model->confirmSend();
    drain();

    EXPECT_EQ(model->page().kind, Kind::send);
    EXPECT_EQ(model->errorMessage(), earlier);
    EXPECT_FALSE(model->busy());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(WalletSendRoads, OwnChainSendPostsTheTransferAsTyped)
{
    struct Case {
        const char* memo;
        std::optional<std::string> posted;
    };
    // An empty note leaves "memo" out of the body entirely; a note with a dash and spaces is
    // posted exactly as typed.
    for (const Case& c : {Case{"", std::nullopt}, Case{"rent – march", "rent – march"}}) {
        SCOPED_TRACE(c.memo);
        // Starts each case afresh with an empty stack and a zero refresh count, so expectSucceeded
        // counts only this case's refresh.
        model->resetSend();
        model->setStack({});
        model->refreshes = 0;
        // The leading space and comma decimal test that " 0x…" and "12,50" post as lower-case and
        // "12.5".
        fill("tarvel:usdt", " " + evmMixedCase, "12,50", c.memo);
        reviewAndConfirm();

        ASSERT_TRUE(model->sent().has_value());
        EXPECT_EQ(model->sent()->hash, "0xowntx");
        const json body = postedTransfers().back();
        EXPECT_EQ(body.at("to"), evmLower);
        EXPECT_EQ(body.at("amount"), "12.5");
        EXPECT_EQ(body.contains("memo") ? std::optional<std::string>(body.at("memo")) : std::nullopt, c.posted);
        expectSucceeded();
    }
}

TEST_F(WalletSendRoads, BridgeOutSendsToAFreshBridgeAddressWithTheDestinationInTheMemo)
{
    struct Case {
        const char* net;
        std::string to;
        const char* coin;
        std::string memo;
    };
    // The memo is "out:<network>:<recipient>:<coin>" for Solana and Base, with Base's address
    // lower-cased. For Tron it ends at the recipient, even though USDC was chosen.
    const Case cases[] = {
        {"solana", solanaAddress, "USDT", "out:solana:" + solanaAddress + ":usdt"},
        {"tron", sendingWallet.tron, "USDC", "out:tron:" + sendingWallet.tron},
        {"base", evmMixedCase, "USDC", "out:base:" + evmLower + ":usdc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.net);
        model->resetSend();
        model->setStack({});
        model->refreshes = 0;
        model->setSendNet(c.net);
        model->setSendCoin(c.coin);
        // A note is typed to show that a bridge-out drops it and posts only its own destination
        // memo.
        fill("tarvel:usdt", c.to, "6", "not sent on a bridge-out");
        // Counts bridge reads before this send, since earlier cases have already read it.
        const auto bridgeReads = requestsTo("/api/bridge").size();
        reviewAndConfirm();

        EXPECT_EQ(requestsTo("/api/bridge").size(), bridgeReads + 1) << "the bridge address is read afresh";
        const json body = postedTransfers().back();
        // The funds go to the bridge address read just now, in lower case, not to the recipient
        // typed in the form.
        EXPECT_EQ(body.at("to"), bridgeAddress);
        EXPECT_EQ(body.at("amount"), "6");
        EXPECT_EQ(body.at("memo"), c.memo);
        ASSERT_TRUE(model->sent().has_value());
        expectSucceeded();
    }
}

TEST_F(WalletSendRoads, OtherNetworkIsQuotedAtReviewAndSentAtConfirm)
{
    fill("eth:eth", evmMixedCase, "0.5");
    // Review fetches an EVM quote, and confirm has the Signer sign it and broadcasts it to the
    // node.
    reviewAndConfirm();

    ASSERT_TRUE(model->prepared().has_value()) << "the quote stays for the result page";
    EXPECT_EQ(model->prepared()->sign.to, evmLower);
    // The broadcast hash 0xfeed comes back with an Etherscan link and the chain it went on; sent()
    // stays empty because nothing went through the own chain.
    EXPECT_EQ(model->sentChain(), (SentTx{"0xfeed", "https://etherscan.io/tx/0xfeed", ChainID::eth}));
    EXPECT_EQ(model->sent(), std::nullopt);
    ASSERT_FALSE(signer.requests().empty());
    EXPECT_EQ(signer.requests().back().at("kind"), "signChain");
    expectSucceeded();

    // Leaving the result page goes home and drops both the quote and the sent transaction.
    model->back();
    EXPECT_EQ(model->page().kind, Kind::home);
    EXPECT_EQ(model->sentChain(), std::nullopt) << "leaving the result clears the send";
    EXPECT_EQ(model->prepared(), std::nullopt);
}

TEST_F(WalletSendRoads, AFailedQuoteStaysOnTheForm)
{
    // The nonce read fails, so the quote can't be built.
    answer("eth_getTransactionCount", {.status = 500, .body = "down"});
    fill("eth:eth", evmMixedCase, "0.5");
    model->go(Kind::send);
    model->review();
    // Before the worker ends, the model reports that it is preparing and still shows the form.
    EXPECT_TRUE(model->preparing());
    drain();

    EXPECT_EQ(model->page().kind, Kind::send);
    EXPECT_FALSE(model->preparing());
    EXPECT_EQ(model->prepared(), std::nullopt);
    ASSERT_TRUE(model->errorMessage().has_value());
    // Shows the quote's failure gives a message of its own, not one carried over from earlier.
    EXPECT_NE(model->errorMessage(), earlier);
    EXPECT_TRUE(signer.requests().empty());
}

TEST_F(WalletSendRoads, ConfirmFailuresStayOnTheReviewPage)
{
    fill("eth:eth", evmMixedCase, "0.5");
    model->go(Kind::send);
    model->review();
    drain();
    // Takes the real quote and dates it 1 s in the past, so confirm finds it ran out.
    Prepared expired = *model->prepared();
    expired.expires = Prepared::Clock::now() - 1s;
    model->setPrepared(expired);

    model->confirmSend();
    drain();

    EXPECT_EQ(model->page().kind, Kind::review);
    EXPECT_EQ(model->errorMessage(), QStringLiteral("The quote ran out. Review it again."));
    EXPECT_EQ(model->prepared(), expired) << "the quote is left for the user to see";
    EXPECT_EQ(model->sentChain(), std::nullopt);
    EXPECT_FALSE(model->busy());
    // Nothing is waiting on the clock, so no refresh was scheduled.
    EXPECT_EQ(timers->waiting(), 0u) << "no refresh after a failure";

    // With no quote at all, confirm neither starts nor touches the shown error.
    model->setPrepared(std::nullopt);
    model->setErrorMessage(earlier);
    model->confirmSend();
    EXPECT_FALSE(model->busy()) << "without a quote nothing starts";
    EXPECT_EQ(model->errorMessage(), earlier);
}

TEST_F(WalletSendRoads, ADismissedPasswordPromptShowsNothing)
{
    // A password wallet asks before it signs, so confirm raises a prompt instead of signing.
    model->setStatus(walletStatus("password"));
    fill("tarvel:usdt", evmLower, "1");
    // Opens review directly; an own-chain send needs no quote.
    model->go(Kind::review);
    model->setErrorMessage(earlier);
    model->confirmSend();
    ASSERT_TRUE(testing::processEventsUntil([&] { return model->passwordAsk().has_value(); }));
    // nullopt stands for a dismissed prompt; the send ends without an error, a page change or a
    // transfer.
    model->answerPassword(std::nullopt);
    drain();

    EXPECT_EQ(model->errorMessage(), earlier);
    EXPECT_EQ(model->page().kind, Kind::review);
    EXPECT_FALSE(model->busy());
    EXPECT_TRUE(postedTransfers().empty());
}

// A passkey wallet on a key that verifies by PIN: the send asks for the PIN, naming what it
// signs, and again after a wrong one; the signature request carries the key's proof alone.
TEST_F(WalletSendRoads, APasskeyWalletOnAPINKeySendsWithTheKeysProof)
{
    // 2468 is the key's right PIN; 1357 below is wrong and draws the tries-left message.
    key->verifyByPIN("2468");
    SignerStatus passkeyWallet = walletStatus("passkey");
    // The credential the Signer is expected to receive with each proof.
    passkeyWallet.credential = "-_8";
    model->setStatus(passkeyWallet);
    struct Case {
        const char* asset;
        std::string to;
        const char* amount;
        std::string signing; // the request the proof goes with
    };
    const Case cases[] = {
        {"tarvel:usdt", evmLower, "1", "sign"},
        {"eth:eth", evmMixedCase, "0.5", "signChain"},
    };
    std::size_t sends = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asset);
        ++sends;
        model->resetSend();
        model->setStack({});
        fill(c.asset, c.to, c.amount);
        model->go(Kind::send);
        model->review();
        drain();
        ASSERT_EQ(model->page().kind, Kind::review);
        // For the quoted EVM send, the prompt names the policy summary of what is signed. For the
        // own-chain send it names a fixed text that shortens the recipient.
        const QString reason = model->prepared() ? QString::fromStdString(ChainPolicy::summary(model->prepared()->sign))
                                                 : QStringLiteral("send 1 USD₮ to 0xabcd…ef01");
        model->confirmSend();
        ASSERT_TRUE(testing::processEventsUntil([&] { return model->keyAsk().has_value(); }));
        EXPECT_EQ(model->keyAsk()->reason, reason);
        model->answerPIN(SecureString("1357"));
        ASSERT_TRUE(testing::processEventsUntil([&] { return model->keyAsk() && model->keyAsk()->problem; }));
        EXPECT_EQ(model->keyAsk()->problem, QStringLiteral("Wrong PIN. 7 tries left."));
        model->answerPIN(SecureString("2468"));
        ASSERT_TRUE(testing::processEventsUntil([&] { return model->page().kind == Kind::sent; }))
            << text(model->errorMessage()).value_or("");

        EXPECT_EQ(model->keyAsk(), std::nullopt);
        std::vector<json> proved;
        for (const auto& request : signer.requests())
            if (request.contains("prf"))
                proved.push_back(request);
        // Signer requests pile up across cases, so after the nth send exactly n of them carry a
        // proof.
        ASSERT_EQ(proved.size(), sends) << "one proof for each send";
        EXPECT_EQ(proved.back().at("kind"), c.signing);
        EXPECT_EQ(proved.back().at("credential"), "-_8");
        // The request carries the key's proof, the right PIN never appears in it, and no password
        // field is set.
        EXPECT_FALSE(proved.back().contains("password"));
        EXPECT_EQ(proved.back().dump().find("2468"), std::string::npos);
    }
}

TEST_F(WalletSendRoads, ASecondConfirmWhileSendingStartsNothing)
{
    fill("tarvel:usdt", evmLower, "1");
    model->go(Kind::review);
    // Holds Signer requests unanswered, so the first confirm is still busy when the second comes
    // in.
    signer.hold();
    model->confirmSend();
    ASSERT_TRUE(signer.waitForHeld(1));
    model->confirmSend();
    // The second confirm leaves the first send running and starts no request of its own.
    EXPECT_TRUE(model->busy());

    signer.answerHeld(0, json{{"v", 1}, {"ok", true}, {"signature", "sig"}}.dump());
    // The transfer's own signing asks the GUI thread for its proof first.
    ASSERT_TRUE(testing::processEventsUntil([&] { return signer.requests().size() == 2; }))
        << "the transfer itself is signed next";
    signer.answerHeld(1, json{{"v", 1}, {"ok", true}, {"signature", "sig"}}.dump());
    drain();

    // One transfer and two Signer requests in all show the repeated confirm added nothing.
    EXPECT_EQ(postedTransfers().size(), 1u);
    EXPECT_EQ(signer.requests().size(), 2u);
    EXPECT_EQ(model->page().kind, Kind::sent);
}

} // namespace
} // namespace tarvel
