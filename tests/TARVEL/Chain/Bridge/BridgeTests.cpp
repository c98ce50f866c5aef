/*
 * Tests Bridge::outMemo's memo format for each chain, and how Bridge::accept reads the bridge's
 * info reply into vaults and a bridge address. They cover its defaults for missing fields and its
 * refusal of a bad bridge address or a reply that is not an object.
 */
#include "TARVEL/Chain/Bridge/Bridge.hpp"

#include "TARVEL/Chain/Net/HTTP.hpp"
#include "TARVEL/Chain/Send/ChainSend.hpp"
#include "TarvelKit/Encoding/ASCII.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvel {
namespace {

// Mixed case shows which chains lower-case an address and which keep it as given.
const std::string mixedCase = "0xAbCdEf0123456789aBcDeF0123456789ABCDEF01";

TarvelNetwork mainnet()
{
    return TarvelNetwork::builtIn(TarvelNetwork::ID::mainnet);
}

// Bad JSON fails the calling test and yields a null value.
JSONValue parsed(const std::string& text)
{
    auto value = JSONValue::parse(text);
    EXPECT_TRUE(value) << text;
    return value.value_or(JSONValue());
}

TEST(BridgeTests, outMemoLowerCasesOnlyEthereumAddressesAndLeavesTronWithoutToken)
{
    struct Case {
        std::string chain, address, token, memo;
    };
    // Only ethereum lower-cases the address; the token is always lower-cased; tron gets no token
    // part.
    const std::vector<Case> cases = {
        {"ethereum", mixedCase, "USDC", "out:ethereum:" + ASCII::lowercased(mixedCase) + ":usdc"},
        {"arbitrum", mixedCase, "USDC", "out:arbitrum:" + mixedCase + ":usdc"},
        {"tron", "TXYZabc", "USDT", "out:tron:TXYZabc"},
        {"solana", "So1anaAddr", "USDT", "out:solana:So1anaAddr:usdt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Bridge::outMemo(c.chain, c.address, c.token), c.memo) << c.chain;
}

TEST(BridgeTests, vaultsReadWithTheirDefaultsAndSkipIncompleteObjects)
{
    // The ethereum row has no vault and is dropped. Solana shows the defaults: the label is the
    // chain name, the gasless fee is 0 and minOut is 1. Fees may be numbers or text.
    auto info = Bridge::accept(mainnet(), parsed(R"({"bridgeAddress": ")" + mixedCase + R"(", "vaults": [
        {"chain": "solana", "vault": "VaultSo1", "fees": {"withdraw": "0.5"}},
        {"chain": "ethereum"},
        {"chain": "bnb", "label": "BNB Chain", "vault": "0xVault", "fees": {"withdraw": 1, "gasless": "0.25"},
         "minOut": "5"}]})"));

    ASSERT_EQ(info.vaults.size(), 2u);
    const auto& solana = info.vaults[0];
    EXPECT_EQ(solana.label, "solana");
    EXPECT_EQ(solana.withdrawFee, *Decimal::parse("0.5"));
    EXPECT_EQ(solana.gaslessFee, Decimal(0));
    EXPECT_EQ(solana.minOut, Decimal(1));
    const auto& bnb = info.vaults[1];
    EXPECT_EQ(bnb.label, "BNB Chain");
    EXPECT_EQ(bnb.vault, "0xVault");
    EXPECT_EQ(bnb.gaslessFee, *Decimal::parse("0.25"));
    EXPECT_EQ(bnb.minOut, Decimal(5));
    EXPECT_EQ(info.bridgeAddress, ASCII::lowercased(mixedCase));
}

TEST(BridgeTests, missingAddressFallsBackToTheNetworksContractAndOddVaultsToNone)
{
    // Vaults written as an object rather than a list give none; a missing or null bridgeAddress
    // falls back to the network's bridge.
    auto info = Bridge::accept(mainnet(), parsed(R"({"vaults": {"chain": "solana"}})"));
    EXPECT_TRUE(info.vaults.empty());
    EXPECT_EQ(info.bridgeAddress, mainnet().bridge);
    EXPECT_EQ(Bridge::accept(mainnet(), parsed(R"({"bridgeAddress": null})")).bridgeAddress, mainnet().bridge);
}

TEST(BridgeTests, anythingButAnEVMBridgeAddressIsRefused)
{
    // A short address, a Tron address, one with a leading space and a number are all refused with
    // the unavailable sentence.
    for (const char* address : {R"("0x12")", R"("TXYZ")", R"(" 0xabcdef0123456789abcdef0123456789abcdef01")", "42"}) {
        auto reply = parsed(std::string(R"({"bridgeAddress": )") + address + "}");
        try {
            Bridge::accept(mainnet(), reply);
            ADD_FAILURE() << address;
        } catch (const ChainSend::Problem& problem) {
            EXPECT_STREQ(problem.what(), "The bridge is unavailable.") << address;
        }
    }
    EXPECT_THROW(Bridge::accept(mainnet(), parsed("[]")), HTTP::Problem);
}

} // namespace
} // namespace tarvel
