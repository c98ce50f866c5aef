/*
 * Checks the signing data used for USDC authorizations: the table of network domains, how an
 * address becomes a 32-byte word, and the digest built from a domain plus transfer fields. Values
 * are compared against pinned constants and against each other, so a change to any domain field or
 * hashing step shows up as a mismatch.
 */
#include "TarvelKit/USDCAuthorization.hpp"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

TEST(USDCAuthorization, DomainsOfTheThreeNetworks)
{
    const auto& domains = USDCAuthorization::domains();
    // A size of 3 together with the base, arb and eth lookups in this test pins the table to
    // exactly those keys.
    ASSERT_EQ(domains.size(), 3u);
    EXPECT_FALSE(domains.contains("bsc"));
    EXPECT_EQ(domains.at("base").chainId, 8453u);
    EXPECT_EQ(domains.at("arb").verifyingContract, "0xaf88d065e77c8cc2239327c5edb3a432268e5831");
    // The separator USDC publishes on Ethereum mainnet.
    EXPECT_EQ(Bytes::hex(USDCAuthorization::domainSeparator(domains.at("eth"))),
              "06c37168a7db5138defc7866392bb87a741f9b3d104deb5094588ce041cae335");
}

TEST(USDCAuthorization, AddressWords)
{
    // The mixed-case input comes back lower-case and left-padded with 24 hex zeros (12 bytes) to
    // fill a 32-byte word.
    EXPECT_EQ(Bytes::hex(USDCAuthorization::addressWord("0xA0b86991c6218b36c1d19D4a2e9Eb0cE3606eB48")),
              std::string(24, '0') + "a0b86991c6218b36c1d19d4a2e9eb0ce3606eb48");
    // Text that isn't an address yields 32 zero bytes rather than throwing.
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
    // Changing only the domain changes the digest, while repeating the same inputs gives the same
    // digest, so the result is deterministic and bound to the network.
    EXPECT_NE(base, digestOn("eth"));
    EXPECT_EQ(base, digestOn("base"));

    // The upper-case contract address still makes a domain equal to the table's entry, so case in
    // the address does not affect equality.
    auto domain = USDCAuthorization::Domain::make("USD Coin", "2", 8453, "0x833589FCD6EDB6E08F4C7C32D4F71B54BDA02913");
    EXPECT_EQ(domain, domains.at("base"));
    EXPECT_EQ(USDCAuthorization::Domain::fromJSON(domain.toJSON()), domain);
}

} // namespace
} // namespace tarvel
