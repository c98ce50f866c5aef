/*
 * Checks the fixed line layout of transfer texts and read passes, then the digest and signature
 * built over them. Transfer texts come from two writers, TarvelMessages::transfer and
 * TarvelTransfer::text, and each case must give identical bytes from both. The hash and signing
 * tests rebuild the personal-message digest by their own route and compare against it, so any
 * change to the prefix or the byte count shows up as a mismatch.
 */
#include "TarvelKit/Tarvel/TarvelMessages.hpp"
#include "TarvelKit/Tarvel/TarvelTransfer.hpp"

#include "TarvelKit/Crypto/Keccak.hpp"

#include "TarvelKit/support/Recovery.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace tarvel {
namespace {

constexpr const char* sender = "0x52908400098527886e0f7030069857d2e4169ee7";
constexpr const char* recipient = "0xde709f2102306220921060314715629080e2fb77";

TEST(TarvelMessages, WritesTransferLinesWithoutTrailingLineFeed)
{
    // The amount is passed bare and gains its unit in the text, while the fee is passed with its
    // unit and written as is. The largest nonce prints as its full twenty decimal digits.
    const std::string withoutMemo = std::string("Tarvel Network transfer\n") + "Chain: tarvel-1\n" + "From: " + sender +
                                    "\n" + "To: " + recipient + "\n" + "Amount: 12.5 USDT\n" + "Fee: 0.01 USDT\n" +
                                    "Nonce: 18446744073709551615";
    struct Case {
        std::optional<std::string> memo;
        std::string expected;
    };
    const Case cases[] = {
        {std::nullopt, withoutMemo},
        {"", withoutMemo}, // an empty note writes no memo line
        {"lunch \xE2\x82\xAE", withoutMemo + "\nMemo: lunch \xE2\x82\xAE"},
    };
    for (const auto& c : cases) {
        // Both writers run on every case, so the free function and the struct cannot drift apart
        // unnoticed.
        EXPECT_EQ(TarvelMessages::transfer("tarvel-1", sender, recipient, "12.5", "0.01 USDT", UINT64_MAX, c.memo),
                  c.expected);
        const TarvelTransfer transfer{"tarvel-1", sender, recipient, "12.5", "0.01 USDT", UINT64_MAX, c.memo};
        EXPECT_EQ(transfer.text(), c.expected);
    }
}

TEST(TarvelMessages, WritesFeeAndNonceAsGiven)
{
    const auto text = TarvelMessages::transfer("tarvel-1", sender, recipient, "1", "0.02 USDT", 0, std::nullopt);
    EXPECT_TRUE(text.ends_with("\nFee: 0.02 USDT\nNonce: 0")) << text;
}

TEST(TarvelMessages, WritesReadPass)
{
    EXPECT_EQ(TarvelMessages::read("tarvel-test", sender, 1765720800000),
              std::string("Tarvel Network read\nChain: tarvel-test\nAddress: ") + sender + "\nUntil: 1765720800000");
    EXPECT_TRUE(TarvelMessages::read("tarvel-1", sender, 0).ends_with("\nUntil: 0"));
}

// The personal-message digest built here by hand: prefix byte, header, decimal byte count, text.
ByteString expectedPersonalHash(const std::string& text)
{
    const std::string whole = std::string("\x19") + "Ethereum Signed Message:\n" + std::to_string(text.size()) + text;
    return Keccak::hash256(asBytes(whole));
}

TEST(TarvelMessagesHash, PrefixesTheByteCount)
{
    // The count written is of bytes, not characters: "hello" contributes "5" and the 1000-byte
    // text the four digits "1000", so single- and multi-digit counts are both covered.
    const std::string texts[] = {
        "",
        "hello",
        "send 5 USD\xE2\x82\xAE", // the tugrik-style T counts three bytes
        TarvelMessages::transfer("tarvel-1", sender, recipient, "12.5", "0.01 USDT", 7, "caf\xC3\xA9"),
        std::string(1000, 'x'),
    };
    for (const auto& text : texts)
        EXPECT_EQ(TarvelMessages::personalHash(text), expectedPersonalHash(text)) << text;
    // A fixed digest pins the result to known bytes, which the helper alone could not catch if it
    // shared a mistake with personalHash.
    EXPECT_EQ(Bytes::hex(TarvelMessages::personalHash("hello")),
              "50b2c43fd39106bafbba0da34fc430e1f91e3c96ea2acee2bc34119f92b37750");
}

TEST(TarvelMessagesSign, SignatureRecoversTheWalletAddress)
{
    const auto privateKey = Bytes::fromHex("4c0ab6625fdd4b97f9725e3f91fdaabefeb6d482746a4af40f53399132fc61c1");
    const EVMKey key(*privateKey);
    // Guards the fixture: if the key no longer yields this address, the recovery checks below
    // would fail for an unrelated reason.
    ASSERT_EQ(key.address(), "0x2c7536e3605d9c16a7a3d7b1898e529396a65c23");
    const std::string texts[] = {
        TarvelMessages::transfer("tarvel-1", key.address(), recipient, "12.5", "0.01 USDT", 7, "rent"),
        TarvelMessages::read("tarvel-1", key.address(), 1765720800000),
    };
    for (const auto& text : texts) {
        const auto signature = TarvelMessages::sign(text, key);
        EXPECT_EQ(test::recoveredAddress(expectedPersonalHash(text), signature), key.address()) << text;
        // The text's digest is signed, never the raw text's own hash.
        EXPECT_NE(test::recoveredAddress(Keccak::hash256(asBytes(text)), signature), key.address()) << text;
    }
}

} // namespace
} // namespace tarvel
