#include "TarvelKit/EVM/USDCAuthorization.hpp"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

TEST(USDCAuthorization, DomainsOfTheThreeNetworks)
{
    const auto& domains = USDCAuthorization::domains();
    ASSERT_EQ(domains.size(), 3u);
    EXPECT_FALSE(domains.contains("bsc"));
    EXPECT_EQ(domains.at("base").chainId, 8453u);
    EXPECT_EQ(domains.at("arb").verifyingContract, "0xaf88d065e77c8cc2239327c5edb3a432268e5831");
    // The separators the USDC contracts publish on each network.
    const std::pair<const char*, const char*> separators[] = {
        {"eth", "06c37168a7db5138defc7866392bb87a741f9b3d104deb5094588ce041cae335"},
        {"base", "02fa7265e7c5d81118673727957699e4d68f74cd74b7db77da710fe8a2c7834f"},
        {"arb", "08d11903f8419e68b1b8721bcbe2e9fc68569122a77ef18c216f10b3b5112c78"},
    };
    for (const auto& [chain, separator] : separators)
        EXPECT_EQ(Bytes::hex(USDCAuthorization::domainSeparator(domains.at(chain))), separator) << chain;
}

TEST(USDCAuthorization, AddressWords)
{
    EXPECT_EQ(Bytes::hex(USDCAuthorization::addressWord("0xA0b86991c6218b36c1d19D4a2e9Eb0cE3606eB48")),
              std::string(24, '0') + "a0b86991c6218b36c1d19d4a2e9eb0ce3606eb48");
    EXPECT_EQ(USDCAuthorization::addressWord("not an address"), ByteString(32, 0));
}

TEST(USDCAuthorization, DigestDependsOnTheNetwork)
{
    const auto& domains = USDCAuthorization::domains();
    ByteString nonce(32, 0x07);
    auto digestOn = [&](const char* chain) {
        return USDCAuthorization::digest(domains.at(chain), "0x1111111111111111111111111111111111111111",
                                         "0x2222222222222222222222222222222222222222", UInt256(1'000'000), 0,
                                         1'900'000'000, nonce);
    };
    ByteString base = digestOn("base");
    EXPECT_EQ(base.size(), 32u);
    EXPECT_NE(base, digestOn("eth"));
    EXPECT_EQ(base, digestOn("base"));
    // Worked out apart from this code, so the order of the message's words is pinned.
    EXPECT_EQ(Bytes::hex(base), "1508fc382273f60d71145f954c25ac2f3849c9db97183f463063a7a06a1aaa12");
    EXPECT_EQ(Bytes::hex(digestOn("eth")), "682feab7f4a929a846dda72a134794d6533a005fb76294f15f30eaf3d69aeade");

    auto domain = USDCAuthorization::Domain::make("USD Coin", "2", 8453, "0x833589FCD6EDB6E08F4C7C32D4F71B54BDA02913");
    EXPECT_EQ(domain, domains.at("base"));
    EXPECT_EQ(USDCAuthorization::Domain::fromJSON(domain.toJSON()), domain);
}

} // namespace
} // namespace tarvel
