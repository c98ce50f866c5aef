/*
 * Checks EVMTx, which holds a transaction's fields as text and numbers and turns them into RLP:
 * the unsigned payload, its 32-byte signing hash and the signed raw transaction. The fee fields
 * choose the form. A gas price alone gives a legacy transaction signed with the EIP-155
 * chain-adjusted v. A fee cap with a tip gives the 0x02-typed EIP-1559 envelope that ends in an
 * access list. Field faults surface as EVMTx::Problem with fixed sentences, in a fixed order, and
 * fromJSON refuses mistyped fields with DecodingError. Results are pinned to the published EIP-155
 * example, to hand-encoded bytes and to EVMKey signatures.
 */
#include "TarvelKit/EVM/EVMKey.hpp"
#include "TarvelKit/EVM/EVMTx.hpp"
#include "TarvelKit/Encoding/JSONCoding.hpp"

#include "TarvelKit/Crypto/Keccak.hpp"

#include "TarvelKit/support/Recovery.hpp"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

// Unwraps without a check; only fixed, well-formed literals are passed.
ByteString hex(std::string_view text)
{
    return Bytes::fromHex(text).value();
}

// The worked example published with EIP-155: nonce 9, 20 gwei, 21000 gas, 1 ether to 0x3535…,
// chain 1, signed with the key 0x4646…46.
EVMTx eip155Example()
{
    // make takes chain id, nonce, tip, fee cap, gas price, gas, recipient, value and data, in that
    // order. With only a gas price set, this is a legacy transaction.
    return EVMTx::make(1, 9, std::nullopt, std::nullopt, "20000000000", 21000,
                       "0x3535353535353535353535353535353535353535", "1000000000000000000", "");
}

// The r, s and v published with that example. v is the raw 27, which signedTransaction turns into
// 1 × 2 + 35 + 0 = 37, the 0x25 seen in the signed bytes.
EVMSignature eip155Signature()
{
    return {hex("28ef61340bd939bc2195fe537567866003e1a15d3c71ff63e1590620aa636276"),
            hex("67cbe9d8997f761aecb703304b3800ccf555c9f3dc64214b297fb1966a3b6d83"), 27};
}

TEST(EVMTx, Eip155ExampleByteForByte)
{
    EVMTx tx = eip155Example();
    EXPECT_TRUE(tx.isLegacy());
    // The unsigned legacy payload is the six fields followed by chain id 01 and two empty strings,
    // nine items in all.
    EXPECT_EQ(Bytes::hex(tx.unsignedPayload()),
              "ec098504a817c800825208943535353535353535353535353535353535353535880de0b6b3a764000080018080");
    EXPECT_EQ(Bytes::hex(tx.signingHash()), "daf5a779ae972f972197303d7b574746c7ef83eadac0f2791ad23db92e4c8e53");
    EXPECT_EQ(Bytes::hex(tx.signedTransaction(eip155Signature())),
              "f86c098504a817c800825208943535353535353535353535353535353535353535880de0b6b3a76400008025a028ef6134"
              "0bd939bc2195fe537567866003e1a15d3c71ff63e1590620aa636276a067cbe9d8997f761aecb703304b3800ccf555c9f3"
              "dc64214b297fb1966a3b6d83");
}

TEST(EVMTx, SigningTheEip155ExampleWithItsKeyGivesThePublishedSignature)
{
    SecureBytes privateKey(32, 0x46);
    EVMKey key(privateKey);
    EVMTx tx = eip155Example();
    // Deterministic signing reproduces the published signature exactly, which ties EVMKey and
    // EVMTx together.
    EXPECT_EQ(key.sign(tx.signingHash()), eip155Signature());
}

TEST(EVMTx, SignGivesTheSignedFormOfItsOwnSignature)
{
    const EVMKey key(SecureBytes(32, 0x46));
    // sign(key) must equal signing the hash separately and passing that signature to
    // signedTransaction, in both the legacy and the EIP-1559 form.
    EXPECT_EQ(Bytes::hex(eip155Example().sign(key)), Bytes::hex(eip155Example().signedTransaction(eip155Signature())));
    const EVMTx eip1559 = EVMTx::make(8453, 3, "1000000", "2000000000", std::nullopt, 65000,
                                      "0x833589fcd6edb6e08f4c7c32d4f71b54bda02913", "0", "");
    EXPECT_EQ(eip1559.sign(key), eip1559.signedTransaction(key.sign(eip1559.signingHash())));
}

TEST(EVMTx, Eip1559SignatureRecoversToTheSender)
{
    SecureBytes privateKey(32, 0x11);
    EVMKey key(privateKey);
    EVMTx tx = EVMTx::make(8453, 3, "1000000", "2000000000", std::nullopt, 65000,
                           "0x833589FCD6EDB6E08F4C7C32D4F71B54BDA02913", "0",
                           "0xa9059cbb000000000000000000000000" "1111111111111111111111111111111111111111"
                           "00000000000000000000000000000000000000000000000000000000000f4240");
    ByteString hash = tx.signingHash();
    EXPECT_EQ(hash.size(), 32u);
    EVMSignature signature = key.sign(hash);
    // The signing hash must recover to this key's address.
    EXPECT_EQ(test::recoveredAddress(hash, signature), key.address());

    ByteString raw = tx.signedTransaction(signature);
    ASSERT_GE(raw.size(), 2u);
    // A typed envelope begins with its type byte 0x02 rather than an RLP list header.
    EXPECT_EQ(raw[0], 0x02);
    // The signed envelope is the unsigned one with y-parity, r and s appended.
    ByteString unsignedBody = tx.unsignedPayload();
    // The exact layout of the appended fields is pinned in the next test.
    EXPECT_GT(raw.size(), unsignedBody.size() + 64);
}

// Encoded by hand, field by field: 02 ‖ rlp[chainId, nonce, tip, fee cap, gas, to, value, data,
// access list] and, signed, y-parity, r and s after them.
TEST(EVMTx, Eip1559EnvelopeByteForByte)
{
    EVMTx tx = EVMTx::make(8453, 3, "1000000", "2000000000", std::nullopt, 65000,
                           "0x833589FCD6EDB6E08F4C7C32D4F71B54BDA02913", "0",
                           "0xa9059cbb000000000000000000000000" "1111111111111111111111111111111111111111"
                           "00000000000000000000000000000000000000000000000000000000000f4240");
    // The hand encoding gives chain id 8453 as 82 2105 and nonce 3 as the byte 03. Tip 1000000 is
    // 83 0f4240, fee cap 2000000000 is 84 77359400 and gas 65000 is 82 fde8. The lower-cased
    // 20-byte recipient follows 94 and value 0 is 80. The 68 data bytes need the long form b8 44,
    // and c0 is the empty access list.
    const std::string fields = "82210503830f4240847735940082fde894833589fcd6edb6e08f4c7c32d4f71b54bda0291380b844"
                               "a9059cbb0000000000000000000000001111111111111111111111111111111111111111"
                               "00000000000000000000000000000000000000000000000000000000000f4240c0";
    // f8 6d opens a list of 0x6d = 109 payload bytes. The length takes one extra byte because it
    // exceeds 55.
    EXPECT_EQ(Bytes::hex(tx.unsignedPayload()), "02f86d" + fields);

    // r starts with a zero byte and s has its top bit set, so the encoding must trim r and keep s
    // whole.
    EVMSignature signature{hex("00ff000000000000000000000000000000000000000000000000000000000001"),
                           hex("8000000000000000000000000000000000000000000000000000000000000002"), 28};
    // v 28 becomes y-parity 01. r loses its zero byte and is written as 31 bytes under 9f, while s
    // keeps all 32 bytes under a0. That grows the list to 109 + 1 + 32 + 33 = 175 = 0xaf bytes.
    EXPECT_EQ(Bytes::hex(tx.signedTransaction(signature)),
              "02f8af" + fields + "01" "9fff000000000000000000000000000000000000000000000000000000000001"
                                  "a08000000000000000000000000000000000000000000000000000000000000002");
}

TEST(EVMTx, SignaturesAndChainIdsThatCannotBeWrittenAreRefused)
{
    const std::string to = "0x3535353535353535353535353535353535353535";
    // v' = chainId × 2 + 35 + recovery id must stay within a signed 64-bit value for either id.
    constexpr std::uint64_t largestChainId = (std::uint64_t{1} << 62) - 19;
    const ByteString half(32, 0x01);
    struct Case {
        const char* name;
        std::uint64_t chainId;
        EVMSignature signature;
        const char* sentence; // none: accepted
    };
    const Case cases[] = {
        {"largest chain id, v 28", largestChainId, {half, half, 28}, nullptr},
        {"one past it", largestChainId + 1, {half, half, 27}, "Bad chain id."},
        {"v 26", 1, {half, half, 26}, "Bad signature."},
        {"v 29", 1, {half, half, 29}, "Bad signature."},
        {"v 0", 1, {half, half, 0}, "Bad signature."},
        {"short r", 1, {ByteString(31, 0x01), half, 27}, "Bad signature."},
    };
    for (const auto& c : cases) {
        // A gas price of "1" makes every case legacy, where the chain id enters v'.
        EVMTx tx = EVMTx::make(c.chainId, 0, std::nullopt, std::nullopt, "1", 21000, to, "0", "");
        try {
            ByteString raw = tx.signedTransaction(c.signature);
            EXPECT_EQ(c.sentence, nullptr) << c.name << ": accepted";
            // 9 fields with v' = 2^63 − 2 as eight bytes.
            EXPECT_NE(Bytes::hex(raw).find("887ffffffffffffffe"), std::string::npos) << c.name;
        } catch (const EVMTx::Problem& problem) {
            // A refusal of the case that has no sentence ends the test here, before EXPECT_STREQ
            // is handed a null pointer.
            ASSERT_NE(c.sentence, nullptr) << c.name << ": " << problem.what();
            EXPECT_STREQ(problem.what(), c.sentence) << c.name;
        }
    }
}

TEST(EVMTx, InitialiserLowerCasesRecipientButDecodingKeepsIt)
{
    EVMTx made = EVMTx::make(1, 0, std::nullopt, std::nullopt, "1", 21000,
                             "0xABCDEFabcdefABCDEFabcdefABCDEFabcdefABCD", "0", "");
    // make lower-cases the recipient.
    EXPECT_EQ(made.to, "0xabcdefabcdefabcdefabcdefabcdefabcdefabcd");

    nlohmann::json json = made.toJSON();
    json["to"] = "0X35353535353535353535353535353535353535ab";
    // fromJSON keeps the text exactly as given, including an upper-case 0X prefix. The check waits
    // until the fields are encoded.
    EVMTx decoded = EVMTx::fromJSON(json);
    EXPECT_EQ(decoded.to, "0X35353535353535353535353535353535353535ab");
    EXPECT_THROW(
        {
            try {
                // rlpFields refuses that recipient. The catch checks the sentence and rethrows, so
                // EXPECT_THROW still sees the exception.
                decoded.rlpFields();
            } catch (const EVMTx::Problem& problem) {
                EXPECT_STREQ(problem.what(), "Bad recipient.");
                throw;
            }
        },
        EVMTx::Problem);
}

TEST(EVMTx, FieldChecksFailInOrderWithTheirSentences)
{
    const std::string to = "0x3535353535353535353535353535353535353535";
    struct Case {
        const char* name;
        EVMTx tx;
        const char* sentence;
    };
    // Cases with two faults pin the order: recipient is checked before value, and data before
    // fees. A fee cap needs a tip. Without a fee cap, a gas price is required even when a tip is
    // set.
    const Case cases[] = {
        {"short recipient", EVMTx::make(1, 0, {}, {}, "1", 21000, "0x3535", "0", ""), "Bad recipient."},
        {"recipient without 0x", EVMTx::make(1, 0, {}, {}, "1", 21000, to.substr(2) + "35", "0", ""),
         "Bad recipient."},
        {"bad recipient before bad value", EVMTx::make(1, 0, {}, {}, "1", 21000, "0x", "", ""), "Bad recipient."},
        {"empty value", EVMTx::make(1, 0, {}, {}, "1", 21000, to, "", ""), "Bad value."},
        {"negative value", EVMTx::make(1, 0, {}, {}, "1", 21000, to, "-1", ""), "Bad value."},
        {"odd data", EVMTx::make(1, 0, {}, {}, "1", 21000, to, "0", "0xabc"), "Bad data."},
        {"bad data before bad fees", EVMTx::make(1, 0, {}, "1", {}, 21000, to, "0", "zz"), "Bad data."},
        {"fee cap without tip", EVMTx::make(1, 0, {}, "1", {}, 21000, to, "0", ""), "Bad fees."},
        {"unreadable tip", EVMTx::make(1, 0, "x", "1", {}, 21000, to, "0", ""), "Bad fees."},
        {"no gas price", EVMTx::make(1, 0, {}, {}, {}, 21000, to, "0", ""), "Bad gas price."},
        {"tip alone is not a fee cap", EVMTx::make(1, 0, "1", {}, {}, 21000, to, "0", ""), "Bad gas price."},
        // The call-data decoder reads a second prefix as part of the selector, so signing must not
        // drop it and sign a transfer the policy never saw.
        {"second prefix on data", EVMTx::make(1, 0, {}, {}, "1", 21000, to, "0", "0x0xa9059cbb"), "Bad data."},
        {"upper-case second prefix on data", EVMTx::make(1, 0, {}, {}, "1", 21000, to, "0", "0x0X"), "Bad data."},
        {"second prefix on recipient", EVMTx::make(1, 0, {}, {}, "1", 21000, "0x" + to, "0", ""), "Bad recipient."},
    };
    for (const auto& c : cases) {
        try {
            c.tx.rlpFields();
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const EVMTx::Problem& problem) {
            EXPECT_STREQ(problem.what(), c.sentence) << c.name;
        }
    }
}

TEST(EVMTx, EncodesZeroAndEmptyPieces)
{
    const std::string to = "0x3535353535353535353535353535353535353535";
    for (const char* data : {"", "0x", "0X"}) {
        // Zero gas price, zero gas, zero value and empty data in all three spellings give one
        // payload. dd opens a 29-byte list: three 80s, the recipient after 94, two 80s, chain id
        // 01 and two 80s.
        EVMTx tx = EVMTx::make(1, 0, std::nullopt, std::nullopt, "0", 0, to, "0", data);
        // nonce, gasPrice, gas, value and data are all the empty string 0x80.
        EXPECT_EQ(Bytes::hex(tx.unsignedPayload()),
                  "dd80808094353535353535353535353535353535353535353580800180" "80")
            << data;
    }
    // A tip with only a gas price stays legacy.
    EVMTx legacy = EVMTx::make(1, 0, "5", std::nullopt, "1", 21000, to, "0", "");
    // A tip without a fee cap does not change the form, so rlpFields gives the six legacy fields.
    EXPECT_TRUE(legacy.isLegacy());
    EXPECT_EQ(legacy.rlpFields().size(), 6u);
}

TEST(EVMTx, SignedEnvelopesWriteVAndShortHalves)
{
    const std::string to = "0x3535353535353535353535353535353535353535";
    EVMSignature signature{hex("00ff000000000000000000000000000000000000000000000000000000000001"),
                           hex("0000000000000000000000000000000000000000000000000000000000000002"), 28};

    EVMTx bsc = EVMTx::make(56, 0, std::nullopt, std::nullopt, "1", 21000, to, "0", "");
    // Chain 56 with v 28 gives v' = 56 × 2 + 35 + 1 = 148, which RLP writes as 81 94. s of 0x02 is
    // trimmed to the single byte 02.
    ByteString raw = bsc.signedTransaction(signature);
    // ... 80 80 | v'=148 (0x81 0x94) | r: 31 bytes (0x9f ...) | s: 0x02
    std::string rawHex = Bytes::hex(raw);
    EXPECT_NE(rawHex.find("8080" "8194" "9fff00"), std::string::npos) << rawHex;
    EXPECT_TRUE(rawHex.ends_with("01" "02")) << rawHex;

    EVMTx eth = EVMTx::make(1, 0, std::nullopt, "1", std::nullopt, 21000, to, "0", "");
    // Assigning the tip after make pairs it with the fee cap, which makes the transaction
    // EIP-1559.
    eth.maxPriorityFeePerGas = "1";
    signature.v = 27;
    rawHex = Bytes::hex(eth.signedTransaction(signature));
    // Empty access list (c0), then y-parity 0 as the empty string (80).
    EXPECT_NE(rawHex.find("c0" "80" "9fff00"), std::string::npos) << rawHex;

    signature.v = 29;
    // v 29 maps to no y-parity and is refused in the typed form too.
    EXPECT_THROW(eth.signedTransaction(signature), EVMTx::Problem);
    signature.v = 27;
    EVMTx hugeChain = EVMTx::make(std::uint64_t{1} << 62, 0, std::nullopt, std::nullopt, "1", 21000, to, "0", "");
    // Chain id 2^62 lies past the largest allowed id, so even v 27 is refused.
    EXPECT_THROW(hugeChain.signedTransaction(signature), EVMTx::Problem);
}

TEST(EVMTx, MaxCost)
{
    const std::string to = "0x3535353535353535353535353535353535353535";
    struct Case {
        std::optional<std::string> maxFeePerGas;
        std::optional<std::string> gasPrice;
        std::uint64_t gas;
        std::string value;
        std::optional<std::string> expected;
    };
    // Cost is gas times the fee cap, or times the gas price when no fee cap is set, plus value.
    // For example 21000 × 2 + 1000 = 43000 and 10 × 3 + 1 = 31, and the fee cap wins over a gas
    // price of 999. With neither fee, cost is the value alone. Gas of 2^48, an unreadable price,
    // an empty value and a fee cap of 2^256 − 1 doubled all give nullopt.
    const Case cases[] = {
        {std::nullopt, std::nullopt, 21000, "7", "7"},
        {"2", std::nullopt, 21000, "1000", "43000"},
        {"2", "999", 21000, "0", "42000"},
        {std::nullopt, "3", 10, "1", "31"},
        {std::nullopt, "3", std::uint64_t{1} << 48, "1", std::nullopt},
        {std::nullopt, "x", 10, "1", std::nullopt},
        {std::nullopt, "1", 10, "", std::nullopt},
        {"115792089237316195423570985008687907853269984665640564039457584007913129639935", std::nullopt, 2, "0",
         std::nullopt},
    };
    for (const auto& c : cases) {
        EVMTx tx = EVMTx::make(1, 0, std::nullopt, c.maxFeePerGas, c.gasPrice, c.gas, to, c.value, "");
        auto cost = tx.maxCost();
        EXPECT_EQ(cost ? std::optional(cost->description()) : std::nullopt, c.expected) << c.value;
    }
}

TEST(EVMTx, JSONRoundTripAndStrictDecoding)
{
    EVMTx tx = EVMTx::make(1, 9, "1", "2", std::nullopt, 21000, "0x3535353535353535353535353535353535353535", "5",
                           "0x");
    // toJSON leaves out unset fees and writes chainId as an unsigned number.
    nlohmann::json json = tx.toJSON();
    EXPECT_FALSE(json.contains("gasPrice"));
    EXPECT_TRUE(json["chainId"].is_number_unsigned());
    EXPECT_EQ(EVMTx::fromJSON(json), tx);

    // Refused: a missing chainId, chainId as text, as a fraction or negative, value as a number
    // instead of text, a numeric gasPrice, and a top-level array.
    const char* refused[] = {
        R"({"nonce":0,"gas":1,"to":"0x","value":"0","data":""})",
        R"({"chainId":"1","nonce":0,"gas":1,"to":"0x","value":"0","data":""})",
        R"({"chainId":1.5,"nonce":0,"gas":1,"to":"0x","value":"0","data":""})",
        R"({"chainId":-1,"nonce":0,"gas":1,"to":"0x","value":"0","data":""})",
        R"({"chainId":1,"nonce":0,"gas":1,"to":"0x","value":0,"data":""})",
        R"({"chainId":1,"nonce":0,"gas":1,"to":"0x","value":"0","data":"","gasPrice":1})",
        R"([1,2])",
    };
    for (const char* text : refused)
        EXPECT_THROW(EVMTx::fromJSON(nlohmann::json::parse(text)), DecodingError) << text;

    auto withNull = nlohmann::json::parse(
        R"({"chainId":1,"nonce":0,"gas":1,"to":"0x","value":"0","data":"","gasPrice":null,"extra":true})");
    // A null fee reads as absent, and unknown keys are ignored.
    EXPECT_FALSE(EVMTx::fromJSON(withNull).gasPrice.has_value());
}

} // namespace
} // namespace tarvel
