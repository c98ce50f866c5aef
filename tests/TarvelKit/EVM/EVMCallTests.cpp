/*
 * Checks that EVMCall builds call data for two token calls from a recipient and an amount, and
 * that decode turns call-data text back into a Native, Transfer, Approve or Other value. The first
 * test round-trips built data through decode. The second runs a table of empty, malformed and
 * unknown inputs: decode gives Native when nothing follows the prefix, and otherwise Other
 * carrying the selector text.
 */
#include "TarvelKit/EVM/EVMCall.hpp"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

const std::string recipient = "0xAbCdEf0123456789abcdef0123456789ABCDEF01";
const std::string recipientLower = "0xabcdef0123456789abcdef0123456789abcdef01";
const std::string amountWord = "00000000000000000000000000000000000000000000000000000000000f4240";

TEST(EVMCall, BuildsErc20CallData)
{
    UInt256 amount(1'000'000);
    std::string transfer = EVMCall::transferData(recipient, amount);
    EXPECT_EQ(transfer, "0xa9059cbb" + std::string(24, '0') + recipientLower.substr(2) + amountWord);
    // 138 characters: the 0x prefix, the 8-digit selector, then one 64-digit word for the address
    // and one for the amount.
    EXPECT_EQ(transfer.size(), 138u);
    EXPECT_EQ(EVMCall::approveData(recipient, amount).substr(0, 10), "0x095ea7b3");
    // Unchecked addresses: the first two characters always go, however short the text.
    EXPECT_EQ(EVMCall::approveData("x", amount), "0x095ea7b3" + std::string(24, '0') + amountWord);

    // Decoding yields the lower-case recipient, because the built data writes the address in lower
    // case.
    EXPECT_EQ(EVMCall::decode(transfer), (EVMCall{EVMCall::Transfer{recipientLower, amount}}));
    EXPECT_EQ(EVMCall::decode(EVMCall::approveData(recipient, amount)),
              (EVMCall{EVMCall::Approve{recipientLower, amount}}));
}

TEST(EVMCall, DecodesWhatItCanAndFallsBackToOther)
{
    const std::string word1 = std::string(24, '0') + recipientLower.substr(2);
    const std::string transferBody = "a9059cbb" + word1 + amountWord;
    std::string upper = "0X" + transferBody;
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    struct Case {
        std::string data;
        EVMCall expected;
    };
    // Each malformed case keeps the first hex digits as the selector. The cases are a body one
    // character short or long, a non-zero digit in the address padding, non-hex digits in the
    // amount word, a selector of only four digits and an unknown selector. The upper-case text
    // still decodes, so the prefix and the digits are read in either case.
    const Case cases[] = {
        {"", {EVMCall::Native{}}},
        {"0x", {EVMCall::Native{}}},
        {upper, {EVMCall::Transfer{recipientLower, UInt256(1'000'000)}}},
        {"0x" + transferBody.substr(0, 135), {EVMCall::Other{"a9059cbb"}}},
        {"0x" + transferBody + "0", {EVMCall::Other{"a9059cbb"}}},
        {"0xa9059cbb1" + word1.substr(1) + amountWord, {EVMCall::Other{"a9059cbb"}}},
        {"0xa9059cbb" + word1 + "zz" + amountWord.substr(2), {EVMCall::Other{"a9059cbb"}}},
        {"0xabcd", {EVMCall::Other{"abcd"}}},
        {"0x23b872dd" + word1 + amountWord, {EVMCall::Other{"23b872dd"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EVMCall::decode(c.data), c.expected) << c.data;
}

} // namespace
} // namespace tarvel
