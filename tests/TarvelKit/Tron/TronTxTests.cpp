/*
 * Tests TronTx: Base58Check address validation and hex form, the varint and protobuf pieces it
 * writes, and check, which compares a node-supplied transaction with what the user confirmed.
 * check takes the expected id, the raw data in hex, owner, recipient, token and amount, and
 * returns nothing on a match or one of the messages below. Cases build raw data with the fixtures'
 * rawData and contract helpers, usually from one valid transfer with a single alteration, so each
 * refusal traces to that alteration.
 */
#include "TarvelKit/Tron/TronTx.hpp"

#include "TarvelKit/Encoding/Base58.hpp"
#include "TarvelKit/Encoding/Bytes.hpp"
#include "TarvelKit/Encoding/Protobuf.hpp"

#include "TarvelKit/support/TronRawData.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <tuple>

namespace tarvel {
namespace {

using namespace fixtures;

const std::string unexpectedData = "The Tron node sent something unexpected.";
const std::string idMismatch = "The transaction doesn't match its id.";
const std::string badAmount = "Bad amount.";
const std::string unsupportedToken = "Unsupported Tron token.";
const std::string badAddress = "Bad Tron address.";
const std::string notConfirmed = "The transaction isn't the one you confirmed.";

// Makes a 21-byte account: the prefix byte followed by 20 copies of fill.
ByteString accountBytes(std::uint8_t prefix, std::uint8_t fill)
{
    ByteString bytes(21, fill);
    bytes[0] = prefix;
    return bytes;
}

std::string tronAddress(std::uint8_t fill)
{
    // The 0x41 prefix gives a valid Tron address, and distinct fill bytes give the test accounts
    // distinct, predictable forms.
    return Base58Check::encode(accountBytes(0x41, fill));
}

const std::string owner = tronAddress(0x11);
const std::string recipient = tronAddress(0x22);
// A third account, used as a wrong recipient or a second owner.
const std::string attacker = tronAddress(0x66);

// Shorthands for the fixtures' builders with the sender fixed to owner.
ByteString nativeContract(const std::string& to, std::uint64_t sun)
{
    return fixtures::nativeTransfer(owner, to, sun);
}

ByteString triggerParameter(const std::string& token, const std::string& to, std::uint64_t units)
{
    return fixtures::tokenCallParameter(owner, token, to, units);
}

TEST(TronAddress, AcceptsOnlyBase58CheckOf0x41AndTwentyBytes)
{
    struct Case {
        std::string text;
        bool valid;
    };
    // Swapping one Base58 character keeps the length and alphabet but no longer fits the checksum.
    auto corrupted = std::string(TronTx::usdtContract);
    corrupted[5] = corrupted[5] == 'a' ? 'b' : 'a';
    // Only a 21-byte payload starting with 0x41, under a correct checksum and with no surrounding
    // blanks, is valid.
    const Case cases[] = {
        {std::string(TronTx::usdtContract), true},
        {owner, true},
        {corrupted, false},
        {Base58Check::encode(ByteString(20, 0x41)), false},       // 20-byte payload
        {Base58Check::encode(accountBytes(0x41, 0x22)) + "1", false},
        {Base58Check::encode(concat({accountBytes(0x41, 0x22), ByteString{0}})), false}, // 22 bytes
        {Base58Check::encode(accountBytes(0xa0, 0x22)), false},   // another first byte
        {" " + owner, false},
        {owner + " ", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TronTx::isValidAddress(c.text), c.valid) << c.text;
        if (c.valid)
            EXPECT_NO_THROW(TronTx::addressHex(c.text));
        else
            EXPECT_THROW(TronTx::addressHex(c.text), TronTx::Problem) << c.text;
    }
}

TEST(TronAddress, HexFormOfTheUsdtContract)
{
    // The hex form is the full 21-byte payload, prefix byte included, as 42 lower-case hex
    // characters; the text form is 34 characters.
    EXPECT_EQ(TronTx::addressHex(TronTx::usdtContract), "41a614f803b6fd780986a42c78ec9c7f77e6ded13c");
    EXPECT_EQ(TronTx::usdtContract.size(), 34u);
}

TEST(TronEncoding, VarintHex)
{
    // Protobuf varints, low seven bits first with the high bit marking continuation: 300 is
    // 0b100101100, whose low bits 0101100 give 0x2c | 0x80 = 0xac, and 300 >> 7 = 2 gives 0x02.
    // UINT64_MAX takes nine 0xff bytes for 63 bits and a final 0x01.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "00"}, {1, "01"}, {127, "7f"}, {128, "8001"}, {300, "ac02"},
        {1000000, "c0843d"}, {0xffffffffffffffffull, "ffffffffffffffffff01"},
    };
    for (const auto& [value, hex] : cases)
        EXPECT_EQ(TronTx::varintHex(value), hex) << value;
}

TEST(TronEncoding, TransferCallDataAndNativeContract)
{
    // Call data is the four-byte selector and two 32-byte words: the address without its 0x41
    // prefix, left-padded with zeros, then the amount, here 1000000 = 0xf4240. That gives 8 + 64 +
    // 64 = 136 hex characters.
    const auto data = TronTx::transferData(TronTx::usdtContract, UInt256(1000000));
    EXPECT_EQ(data, "a9059cbb" "000000000000000000000000a614f803b6fd780986a42c78ec9c7f77e6ded13c"
                    "00000000000000000000000000000000000000000000000000000000000f4240");
    EXPECT_EQ(data.size(), 136u);

    // Three protobuf fields: 0x0a and 0x12 key fields 1 and 2 as length-delimited, each with
    // length 0x15 = 21 bytes for an address, and 0x18 keys field 3 as a varint holding the amount,
    // 300 as ac02.
    EXPECT_EQ(TronTx::transferContractHex(owner, TronTx::usdtContract, 300),
              "0a15" + TronTx::addressHex(owner) + "1215" "41a614f803b6fd780986a42c78ec9c7f77e6ded13c" "18ac02");

    // Invalid addresses on either side throw Problem; the owner case also checks the message.
    EXPECT_THROW(TronTx::transferData("T-not-an-address", UInt256(1)), TronTx::Problem);
    EXPECT_THROW(TronTx::transferContractHex(owner, "", 1), TronTx::Problem);
    try {
        TronTx::transferContractHex("nope", recipient, 1);
        FAIL();
    } catch (const TronTx::Problem& problem) {
        EXPECT_EQ(std::string(problem.what()), badAddress);
    }
}

struct CheckCase {
    const char* name;
    ByteString raw;
    std::string token;
    std::string amount;
    std::optional<std::string> expected;
    std::string recipient = tronAddress(0x22);
};

void runChecks(const std::vector<CheckCase>& cases)
{
    // The id is derived from the same raw bytes, so these cases pass the id test and are decided
    // by the later rules.
    for (const auto& c : cases)
        EXPECT_EQ(TronTx::check(idOf(c.raw), Bytes::hex(c.raw), owner, c.recipient, c.token, c.amount), c.expected)
            << c.name;
}

TEST(TronCheck, NativeTransfers)
{
    const auto good = rawData({nativeContract(recipient, 1500000)});
    const auto transferToAttacker = nativeContract(attacker, 1500000);
    // piecesInMemo is the exact contract the user confirmed, written by TronTx itself, so it can
    // be hidden in a memo or wrapped under a wrong type.
    const auto piecesInMemo = hexBytes(TronTx::transferContractHex(owner, recipient, 1500000));
    // The crafted transaction does carry the confirmed contract's bytes, only not as its contract.
    ASSERT_NE(Bytes::hex(rawData({transferToAttacker}, piecesInMemo)).find(Bytes::hex(piecesInMemo)), std::string::npos);
    // Refused: any memo, a missing or second contract, a type number or type name that doesn't
    // fit, a repeated field, an added permission id and truncated data. The amount must be a
    // positive decimal within 64 bits, and token names compare case-sensitively.
    runChecks({
        {"as confirmed", good, "trx", "1500000", std::nullopt},
        {"other amount", rawData({nativeContract(recipient, 1500001)}), "trx", "1500000", notConfirmed},
        {"other recipient", rawData({transferToAttacker}), "trx", "1500000", notConfirmed},
        {"confirmed pieces hidden in the memo, paying elsewhere", rawData({transferToAttacker}, piecesInMemo), "trx",
         "1500000", notConfirmed},
        {"a second contract beside the confirmed one", rawData({nativeContract(recipient, 1500000), transferToAttacker}),
         "trx", "1500000", notConfirmed},
        {"no contract", rawData({}, piecesInMemo), "trx", "1500000", notConfirmed},
        {"confirmed transfer with a memo, which burns a fee", rawData({nativeContract(recipient, 1500000)}, asBytes("hi")),
         "trx", "1500000", notConfirmed},
        {"right fields under the token-call type",
         rawData({contract(31, "type.googleapis.com/protocol.TransferContract", piecesInMemo)}), "trx", "1500000",
         notConfirmed},
        {"right fields under another type name",
         rawData({contract(1, "type.googleapis.com/protocol.TransferAssetContract", piecesInMemo)}), "trx", "1500000",
         notConfirmed},
        {"recipient repeated later in the contract",
         rawData({contract(1, "type.googleapis.com/protocol.TransferContract",
                           concat({piecesInMemo, bytesField(2, hexBytes(TronTx::addressHex(attacker)))}))}),
         "trx", "1500000", notConfirmed},
        {"contract field carrying a permission id",
         rawData({concat({nativeContract(recipient, 1500000), varintField(5, 2)})}), "trx", "1500000", notConfirmed},
        {"raw data cut short", ByteString(good.begin(), good.end() - 1), "trx", "1500000", notConfirmed},
        {"amount above 64 bits", good, "trx", "18446744073709551616", badAmount},
        {"zero amount", good, "trx", "0", badAmount},
        {"amount with a sign", good, "trx", "+1500000", badAmount},
        {"empty token", good, "", "1500000", unsupportedToken},
        {"upper-case token", good, "TRX", "1500000", unsupportedToken},
        {"bad recipient", good, "trx", "1500000", badAddress, "T" + recipient},
    });
}

TEST(TronCheck, UsdtTransfers)
{
    const std::string usdt(TronTx::usdtContract);
    // goodParameter is the confirmed call; rows append fields to it or place it under a wrong type
    // to test each extra.
    const auto goodParameter = triggerParameter(usdt, recipient, 2500000);
    const auto good = rawData({tokenContract(goodParameter)});
    // The confirmed owner, token and call data as the memo, while the call goes elsewhere.
    const auto memo = hexBytes(TronTx::addressHex(owner) + TronTx::addressHex(usdt)
                               + TronTx::transferData(recipient, UInt256(2500000)));
    const auto crafted = Bytes::hex(rawData({tokenContract(triggerParameter(usdt, attacker, 2500000))}, memo));
    // Confirms the memo really holds the confirmed call data, so the refusal below cannot come
    // from its absence.
    ASSERT_NE(crafted.find(TronTx::transferData(recipient, UInt256(2500000))), std::string::npos);
    // A call value of zero written explicitly still passes, while a nonzero call value, a TRC-10
    // token field or a second owner field is refused whichever owner comes last. The token amount
    // is not held to 64 bits, so an oversized one reaches the contract test.
    runChecks({
        {"as confirmed", good, "usdt", "2500000", std::nullopt},
        {"explicit zero call value", rawData({tokenContract(concat({goodParameter, varintField(3, 0)}))}), "usdt",
         "2500000", std::nullopt},
        {"confirmed pieces hidden in the memo, paying elsewhere",
         rawData({tokenContract(triggerParameter(usdt, attacker, 2500000))}, memo), "usdt", "2500000", notConfirmed},
        {"confirmed call with a memo, which burns a fee", rawData({tokenContract(goodParameter)}, memo), "usdt",
         "2500000", notConfirmed},
        {"another token contract", rawData({tokenContract(triggerParameter(tronAddress(0x33), recipient, 2500000))}),
         "usdt", "2500000", notConfirmed},
        {"other amount", rawData({tokenContract(triggerParameter(usdt, recipient, 2500001))}), "usdt", "2500000",
         notConfirmed},
        {"call also sends TRX", rawData({tokenContract(concat({goodParameter, varintField(3, 5000000)}))}), "usdt",
         "2500000", notConfirmed},
        {"call also sends a TRC-10 token", rawData({tokenContract(concat({goodParameter, varintField(5, 1)}))}), "usdt",
         "2500000", notConfirmed},
        {"owner repeated with another account",
         rawData({tokenContract(concat({goodParameter, bytesField(1, hexBytes(TronTx::addressHex(attacker)))}))}),
         "usdt", "2500000", notConfirmed},
        {"owner written twice, the confirmed one last",
         rawData({tokenContract(concat({bytesField(1, hexBytes(TronTx::addressHex(attacker))), goodParameter}))}),
         "usdt", "2500000", notConfirmed},
        {"native contract type", rawData({contract(1, "type.googleapis.com/protocol.TriggerSmartContract", goodParameter)}),
         "usdt", "2500000", notConfirmed},
        {"amount above 64 bits goes on to the contract test", good, "usdt", "18446744073709551616", notConfirmed},
    });
}

// Written out byte by byte, apart from the writer above, as a node lays them out: block reference,
// expiry, the one contract, timestamp and, for a contract call, the fee limit.
TEST(TronCheck, NodeBuiltLayoutsPass)
{
    // Shared head of both layouts, treated here as node data that the check must tolerate around
    // the contract.
    const std::string header = "0a02abcd" "22080011223344556677" "40e0d4b6c19c33";
    const std::string native = header + "5a67" "0801" "1263"
        "0a2d" "747970652e676f6f676c65617069732e636f6d2f70726f746f636f6c2e5472616e73666572436f6e7472616374"
        "1232" "0a15" "41" + std::string(40, '1') + "1215" "41" + std::string(40, '2') + "18e0c65b"
        "708080b3c19c33";
    const std::string call = header + "5aae01" "081f" "12a901"
        "0a31" "747970652e676f6f676c65617069732e636f6d2f70726f746f636f6c2e54726967676572536d617274436f6e7472616374"
        "1274" "0a15" "41" + std::string(40, '1') + "1215" "41a614f803b6fd780986a42c78ec9c7f77e6ded13c"
        "2244" "a9059cbb" + std::string(24, '0') + std::string(40, '2') + std::string(58, '0') + "2625a0"
        "708080b3c19c33" "9001808ece1c";
    // Each layout gets its own id and is checked twice: with the confirmed recipient it passes,
    // and with the third account as recipient it is refused.
    for (const auto& [raw, token, amount] : {std::tuple{native, "trx", "1500000"}, {call, "usdt", "2500000"}}) {
        const auto id = idOf(hexBytes(raw));
        EXPECT_EQ(TronTx::check(id, raw, owner, recipient, token, amount), std::nullopt) << token;
        EXPECT_EQ(TronTx::check(id, raw, owner, attacker, token, amount), notConfirmed) << token;
    }
}

// These checks run before the contract is read: the raw hex must decode, ignoring case, and stay
// under 4096 bytes, and the id must match ignoring case; a wrong id is reported even when the
// amount is also bad.
TEST(TronCheck, RawDataAndIdComeFirst)
{
    const auto good = rawData({nativeContract(recipient, 7)});
    const auto id = idOf(good);
    auto upperID = id;
    for (auto& c : upperID)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto otherID = id;
    // Flipping the first character between '0' and '1' guarantees a different id of the same
    // length.
    otherID[0] = otherID[0] == '0' ? '1' : '0';
    // 4096 bytes are refused as unexpected data, while 4095 pass on to the contract test, which
    // then refuses them.
    const ByteString big(4096, 0);
    const ByteString justUnder(4095, 0);

    struct Case {
        const char* name;
        std::string id;
        std::string rawHex;
        std::string amount;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"upper-case id", upperID, Bytes::hex(good), "7", std::nullopt},
        {"upper-case raw hex", id, [&] { auto h = Bytes::hex(good); for (auto& c : h) c = static_cast<char>(std::toupper(c)); return h; }(), "7", std::nullopt},
        {"another id", otherID, Bytes::hex(good), "7", idMismatch},
        {"raw data not hex", id, "zz" + Bytes::hex(good), "7", unexpectedData},
        {"raw data of odd length", id, Bytes::hex(good) + "0", "7", unexpectedData},
        {"raw data of 4096 bytes", idOf(big), Bytes::hex(big), "7", unexpectedData},
        {"raw data of 4095 bytes reaches the contract test", idOf(justUnder), Bytes::hex(justUnder), "7", notConfirmed},
        {"bad amount only after the id", otherID, Bytes::hex(good), "0", idMismatch},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TronTx::check(c.id, c.rawHex, owner, recipient, "trx", c.amount), c.expected) << c.name;
}

} // namespace
} // namespace tarvel
