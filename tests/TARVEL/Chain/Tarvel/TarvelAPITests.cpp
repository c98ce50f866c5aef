/*
 * Tests TarvelAPI against a local TestServer and a FakeSigner reached through SignerClient, with a
 * clock the fixture controls through `now`. The fixture makes the server answer the wallet's
 * account path with nonce 9, and makes the signer answer each sign request with "sig-" plus the
 * intent kind, so every pass header and transfer signature can be predicted. Tests check that a
 * read pass is signed once and reused until near expiry, that a transfer reads the nonce, asks for
 * proof, signs and only then posts, and that each failure comes back as exception text through
 * outcome.
 */
#include "TARVEL/Chain/Tarvel/TarvelAPI.hpp"

#include "TARVEL/Chain/Net/HTTP.hpp"
#include "TARVEL/Chain/Send/SignerClient.hpp"
#include "support/FakeSigner.hpp"
#include "support/JSONPrinting.hpp"
#include "support/TestServer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tarvel {
namespace {

using nlohmann::json;
using testing::FakeSigner;
using testing::ScopedTrust;
using testing::TestServer;

// Start of the fixture clock in milliseconds; tests move `now` forward from here to age the read
// pass.
constexpr std::uint64_t start = 1'700'000'000'000;
// The lower-cased form of the address handed to api, which is how it appears in paths, messages
// and pass headers.
const std::string wallet = "0x00000000000000000000000000000000000abcde";

// Turns success and failure into one comparable string: the operation's result, or "error: " plus
// the message of any std::exception it throws.
std::string outcome(const std::function<std::string()>& operation)
{
    try {
        return operation();
    } catch (const std::exception& error) {
        return std::string("error: ") + error.what();
    }
}

// A Signer that signs every text with a signature naming the intent's kind.
std::string signatureReply(const json& request)
{
    // Only the intent kind shapes the signature, so a read pass signs as "sig-tarvel-read" and a
    // transfer as "sig-tarvel-transfer".
    std::string kind = request.at("intent").at("kind");
    return json{{"v", 1}, {"ok", true}, {"signature", "sig-" + kind}}.dump();
}

// Members are built in declaration order, so signer exists before client takes its endpoint, and
// server exists before network takes its URLs.
struct APIFixture : ::testing::Test {
    TestServer server;
    ScopedTrust trust;
    FakeSigner signer;
    SignerClient client{signer.endpoint()};
    // The api reads this through its clock lambda on each call, so assigning it between calls
    // changes what api sees as the current time.
    std::uint64_t now = start;
    TarvelNetwork network{TarvelNetwork::ID::testnet,
                          server.url("/api/v1"),
                          server.url("/explorer"),
                          "tarvel-testnet-1",
                          false,
                          std::string(TarvelNetwork::defaultBridge)};
    // Given in mixed case: the client keeps it lower-cased.
    TarvelAPI api{network, "0x00000000000000000000000000000000000ABCDE", client, [this] { return now; }};

    APIFixture()
    {
        signer.answerWith(signatureReply);
        // Default account reply; its nonce 9 is what transfers must copy into their message and
        // posted body.
        server.reply("/api/v1/address/" + wallet, {.body = R"({"balance":"5","nonce":9})"});
    }

    // Intent kinds of every signing request made so far, oldest first, for comparing which steps
    // asked the signer.
    std::vector<std::string> signedKinds() const
    {
        std::vector<std::string> kinds;
        for (const auto& request : signer.requests())
            kinds.push_back(request.at("intent").at("kind"));
        return kinds;
    }
};

TEST_F(APIFixture, ReadsCarryAPassSignedForTenMinutes)
{
    auto account = api.account(50);
    EXPECT_EQ(account.nonce, 9u);

    ASSERT_EQ(signer.requests().size(), 1u);
    auto sent = signer.requests().at(0);
    // A pass lasts 600000 ms, so here it runs until 1700000600000.
    std::string until = std::to_string(start + 600000);
    EXPECT_EQ(sent, json::parse(R"({"v":1,"kind":"sign","intent":{"kind":"tarvel-read"},"message":)" +
                                json("Tarvel Network read\nChain: tarvel-testnet-1\nAddress: " + wallet +
                                     "\nUntil: " + until)
                                    .dump() +
                                "}"))
        << "a read pass asks for no proof and names nothing but its kind";
    ASSERT_EQ(server.requests().size(), 1u);
    auto request = server.requests().at(0);
    EXPECT_EQ(request.target, "/api/v1/address/" + wallet + "?limit=50");
    // The header joins wallet, expiry and signature with dots, for example
    // "…abcde.1700000600000.sig-tarvel-read".
    EXPECT_EQ(request.header("x-tarvel-read"), wallet + "." + until + ".sig-tarvel-read");
    EXPECT_EQ(api.readPass(), request.header("x-tarvel-read"));
    EXPECT_EQ(signer.requests().size(), 1u) << "the cached pass is reused";
}

TEST_F(APIFixture, APassIsRenewedOnceSixtySecondsOrLessRemain)
{
    struct Case {
        const char* name;
        std::uint64_t later; // after the pass was signed
        bool renewed;
    };
    // The first pass expires at start + 600000; at later = 540000 exactly 60000 ms remain and it
    // is renewed, while at 539999 60001 ms remain and it is kept.
    const std::vector<Case> cases = {
        {"fresh", 1000, false},
        {"one millisecond more than 60 s left", 600000 - 60001, false},
        {"exactly 60 s left", 600000 - 60000, true},
        {"expired", 700000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Dropping the pass and rewinding the clock makes each case begin with a freshly signed
        // pass.
        api.forgetPass();
        now = start;
        api.readPass();
        auto signings = signer.requests().size();
        now = start + c.later;
        auto second = api.readPass();
        EXPECT_EQ(signer.requests().size(), signings + (c.renewed ? 1 : 0));
        // A renewed pass counts ten minutes from the moment of renewal, not from the first
        // signing.
        auto until = c.renewed ? now + 600000 : start + 600000;
        EXPECT_EQ(second, wallet + "." + std::to_string(until) + ".sig-tarvel-read");
    }
}

TEST_F(APIFixture, AFailedReadKeepsThePassAndForgettingDropsIt)
{
    auto pass = api.readPass();
    // The error text shown to the caller is taken from the reply body's "error" field.
    server.reply("/api/v1/address/" + wallet, {.status = 401, .body = R"({"error":"Sign in again."})"});
    EXPECT_EQ(outcome([&] { return api.account(50).balance.text(); }), "error: Sign in again.");
    EXPECT_EQ(api.readPass(), pass) << "the server's refusal neither drops nor renews the pass";
    EXPECT_EQ(server.requests().size(), 1u) << "a refused read is not repeated";

    api.forgetPass();
    // With no pass cached, the signer's refusal is reported before any request reaches the server.
    signer.reply(R"({"v":1,"ok":false,"error":"Unlock Tarvel first."})");
    EXPECT_EQ(outcome([&] { return api.account(50).balance.text(); }), "error: Unlock Tarvel first.");
    EXPECT_EQ(server.requests().size(), 1u) << "no read goes out without a pass";
}

TEST_F(APIFixture, RequestsRefuseRepliesThatAreNotObjects)
{
    server.reply("/api/v1/list", {.body = "[1,2]"});
    // The false argument makes this a request without a pass, so neither a header nor a signing is
    // expected; the array reply is rejected because it is not an object.
    EXPECT_EQ(outcome([&] { return api.request("/list", std::nullopt, false).begin()->first; }),
              "error: The server sent something unexpected.");
    EXPECT_FALSE(server.requests().back().hasHeader("x-tarvel-read"));
    EXPECT_TRUE(signer.requests().empty());
}

TEST_F(APIFixture, TransfersReadTheNonceSignThenPost)
{
    struct Case {
        const char* name;
        std::string to;
        std::string memo;
        std::string memoLine;
        json body;
        // What this transfer has the Signer sign, in order.
        std::vector<std::string> signings;
    };
    const std::string recipient = "0xabcdefabcdefabcdefabcdefabcdefabcdefabcd";
    // The first case runs with a fresh fixture, so it must also sign a read pass for the nonce
    // read; the second reuses that pass and signs only the transfer. The first case also checks
    // that a mixed-case recipient is lower-cased.
    const std::vector<Case> cases = {
        {"without memo", "0xABCDEFabcdefABCDEFabcdefABCDEFabcdefABCD", "", "",
         {{"from", wallet}, {"to", recipient}, {"amount", "12.5"}, {"nonce", 9}},
         {"tarvel-read", "tarvel-transfer"}},
        {"with memo, the read pass still valid", recipient, "rent – march", "\nMemo: rent – march",
         {{"from", wallet}, {"to", recipient}, {"amount", "12.5"}, {"nonce", 9}, {"memo", "rent – march"}},
         {"tarvel-transfer"}},
    };
    std::vector<std::string> reasons;
    // Records each reason shown to the user and proves with the password "pw", which must then
    // appear in the signing request.
    client.setProve([&](const std::string& reason) {
        reasons.push_back(reason);
        return SignerClient::Proof{SecureString("pw"), std::nullopt, std::nullopt};
    });
    // Echoes the posted fields back so the returned transaction reflects what was actually sent.
    server.handle("/api/v1/tx", [](const TestServer::Received& request) {
        auto body = json::parse(request.body);
        return TestServer::Reply{.body = json{{"hash", "0xtx"}, {"from", body["from"]}, {"to", body["to"]},
                                              {"amount", body["amount"]}, {"status", "pending"}}
                                             .dump()};
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto requestsBefore = server.requests().size();
        auto signingsBefore = signer.requests().size();
        reasons.clear();

        auto tx = api.transfer(c.to, "12.5", c.memo);
        EXPECT_EQ(tx.hash, "0xtx");
        EXPECT_EQ(tx.status, "pending");

        auto requests = server.requests();
        ASSERT_EQ(requests.size(), requestsBefore + 2);
        // The nonce read asks for a single transaction, as the limit=1 query shows.
        EXPECT_EQ(requests[requestsBefore].target, "/api/v1/address/" + wallet + "?limit=1");
        const auto& post = requests[requestsBefore + 1];
        EXPECT_EQ(post.method, "POST");
        EXPECT_EQ(post.target, "/api/v1/tx");
        EXPECT_FALSE(post.hasHeader("x-tarvel-read"));

        auto signing = signer.requests().back();
        EXPECT_EQ(signing.at("message"), "Tarvel Network transfer\nChain: tarvel-testnet-1\nFrom: " + wallet +
                                             "\nTo: " + recipient + "\nAmount: 12.5 USDT\nFee: 0.01 USDT\nNonce: 9" +
                                             c.memoLine);
        json intent = {{"kind", "tarvel-transfer"}, {"to", recipient}, {"amount", "12.5"}};
        if (!c.memo.empty())
            intent["memo"] = c.memo;
        EXPECT_EQ(signing.at("intent"), intent);
        EXPECT_EQ(signing.at("password"), "pw");
        // The reason names the amount and a shortened recipient keeping "0xabcd" and the last four
        // characters.
        EXPECT_EQ(reasons, std::vector<std::string>{"send 12.5 USD₮ to 0xabcd…abcd"});

        auto body = c.body;
        body["sig"] = "sig-tarvel-transfer";
        EXPECT_EQ(json::parse(post.body), body);
        auto kinds = signedKinds();
        // Only the signings made during this case are compared, by skipping those counted before
        // it started.
        EXPECT_EQ(std::vector<std::string>(kinds.begin() + static_cast<std::ptrdiff_t>(signingsBefore), kinds.end()),
                  c.signings);
    }
}

TEST_F(APIFixture, ATransferStopsAtTheFirstFailingStep)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* expected;
        std::size_t posts;
    };
    // Each case breaks one step; posts tells whether the transfer stopped before posting (0) or
    // failed on or after the post (1).
    const std::vector<Case> cases = {
        {"account read refused",
         [&] { server.reply("/api/v1/address/" + wallet, {.status = 500, .body = "{}"}); },
         "error: The server answered 500.", 0},
        {"user cancelled",
         [&] { client.setProve([](const std::string&) -> std::optional<SignerClient::Proof> {
                   // A throw from the prove callback ends the transfer, and its message becomes
                   // the transfer's error.
                   throw std::runtime_error("Cancelled.");
               }); },
         "error: Cancelled.", 0},
        {"server refused the transfer",
         [&] { server.reply("/api/v1/tx", {.status = 400, .body = R"({"error":"Nonce is stale."})"}); },
         "error: Nonce is stale.", 1},
        {"reply is not a transaction", [&] { server.reply("/api/v1/tx", {.body = R"({"ok":true})"}); },
         "error: The server sent something unexpected.", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replies are reset on every pass through the loop, because earlier cases replaced them.
        server.reply("/api/v1/address/" + wallet, {.body = R"({"nonce":3})"});
        server.reply("/api/v1/tx", {.body = R"({"hash":"h","from":"a","to":"b"})"});
        // Clears any prove callback that an earlier case installed.
        client.setProve({});
        c.arrange();
        auto before = server.requests().size();
        EXPECT_EQ(outcome([&] { return api.transfer(wallet, "1").hash; }), c.expected);
        std::size_t posts = 0;
        for (auto i = before; i < server.requests().size(); ++i)
            posts += server.requests()[i].method == "POST";
        EXPECT_EQ(posts, c.posts);
    }
}

TEST_F(APIFixture, DepositAddressesAreAskedWithAPass)
{
    struct Case {
        const char* name;
        std::string reply;
        std::string expected;
    };
    // Assets are joined with " or ", a list holding a non-text drops coins entirely, the address
    // is cut to 100 characters and min to 20, and a reply without an address is refused.
    const std::vector<Case> cases = {
        {"full reply", R"({"address":"So1ana","assets":["USDC","USDT"],"min":"5","arrives":"in a minute"})",
         "So1ana | USDC or USDT | 5 | in a minute"},
        {"only the address", R"({"address":"So1ana"})", "So1ana |  |  | "},
        {"assets not all texts", R"({"address":"So1ana","assets":["USDC",1]})", "So1ana |  |  | "},
        {"long texts cut", R"({"address":")" + std::string(120, 'a') + R"(","min":")" + std::string(30, '1') + R"("})",
         std::string(100, 'a') + " |  | " + std::string(20, '1') + " | "},
        {"no address", R"({"assets":["USDC"]})", "error: The server sent something unexpected."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply("/api/v1/bridge/address/solana/" + wallet, {.body = c.reply});
        EXPECT_EQ(outcome([&] {
                      auto d = api.depositAddress("solana");
                      return d.address + " | " + d.coins + " | " + d.min + " | " + d.arrives;
                  }),
                  c.expected);
        // Every deposit address query carries a read pass.
        EXPECT_TRUE(server.requests().back().hasHeader("x-tarvel-read"));
    }
    // One server request per case shows that each call asks the server again.
    EXPECT_EQ(server.requests().size(), cases.size()) << "nothing is cached";
}

} // namespace
} // namespace tarvel
