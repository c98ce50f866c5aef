#pragma once

#include "TARVEL/Chain/Send/ChainSend.hpp"
#include "TARVEL/Chain/Net/EndpointSettings.hpp"
#include "TARVEL/Chain/Net/JSONValue.hpp"
#include "TARVEL/Chain/Catalogue/WalletAddressBook.hpp"
#include "TarvelKit/Encoding/Base58.hpp"
#include "support/RPCReplies.hpp"
#include "support/TestServer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tarvel::testing {

// The wallet that sends in these tests; the app hands over its EVM address in lower case.
inline const WalletAddressBook sendingWallet{
    "0x52908400098527886e0f7030069857d2e4169ee7",
    Base58Check::encode(ByteString{0x41, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f, 0x60, 0x71, 0x82, 0x93, 0xa4,
                                   0xb5, 0xc6, 0xd7, 0xe8, 0xf9, 0x0a, 0x1b, 0x2c, 0x3d, 0x4e}),
    "7xKXtg2CW87d97TXJSDpbD5jBkheTqA83TZRuJosgAsU",
    "bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq",
};
// A recipient in checksum capitals: only the relay request and the transaction lower-case it.
inline const std::string evmRecipient = "0xabCDeF0123456789AbcdEf0123456789aBCDEF01";
inline const std::string relayerAddress = "0x9999999999999999999999999999999999999999";
inline const std::string nonceA = "0x" + std::string(64, 'a');
inline const std::string nonceB = "0x" + std::string(64, 'b');

// The sentence of the ChainSend::Problem that `call` throws; "" when it returns.
inline std::string sentenceOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ChainSend::Problem& problem) {
        return problem.what();
    }
    return "";
}

inline std::uint64_t secondsNow()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// One loopback server plays the first JSON-RPC node of every EVM chain (under "/eth", "/bsc",
// "/base", "/arb") and the gas relay (under "/relay/"). Every node answers a method from
// `nodeReplies`; the relay echoes the send it is asked to quote, through `editRelayQuote` first.
class FakeSendNetwork : public ::testing::Test {
protected:
    using Reply = TestServer::Reply;
    using Received = TestServer::Received;
    // Changes the relay's quote (the reply and its "params") before it is sent.
    using RelayEdit = std::function<void(JSONValue::Object& reply, JSONValue::Object& params)>;

    FakeSendNetwork()
    {
        EndpointSettings settings = EndpointSettings::builtIn();
        for (const char* chain : {"eth", "bsc", "base", "arb"}) {
            const ChainID id = *Chains::fromRaw(chain);
            settings.evmRPCURLs[id] = {server.url(std::string("/") + chain), server.url("/unused")};
            server.handle(std::string("/") + chain, [this](const Received& request) {
                std::lock_guard lock(mutex);
                const auto reply = nodeReplies.find(methodOf(request));
                return reply != nodeReplies.end() ? reply->second : Reply{.status = 404};
            });
        }
        settings.relayBase = server.url("/relay/");
        server.handle("/relay/evm/quote", [this](const Received& request) { return relayQuote(request); });
        endpoints.emplace(std::move(settings));
    }

    // What every node answers unless a test says otherwise.
    void answer(const std::string& method, Reply reply)
    {
        std::lock_guard lock(mutex);
        nodeReplies[method] = std::move(reply);
    }

    void editRelayQuote(RelayEdit edit)
    {
        std::lock_guard lock(mutex);
        relayEdit = std::move(edit);
    }

    std::vector<Received> requestsTo(const std::string& path) const
    {
        std::vector<Received> found;
        for (auto& request : server.requests())
            if (request.path == path)
                found.push_back(request);
        return found;
    }

    std::map<std::string, Reply> nodeReplies{
        {"eth_getTransactionCount", rpcResult(R"("0x7")")},
        {"eth_estimateGas", rpcResult(R"("0xfde8")")},                    // 65000
        {"eth_gasPrice", rpcResult(R"("0x3b9aca00")")},                   // 1 gwei
        {"eth_getBlockByNumber", rpcResult(R"({"number":"0x10","baseFeePerGas":"0x2540be400"})")}, // 10 gwei
        {"eth_maxPriorityFeePerGas", rpcResult(R"("0x77359400")")},       // 2 gwei
    };

private:
    // A well-behaved relay: it quotes exactly the send it was asked for, with a fee of 0.35 USDC.
    Reply relayQuote(const Received& request)
    {
        const auto asked = JSONValue::parse(request.body).value_or(JSONValue());
        const auto member = [&](const char* key) { return asked.find(key) ? *asked.find(key) : JSONValue(); };
        JSONValue::Object params{
            {"chain", member("chain")},
            {"from", member("from")},
            {"to", member("to")},
            {"amount", member("amount")},
            {"relayer", relayerAddress},
            {"fee", "350000"},
            {"validBefore", secondsNow() + 600},
            {"nonceA", nonceA},
            {"nonceB", nonceB},
        };
        JSONValue::Object reply{{"token", "relay-token-1"}, {"fee", "0.35"}};
        std::lock_guard lock(mutex);
        if (relayEdit)
            relayEdit(reply, params);
        if (!reply.contains("params"))
            reply.emplace("params", JSONValue(std::move(params)));
        return {.body = JSONValue(std::move(reply)).dump()};
    }

    std::mutex mutex;
    RelayEdit relayEdit;

protected:
    TestServer server;
    ScopedTrust trust;
    std::optional<Endpoints::TestOverride> endpoints;
};

} // namespace tarvel::testing
