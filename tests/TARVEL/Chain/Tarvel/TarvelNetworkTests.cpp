#include "TARVEL/Chain/Tarvel/TarvelNetwork.hpp"

#include "TARVEL/Chain/Net/EndpointSettings.hpp"
#include "TarvelKit/Encoding/Base64.hpp"
#include "support/JSONPrinting.hpp"
#include "support/TestServer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace tarvel {
namespace {

using testing::ScopedTrust;
using testing::TestServer;
using ID = TarvelNetwork::ID;

const std::string defaultBridge(TarvelNetwork::defaultBridge);

JSONValue parsed(const std::string& text)
{
    auto value = JSONValue::parse(text);
    EXPECT_TRUE(value) << text;
    return value.value_or(JSONValue());
}

// The record in a few words, or "refused".
std::string summary(const std::optional<TarvelNetwork>& network)
{
    if (!network)
        return "refused";
    return network->chain + " faucet " + (network->faucet ? "yes" : "no") + " bridge " + network->bridge;
}

struct NetworkFixture : ::testing::Test {
    TestServer server;
    ScopedTrust trust;
    std::optional<Endpoints::TestOverride> endpoints;

    NetworkFixture()
    {
        auto settings = EndpointSettings::builtIn();
        settings.tarvelSiteBase = server.url("");
        endpoints.emplace(settings);
    }
};

TEST(TarvelNetworkTest, BuiltInNetworksLieUnderTheProductSite)
{
    auto main = TarvelNetwork::builtIn(ID::mainnet);
    auto test = TarvelNetwork::builtIn(ID::testnet);
    EXPECT_EQ(main, (TarvelNetwork{ID::mainnet, "https://tarvel.app/api/v1", "https://tarvel.app/explorer", "tarvel-1",
                                   false, defaultBridge}));
    EXPECT_EQ(test, (TarvelNetwork{ID::testnet, "https://tarvel.app/explorer/testnet/api/v1",
                                   "https://tarvel.app/explorer/testnet", "tarvel-testnet-1", false, defaultBridge}));
    nlohmann::json json = test;
    EXPECT_EQ(json.dump(), R"({"api":"https://tarvel.app/explorer/testnet/api/v1","bridge":")" + defaultBridge +
                               R"(","chain":"tarvel-testnet-1","explorer":"https://tarvel.app/explorer/testnet",)"
                               R"("faucet":false,"id":"testnet"})");
    EXPECT_EQ(json.get<TarvelNetwork>(), test);
}

TEST_F(NetworkFixture, InfoIsAcceptedOnlyWhenItNamesThisNetwork)
{
    const std::string upper = "0xABCDEFABCDEFABCDEFABCDEFABCDEFABCDEFABCD";
    const std::string chain33 = "tarvel-" + std::string(33, 'a');
    struct Case {
        const char* name;
        ID id;
        std::string info;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"main network", ID::mainnet, R"({"chain":"tarvel-1","network":"mainnet"})",
         "tarvel-1 faucet no bridge " + defaultBridge},
        {"main network without network name", ID::mainnet, R"({"chain":"tarvel-1"})", "refused"},
        {"main network named otherwise", ID::mainnet, R"({"chain":"tarvel-1","network":"testnet"})", "refused"},
        {"test network without network name", ID::testnet, R"({"chain":"tarvel-testnet-7"})",
         "tarvel-testnet-7 faucet no bridge " + defaultBridge},
        {"test network claiming main", ID::testnet, R"({"chain":"tarvel-t","network":"mainnet"})", "refused"},
        {"missing chain", ID::mainnet, R"({"network":"mainnet"})", "refused"},
        {"upper-case chain", ID::mainnet, R"({"chain":"tarvel-A","network":"mainnet"})", "refused"},
        {"nothing after the prefix", ID::mainnet, R"({"chain":"tarvel-","network":"mainnet"})", "refused"},
        {"chain with 33 after the prefix", ID::mainnet, R"({"chain":")" + chain33 + R"(","network":"mainnet"})",
         "refused"},
        {"chain with 32 after the prefix", ID::mainnet,
         R"({"chain":"tarvel-)" + std::string(32, 'b') + R"(","network":"mainnet"})",
         "tarvel-" + std::string(32, 'b') + " faucet no bridge " + defaultBridge},
        {"41-character chain cut to 40 still fails", ID::testnet,
         R"({"chain":"tarvel-)" + std::string(34, 'c') + R"("})", "refused"},
        {"chain as a number", ID::mainnet, R"({"chain":1,"network":"mainnet"})", "refused"},
        {"upper-case bridge stored lower-case", ID::mainnet,
         R"({"chain":"tarvel-1","network":"mainnet","bridge":")" + upper + R"("})",
         "tarvel-1 faucet no bridge 0xabcdefabcdefabcdefabcdefabcdefabcdefabcd"},
        {"invalid bridge gives the default", ID::mainnet, R"({"chain":"tarvel-1","network":"mainnet","bridge":"0x12"})",
         "tarvel-1 faucet no bridge " + defaultBridge},
        {"faucet text on the test network", ID::testnet, R"({"chain":"tarvel-t","faucet":"https://x"})",
         "tarvel-t faucet yes bridge " + defaultBridge},
        {"empty faucet text", ID::testnet, R"({"chain":"tarvel-t","faucet":""})",
         "tarvel-t faucet no bridge " + defaultBridge},
        {"faucet true", ID::testnet, R"({"chain":"tarvel-t","faucet":true})",
         "tarvel-t faucet no bridge " + defaultBridge},
        {"faucet on the main network", ID::mainnet, R"({"chain":"tarvel-1","network":"mainnet","faucet":"yes"})",
         "tarvel-1 faucet no bridge " + defaultBridge},
        {"reply not an object", ID::mainnet, R"(["tarvel-1"])", "refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = c.id == ID::mainnet ? "/api/v1/info" : "/explorer/testnet/api/v1/info";
        server.reply(path, {.body = c.info});
        auto loaded = TarvelNetwork::load(c.id);
        EXPECT_EQ(summary(loaded), c.expected);
        if (loaded) {
            // The URLs are never the server's to choose.
            auto builtIn = TarvelNetwork::builtIn(c.id);
            EXPECT_EQ(loaded->api, builtIn.api);
            EXPECT_EQ(loaded->explorer, builtIn.explorer);
        }
    }
}

TEST_F(NetworkFixture, AnUnreachableOrFailingAPIGivesNoNetwork)
{
    server.reply("/api/v1/info", {.status = 503, .body = R"({"error":"down"})"});
    EXPECT_EQ(TarvelNetwork::load(ID::mainnet), std::nullopt);
    server.reply("/api/v1/info", {.body = "not json"});
    EXPECT_EQ(TarvelNetwork::load(ID::mainnet), std::nullopt);
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests().at(0).method, "GET");
    EXPECT_FALSE(server.requests().at(0).hasHeader("x-tarvel-read"));
}

// The transaction in a few words.
std::string summary(const std::optional<NetTx>& tx)
{
    if (!tx)
        return "refused";
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(tx->time.time_since_epoch()).count();
    return tx->hash + " " + tx->type + " " + tx->from + ">" + tx->to + " " + tx->amount.text() + " fee " +
           tx->fee.text() + " at " + std::to_string(ms) + " " + tx->status + " memo " + tx->memo.value_or("-") +
           " from " + tx->sourceChain.value_or("-");
}

TEST(NetTxTest, FieldsTakeTheirDefaultsAndCaps)
{
    const std::string base = R"("hash":"h1","from":"0xAA","to":"0xBb")";
    const std::string longHash(90, 'f');
    struct Case {
        const char* name;
        std::string object;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"only the required fields", "{" + base + "}", "h1 transfer 0xaa>0xbb 0 fee 0 at 0 ok memo - from -"},
        {"every field", "{" + base + R"(,"type":"bridge_in","amount":"12.5","fee":0.01,"time":1700000000123,)"
                                     R"("status":"failed","memo":"rent","source":{"chain":"solana"}})",
         "h1 bridge_in 0xaa>0xbb 12.5 fee 0.01 at 1700000000123 failed memo rent from solana"},
        {"missing hash", R"({"from":"0xaa","to":"0xbb"})", "refused"},
        {"missing from", R"({"hash":"h","to":"0xbb"})", "refused"},
        {"missing to", R"({"hash":"h","from":"0xaa"})", "refused"},
        {"negative and exponent amounts read as 0", "{" + base + R"(,"amount":"-5","fee":"1e3"})",
         "h1 transfer 0xaa>0xbb 0 fee 0 at 0 ok memo - from -"},
        {"amount with spaces around", "{" + base + R"(,"amount":" 7.25 "})",
         "h1 transfer 0xaa>0xbb 7.25 fee 0 at 0 ok memo - from -"},
        {"time as text reads as 1970", "{" + base + R"(,"time":"1700000000000"})",
         "h1 transfer 0xaa>0xbb 0 fee 0 at 0 ok memo - from -"},
        {"time beyond any clock reads as 1970", "{" + base + R"(,"time":1e300})",
         "h1 transfer 0xaa>0xbb 0 fee 0 at 0 ok memo - from -"},
        {"long texts are cut", R"({"hash":")" + longHash + R"(","from":"a","to":"b","status":")" +
                                   std::string(25, 's') + R"(","memo":")" + std::string(150, 'm') + R"("})",
         std::string(80, 'f') + " transfer a>b 0 fee 0 at 0 " + std::string(20, 's') + " memo " +
             std::string(140, 'm') + " from -"},
        {"source that is not an object", "{" + base + R"(,"source":"solana"})",
         "h1 transfer 0xaa>0xbb 0 fee 0 at 0 ok memo - from -"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(summary(NetTx::fromJSON(parsed(c.object))), c.expected);
    }

    auto tx = NetTx::fromJSON(parsed("{" + base + R"(,"extra":{"k":1}})"));
    ASSERT_TRUE(tx);
    EXPECT_EQ(JSONValue(tx->raw), parsed("{" + base + R"(,"extra":{"k":1}})"));
}

TEST(NetTxTest, EqualityLooksAtHashAndStatusOnly)
{
    auto a = NetTx::fromJSON(parsed(R"({"hash":"h","from":"a","to":"b","amount":"1"})"));
    auto b = NetTx::fromJSON(parsed(R"({"hash":"h","from":"c","to":"d","amount":"2"})"));
    auto failed = NetTx::fromJSON(parsed(R"({"hash":"h","from":"a","to":"b","status":"failed"})"));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, failed);
}

std::string txObject(int index)
{
    return R"({"hash":"h)" + std::to_string(index) + R"(","from":"a","to":"b"})";
}

std::string txList(int count)
{
    std::string list;
    for (int i = 0; i < count; ++i)
        list += (i ? "," : "") + txObject(i);
    return "[" + list + "]";
}

TEST(NetAccountTest, RepliesReadWithDefaults)
{
    struct Case {
        const char* name;
        std::string reply;
        std::string balance;
        std::uint64_t nonce;
        bool frozen;
        std::size_t transactions;
    };
    const std::vector<Case> cases = {
        {"empty reply", "{}", "0", 0, false, 0},
        {"every field", R"({"balance":"10.5","nonce":7,"frozen":true,"transactions":)" + txList(3) + "}", "10.5", 7,
         true, 3},
        {"nonce as text", R"({"nonce":"12"})", "0", 12, false, 0},
        {"negative nonce", R"({"nonce":-3})", "0", 0, false, 0},
        {"balance that does not parse", R"({"balance":"ten"})", "0", 0, false, 0},
        {"balance as a number", R"({"balance":3.25})", "3.25", 0, false, 0},
        {"frozen as text", R"({"frozen":"true"})", "0", 0, false, 0},
        {"one element not an object", R"({"transactions":[)" + txObject(1) + R"(,"x"]})", "0", 0, false, 0},
        {"transactions not an array", R"({"transactions":{"h":1}})", "0", 0, false, 0},
        {"an object without to is left out", R"({"transactions":[)" + txObject(1) +
                                                 R"(,{"hash":"h9","from":"a"}]})",
         "0", 0, false, 1},
        {"250 objects give 200", R"({"transactions":)" + txList(250) + "}", "0", 0, false, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto account = NetAccount::fromJSON(parsed(c.reply));
        EXPECT_EQ(account.balance.text(), c.balance);
        EXPECT_EQ(account.nonce, c.nonce);
        EXPECT_EQ(account.frozen, c.frozen);
        EXPECT_EQ(account.transactions.size(), c.transactions);
    }
    auto ordered = NetAccount::fromJSON(parsed(R"({"transactions":)" + txList(3) + "}"));
    ASSERT_EQ(ordered.transactions.size(), 3u);
    EXPECT_EQ(ordered.transactions[0].hash + ordered.transactions[2].hash, "h0h2");
}

// The document a receipt link carries, decoded; "plain" when it carries none.
std::string receiptDocument(const std::string& link, const std::string& plain)
{
    if (link == plain)
        return "plain";
    auto mark = link.find("#r=");
    if (mark == std::string::npos || link.substr(0, mark) != plain)
        return "unexpected link " + link;
    std::string encoded = link.substr(mark + 3);
    for (char& c : encoded)
        c = c == '-' ? '+' : c == '_' ? '/' : c;
    encoded.append((4 - encoded.size() % 4) % 4, '=');
    auto bytes = Base64::decode(encoded);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "not base64";
}

TEST(NetTxTest, ReceiptLinksCarryTheSignedFieldsInOrder)
{
    auto network = TarvelNetwork::builtIn(ID::mainnet);
    struct Case {
        const char* name;
        std::string object;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"no sig and no salt", R"({"hash":"h","from":"a","to":"b","amount":"1"})", "plain"},
        {"fixed order, null and outside keys left out",
         R"({"hash":"h","from":"a","to":"b","amount":"1","memo":null,"sig":"0xs","zzz":1,"type":"transfer"})",
         R"({"type":"transfer","from":"a","to":"b","amount":"1","sig":"0xs"})"},
        {"salt alone is enough", R"({"hash":"h","from":"a","to":"b","salt":"s/1"})",
         R"({"from":"a","to":"b","salt":"s/1"})"},
        {"nested objects sort their keys, numbers stay numbers",
         R"({"hash":"h","from":"a","to":"b","nonce":4,"time":1.5e3,"source":{"tx":"t","chain":"sol"},"sig":"x",)"
         R"("id":7,"mandate":{"b":[1,"é"],"a":true},"attest":"q"})",
         R"({"from":"a","to":"b","nonce":4,"time":1.5e3,"sig":"x","source":{"chain":"sol","tx":"t"},"attest":"q",)"
         R"("id":7,"mandate":{"a":true,"b":[1,"é"]}})"},
        // Its standard Base64 holds "/", "+" and padding.
        {"memo with quotes is escaped", R"({"hash":"h","from":"a","to":"b","memo":"say \"hi\" ???>>>","sig":"x"})",
         R"({"from":"a","to":"b","memo":"say \"hi\" ???>>>","sig":"x"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tx = NetTx::fromJSON(parsed(c.object));
        ASSERT_TRUE(tx);
        auto link = tx->receiptURL(network);
        EXPECT_EQ(receiptDocument(link, "https://tarvel.app/explorer/tx/h"), c.expected);
        if (auto mark = link.find("#r="); mark != std::string::npos) {
            EXPECT_EQ(link.find_first_of("+/=", mark + 3), std::string::npos) << "not URL-safe: " << link;
        }
    }

    auto odd = NetTx::fromJSON(parsed(R"({"hash":"a/b?c#d","from":"a","to":"b"})"));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->receiptURL(network), "https://tarvel.app/explorer/tx/a%2Fb%3Fc%23d");
}

} // namespace
} // namespace tarvel
