/*
 * Checks USDCAuthorization, which hashes a transfer authorization against a domain of name,
 * version, chain id and verifying contract. The tests cover the fixed table of three domains and
 * each domain's separator. They also check addressWord, which turns an address into a 32-byte
 * word, and digest over domain, sender, recipient, amount, two further numbers and a nonce. digest
 * refuses, with Problem, inputs whose bytes could line up as a different authorization.
 * addressWord alone falls back to the zero word.
 */
#include "TarvelKit/EVM/USDCAuthorization.hpp"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

TEST(USDCAuthorization, DomainsOfTheThreeNetworks)
{
    const auto& domains = USDCAuthorization::domains();
    // Exactly three entries keyed by short chain names, and bsc is not among them.
    ASSERT_EQ(domains.size(), 3u);
    EXPECT_FALSE(domains.contains("bsc"));
    EXPECT_EQ(domains.at("base").chainId, 8453u);
    // Contracts are stored lower-case.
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
    // An address word is its 20 bytes left-padded with 12 zero bytes, whatever the case of the
    // input hex.
    EXPECT_EQ(Bytes::hex(USDCAuthorization::addressWord("0xA0b86991c6218b36c1d19D4a2e9Eb0cE3606eB48")),
              std::string(24, '0') + "a0b86991c6218b36c1d19d4a2e9eb0ce3606eb48");
    // Anything but exactly 20 bytes stands as the zero address, so the word never changes length.
    for (const char* text : {"not an address", "0x1111", "0x0x11111111111111111111111111111111111111",
                             "0x111111111111111111111111111111111111111111"})
        EXPECT_EQ(USDCAuthorization::addressWord(text), ByteString(32, 0)) << text;
}

TEST(USDCAuthorization, DigestRefusesWhatCouldReadTwoWays)
{
    const auto& base = USDCAuthorization::domains().at("base");
    const std::string from = "0x1111111111111111111111111111111111111111";
    const std::string to = "0x2222222222222222222222222222222222222222";
    const ByteString nonce(32, 0x07);
    // A 52-byte "recipient" that carries the real recipient's word and the next words, with
    // an empty nonce, lines up with the words of a well-formed authorization.
    const std::string longTo = "0x" + std::string(24, '0') + to.substr(2) + std::string(64, '0') + "3b9aca00";
    // Every call uses amount 1'000'000 and the same two numbers, so only domain, parties and nonce
    // vary.
    auto digest = [&](const USDCAuthorization::Domain& domain, std::string_view f, std::string_view t, ByteView n) {
        return USDCAuthorization::digest(domain, f, t, UInt256(1'000'000), 0, 1'900'000'000, n);
    };
    // Well-formed inputs give a 32-byte digest, so the refusals below come from input checks.
    ASSERT_EQ(digest(base, from, to, nonce).size(), 32u);

    auto badContract = base;
    // One hex digit is dropped, leaving 39 digits.
    badContract.verifyingContract = "0x833589fcd6edb6e08f4c7c32d4f71b54bda0291";
    const struct {
        const char* name;
        USDCAuthorization::Domain domain;
        std::string from;
        std::string to;
        ByteString nonce;
    } cases[] = {
        {"recipient of 52 bytes, empty nonce", base, from, longTo, {}},
        {"recipient of 19 bytes", base, from, to.substr(0, 40), nonce},
        {"recipient with a second prefix", base, from, "0x0x" + to.substr(2), nonce},
        {"recipient without a prefix", base, from, to.substr(2), nonce},
        {"recipient not hex", base, from, "0x22222222222222222222222222222222222222zz", nonce},
        {"sender of 21 bytes", base, from + "11", to, nonce},
        {"contract of 19 bytes and a half", badContract, from, to, nonce},
        {"nonce of 31 bytes", base, from, to, ByteString(31, 0x07)},
        {"nonce of 33 bytes", base, from, to, ByteString(33, 0x07)},
        {"empty nonce", base, from, to, {}},
    };
    // Each case must be refused. Sender, recipient and contract must be exactly 20 bytes of hex
    // after a single 0x, and the nonce exactly 32 bytes.
    for (const auto& c : cases) {
        try {
            digest(c.domain, c.from, c.to, c.nonce);
            ADD_FAILURE() << c.name;
        } catch (const USDCAuthorization::Problem& problem) {
            EXPECT_STREQ(problem.what(), "Bad authorization.") << c.name;
        }
    }
    // Only the case of the prefix may differ: 0X and 0x give the same digest.
    EXPECT_EQ(digest(base, "0X1111111111111111111111111111111111111111", to, nonce), digest(base, from, to, nonce));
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
    // Different chain ids and contracts give different digests, so a signature over one network's
    // digest is not one over another's.
    EXPECT_NE(base, digestOn("eth"));
    EXPECT_EQ(base, digestOn("base"));
    // Worked out apart from this code, so the order of the message's words is pinned.
    EXPECT_EQ(Bytes::hex(base), "1508fc382273f60d71145f954c25ac2f3849c9db97183f463063a7a06a1aaa12");
    EXPECT_EQ(Bytes::hex(digestOn("eth")), "682feab7f4a929a846dda72a134794d6533a005fb76294f15f30eaf3d69aeade");

    // make lower-cases the contract, so the mixed-case form equals the table entry.
    auto domain = USDCAuthorization::Domain::make("USD Coin", "2", 8453, "0x833589FCD6EDB6E08F4C7C32D4F71B54BDA02913");
    EXPECT_EQ(domain, domains.at("base"));
    // toJSON and fromJSON round-trip a domain.
    EXPECT_EQ(USDCAuthorization::Domain::fromJSON(domain.toJSON()), domain);
}

} // namespace
} // namespace tarvel
