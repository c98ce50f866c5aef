/*
 * Checks the line layout TarvelMessages writes for transfer texts and read passes, with each
 * transfer also built through TarvelTransfer::text so both writers are held to the same bytes.
 * Texts carry no trailing line feed, a missing or empty memo writes no Memo line, and fee and
 * nonce appear exactly as passed.
 */
#include "TarvelKit/TarvelMessages.hpp"
#include "TarvelKit/TarvelTransfer.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace tarvel {
namespace {

constexpr const char* sender = "0x52908400098527886e0f7030069857d2e4169ee7";
constexpr const char* recipient = "0xde709f2102306220921060314715629080e2fb77";

TEST(TarvelMessages, WritesTransferLinesWithoutTrailingLineFeed)
{
    // The amount is passed as "12.5" and written as "12.5 USDT", the fee arrives with its unit,
    // and UINT64_MAX is written as all twenty digits.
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
    // A zero expiry still prints as "0", not as an empty value.
    EXPECT_TRUE(TarvelMessages::read("tarvel-1", sender, 0).ends_with("\nUntil: 0"));
}

} // namespace
} // namespace tarvel
