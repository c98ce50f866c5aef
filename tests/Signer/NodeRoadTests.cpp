// A send of ether on a real Ethereum node: quoted by the wallet, signed by the running
// tarvel-signer, broadcast, and seen on the node. tests/Signer/node-road.sh starts the node on
// loopback (chain id 1, the known wallet funded with 10 ETH) and runs this program with its port
// in TARVEL_TEST_NODE_PORT.

#include "TARVEL/Chain/Net/EndpointSettings.hpp"
#include "TARVEL/Chain/Net/HTTP.hpp"
#include "TARVEL/Chain/Reads/Balances.hpp"
#include "TARVEL/Chain/Send/ChainSend.hpp"
#include "TARVEL/Chain/Send/SignerClient.hpp"

#include "support/CatalogueAssets.hpp"
#include "support/KnownWallet.hpp"
#include "support/SignerProcess.hpp"
#include "support/TestServer.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>

namespace tarvel {
namespace {

using testing::catalogueAsset;
using testing::dec;

const std::string recipient = "0x1111111111111111111111111111111111111111";

// The node speaks plain HTTP and the wallet only HTTPS: the loopback test server, under the test
// authority, hands every request on to the node unchanged and its answer back.
testing::TestServer::Handler forwardingTo(int nodePort)
{
    return [nodePort](const testing::TestServer::Received& request) {
        httplib::Client node("127.0.0.1", nodePort);
        node.set_read_timeout(30);
        const auto answer = node.Post(request.target, request.body, request.header("content-type"));
        if (!answer)
            return testing::TestServer::Reply{.status = 502, .body = R"({"error":"The node did not answer."})"};
        return testing::TestServer::Reply{
            .status = answer->status, .body = answer->body, .contentType = answer->get_header_value("Content-Type")};
    };
}

UInt256 quantity(const std::optional<JSONValue>& object, std::string_view key)
{
    const JSONValue* member = object ? object->find(key) : nullptr;
    const std::string* hex = member ? member->string() : nullptr;
    return hex ? UInt256::fromHex(*hex).value_or(UInt256::zero) : UInt256::zero;
}

UInt256 weiOf(const std::string& node, const std::string& address)
{
    return ChainSend::rpcUInt256(HTTP::rpc(node, "eth_getBalance", {JSONValue(address), JSONValue("latest")}));
}

UInt256 wei(const char* decimal)
{
    return UInt256::fromDecimal(decimal).value();
}

TEST(SignerNodeRoad, EtherSignedByTheSignerArrivesOnTheNode)
{
    const char* nodePort = std::getenv("TARVEL_TEST_NODE_PORT");
    if (nodePort == nullptr)
        GTEST_SKIP() << "No node: run this through tests/Signer/node-road.sh (ctest's SignerNodeRoad).";

    testing::TestServer proxy;
    proxy.handle("/", forwardingTo(std::atoi(nodePort)));
    const std::string node = proxy.url("/");
    testing::ScopedTrust trust;
    EndpointSettings settings = EndpointSettings::builtIn();
    settings.evmRPCURLs[ChainID::eth] = {node, node};
    Endpoints::TestOverride override(settings);

    testing::SignerProcess signer;
    SignerClient client(signer.endpoint());
    client.setProve([](const std::string&) {
        return SignerClient::Proof{SecureString(testing::knownPassword), std::nullopt, std::nullopt};
    });
    SignerRequest create(1, "createFromPhrase", testing::words(testing::knownPhrase));
    create.password = SecureString(testing::knownPassword);
    const SignerStatus status = client.request(create);
    const WalletAddressBook addresses{status.evm.value_or(""), status.tron.value_or(""), status.solana.value_or(""),
                                      status.bitcoin.value_or("")};
    ASSERT_EQ(addresses.evm, testing::knownEVM);

    const Asset ether = catalogueAsset("eth:eth");
    EXPECT_EQ(BalanceReads::evm(ether, addresses.evm), (BalanceMap{{"eth:eth", dec("10")}}));
    EXPECT_EQ(BalanceReads::evm(ether, recipient), (BalanceMap{{"eth:eth", dec("0")}}));

    const Prepared prepared = ChainSend::prepare(ether, recipient, "1.25", addresses, PriceSource{});
    ASSERT_TRUE(prepared.sign.evm.has_value());
    EXPECT_EQ(prepared.sign.evm->chainId, 1u);
    EXPECT_EQ(prepared.sign.evm->value, "1250000000000000000");

    const SentTx sent = ChainSend::send(prepared, client);
    EXPECT_EQ(sent.chain, ChainID::eth);
    ASSERT_EQ(sent.hash.size(), 66u) << sent.hash;

    // The node mines each transaction as it arrives: the receipt and the balances are final.
    const auto receipt = HTTP::rpc(node, "eth_getTransactionReceipt", {JSONValue(sent.hash)});
    EXPECT_EQ(quantity(receipt, "status"), UInt256(1));
    EXPECT_EQ(quantity(receipt, "gasUsed"), UInt256(21000));
    const UInt256 fee = quantity(receipt, "effectiveGasPrice").multiplied(21000).value();
    EXPECT_GT(fee, UInt256::zero);
    EXPECT_EQ(BalanceReads::evm(ether, recipient), (BalanceMap{{"eth:eth", dec("1.25")}}));
    EXPECT_EQ(weiOf(node, addresses.evm),
              wei("10000000000000000000").subtracting(wei("1250000000000000000")).value().subtracting(fee));

    // A second send takes the next nonce from the node.
    const Prepared again = ChainSend::prepare(ether, recipient, "0.5", addresses, PriceSource{});
    ASSERT_TRUE(again.sign.evm.has_value());
    EXPECT_EQ(again.sign.evm->nonce, 1u);
    ChainSend::send(again, client);
    EXPECT_EQ(BalanceReads::evm(ether, recipient), (BalanceMap{{"eth:eth", dec("1.75")}}));
}

} // namespace
} // namespace tarvel
