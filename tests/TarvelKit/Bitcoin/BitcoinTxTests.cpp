/*
 * Tests BitcoinTx end to end: decoding Bech32, Bech32m and Base58Check addresses into output
 * scripts, fee-aware coin selection through plan, JSON round trips of input and output records,
 * and segwit signing through witnessSighash and sign. The signing tests start from a published
 * P2WPKH sighash and signature. They then rebuild each sighash of a freshly signed transaction
 * from its own bytes and verify its signature with libsecp256k1. Refusals are expected as
 * BitcoinTx::Problem with exact user-facing sentences, or as DecodingError for bad JSON.
 */
#include "TarvelKit/Bitcoin/BitcoinTx.hpp"

#include "TarvelKit/Encoding/Base58.hpp"
#include "TarvelKit/Encoding/Bytes.hpp"
#include "TarvelKit/EVM/EVMKey.hpp"
#include "TarvelKit/Encoding/JSONCoding.hpp"

#include <gtest/gtest.h>
#include <secp256k1.h>

#include <algorithm>

namespace tarvel {
namespace {

// Decodes a hex literal. A bad literal records a test failure and yields an empty ByteString
// instead of aborting the test.
ByteString hexBytes(std::string_view text)
{
    auto bytes = Bytes::fromHex(text);
    EXPECT_TRUE(bytes) << text;
    return bytes.value_or(ByteString{});
}

// Turns an address into the hex of the script it pays to, or nullopt when scriptPubKey refuses it,
// so each case compares a single optional.
std::optional<std::string> scriptHex(std::string_view address)
{
    auto script = BitcoinTx::scriptPubKey(address);
    return script ? std::optional(Bytes::hex(*script)) : std::nullopt;
}

TEST(BitcoinAddress, SegwitAddressesOfBothChecksums)
{
    struct Case {
        const char* address;
        std::optional<std::string> script;
    };
    // Each valid mainnet case names its script, and every other case expects nullopt. The cases
    // cover both checksum variants, the wrong variant for a witness version, program lengths,
    // mixed case, a bad character and a missing separator.
    const Case cases[] = {
        // Valid mainnet addresses and the scripts they pay to.
        {"BC1QW508D6QEJXTDG4Y5R3ZARVARY0C5XW7KV8F3T4", "0014751e76e8199196d454941c45d1b3a323f1433bd6"},
        {"bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4", "0014751e76e8199196d454941c45d1b3a323f1433bd6"},
        {"bc1pw508d6qejxtdg4y5r3zarvary0c5xw7kw508d6qejxtdg4y5r3zarvary0c5xw7kt5nd6y",
         "5128751e76e8199196d454941c45d1b3a323f1433bd6751e76e8199196d454941c45d1b3a323f1433bd6"},
        {"BC1SW50QGDZ25J", "6002751e"},
        {"bc1zw508d6qejxtdg4y5r3zarvaryvaxxpcs", "5210751e76e8199196d454941c45d1b3a323"},
        {"bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vqzk5jj0",
         "512079be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"},
        // Valid, but not mainnet.
        {"tb1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3q0sl5k7", std::nullopt},
        {"tb1pqqqqp399et2xygdj5xreqhjjvcmzhxw4aywxecjdzew6hylgvsesf3hn0c", std::nullopt},
        // Invalid.
        {"tc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vq5zuyut", std::nullopt},  // unknown hrp
        {"bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vqh2y7hd", std::nullopt},  // v1 with Bech32
        {"BC1S0XLXVLHEMJA6C4DQV22UAPCTQUPFHLXM9H8Z3K2E72Q4K9HCZ7VQ54WELL", std::nullopt},  // v16 with Bech32
        {"bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kemeawh", std::nullopt},                      // v0 with Bech32m
        {"bc1p38j9r5y49hruaue7wxjce0updqjuyyx0kh56v8s25huc6995vvpql3jow4", std::nullopt},  // "o" is no character
        {"BC130XLXVLHEMJA6C4DQV22UAPCTQUPFHLXM9H8Z3K2E72Q4K9HCZ7VQ7ZWS8R", std::nullopt},  // version 17
        {"bc1pw5dgrnzv", std::nullopt},                                                    // 1-byte program
        {"bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7v8n0nx0muaewav253zgeav", std::nullopt}, // 41 bytes
        {"BC1QR508D6QEJXTDG4Y5R3ZARVARYV98GJ9P", std::nullopt},                            // v0 of 16 bytes
        {"bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7v07qwwzcrf", std::nullopt}, // padding over 4 bits
        {"bc1gmk9yu", std::nullopt},                                                       // no data
        {"Bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4", std::nullopt},                      // mixed case
        {"bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t5", std::nullopt},                      // checksum
        {"bcqw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4", std::nullopt},                       // no separator
        {"", std::nullopt},
    };
    // scriptPubKey and isValidAddress must agree: an address counts as valid exactly when it
    // yields a script, so valid testnet addresses count as invalid here.
    for (const auto& c : cases) {
        EXPECT_EQ(scriptHex(c.address), c.script) << c.address;
        EXPECT_EQ(BitcoinTx::isValidAddress(c.address), c.script.has_value()) << c.address;
    }
}

TEST(BitcoinAddress, DecodesTheWitnessVersionAndProgram)
{
    // The program returned here is the same 32 bytes that end this address's script in the table
    // above.
    const auto taproot = BitcoinTx::decodeSegwit("bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vqzk5jj0");
    ASSERT_TRUE(taproot);
    EXPECT_EQ(taproot->version, 1);
    EXPECT_EQ(Bytes::hex(taproot->program), "79be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798");
    // A Base58 address is not segwit, so decodeSegwit gives nothing for it, even though
    // scriptPubKey accepts it in the next test.
    EXPECT_FALSE(BitcoinTx::decodeSegwit("1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2"));
}

TEST(BitcoinAddress, LegacyMainnetAddresses)
{
    // The built cases share this hash, so only the version byte or the payload length differs from
    // a valid address.
    const auto hash = hexBytes("77bff20c60e522dfaa3350c39b030a5d004e839a");
    struct Case {
        std::string address;
        std::optional<std::string> script;
    };
    // The built cases all carry a correct checksum. A testnet version byte, an extra trailing byte
    // (22 bytes) or a missing version byte (20 bytes) must each still be refused.
    const Case cases[] = {
        {"1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2", "76a91477bff20c60e522dfaa3350c39b030a5d004e839a88ac"},
        {"3J98t1WpEZ73CNmQviecrnyiWrnqRhWNLy", "a914b472a266d0bd89c13706a4132ccfb16f7c3b9fcb87"},
        {Base58Check::encode(concat({ByteString{0x6f}, hash})), std::nullopt},      // testnet P2PKH
        {Base58Check::encode(concat({ByteString{0xc4}, hash})), std::nullopt},      // testnet P2SH
        {Base58Check::encode(concat({ByteString{0x00}, hash, ByteString{0}})), std::nullopt}, // 22 bytes
        {Base58Check::encode(ByteString(20, 0)), std::nullopt},                     // 20 bytes
        {"1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN3", std::nullopt},                       // checksum
        {" 1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scriptHex(c.address), c.script) << c.address;
}

TEST(BitcoinPlan, VirtualSize)
{
    // The three values fit 11 + 68 per input + 31 per output virtual bytes, e.g. 11 + 68 + 2·31 =
    // 141. One input and one output gives the 110 used by the send-all test.
    EXPECT_EQ(BitcoinTx::virtualSize(1, 2), 141u);
    EXPECT_EQ(BitcoinTx::virtualSize(2, 1), 178u);
    EXPECT_EQ(BitcoinTx::virtualSize(0, 1), 42u);
}

// Both addresses are mainnet, one P2WPKH and one taproot, so plan must build scripts of either
// kind.
constexpr const char* payee = "bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4";
constexpr const char* change = "bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vqzk5jj0";

// Builds an input at vout 0 whose txid is 64 copies of one digit, so the expected plans can tell
// inputs apart by that digit.
BitcoinTx::Input coin(char digit, std::uint64_t value)
{
    return {std::string(64, digit), 0, value};
}

TEST(BitcoinPlan, SelectsLargestCoinsFirst)
{
    const auto big = coin('1', 10000), small = coin('2', 5000);
    struct Case {
        const char* name;
        std::vector<BitcoinTx::Input> coins;
        std::uint64_t amount;
        std::uint64_t feeRate;
        BitcoinTx::Plan expected;
    };
    // At rate 10, one coin with two outputs costs 141 vbytes, a fee of 1410, and 10000 − 8000 −
    // 1410 leaves 590 change. For 8500 the change would be 90, below the 546 dust limit, so the
    // change output is dropped and the whole 1500 remainder becomes the fee. Two coins with two
    // outputs cost 209 vbytes: 15000 − 12000 − 2090 = 910. Coins are taken largest first, and
    // equal coins keep their input order.
    const Case cases[] = {
        {"remainder too small for change goes to the network", {small, big}, 8500, 10,
         {{big}, {{payee, 8500}}, 1500}},
        {"change of 590", {small, big}, 8000, 10, {{big}, {{payee, 8000}, {change, 590}}, 1410}},
        {"change of exactly the dust limit", {big}, 8044, 10, {{big}, {{payee, 8044}, {change, 546}}, 1410}},
        {"second coin needed", {small, big}, 12000, 10, {{big, small}, {{payee, 12000}, {change, 910}}, 2090}},
        {"equal coins keep their order", {coin('3', 5000), coin('4', 5000)}, 9000, 1,
         {{coin('3', 5000), coin('4', 5000)}, {{payee, 9000}, {change, 791}}, 209}},
        {"zero fee rate", {small}, 4454, 0, {{small}, {{payee, 4454}, {change, 546}}, 0}},
    };
    // The final false asks for a fixed amount rather than send-all.
    for (const auto& c : cases)
        EXPECT_EQ(BitcoinTx::plan(c.coins, payee, c.amount, c.feeRate, change, false), c.expected) << c.name;
}

TEST(BitcoinPlan, SendAllPaysEverythingButTheFee)
{
    // Send-all sorts and spends every coin into one output with no change: two inputs and one
    // output are 178 vbytes, which is 1780 at rate 10.
    const auto plan = BitcoinTx::plan({coin('2', 5000), coin('1', 10000)}, payee, 0, 10, change, true);
    const BitcoinTx::Plan expected{{coin('1', 10000), coin('2', 5000)}, {{payee, 15000 - 1780}}, 1780};
    EXPECT_EQ(plan, expected);
    // One coin and one output: 110 virtual bytes, so 1647 - 1100 = 547 is just above the dust limit.
    EXPECT_EQ(BitcoinTx::plan({coin('1', 1647)}, payee, 0, 10, change, true).outputs,
              (std::vector<BitcoinTx::Output>{{payee, 547}}));
}

TEST(BitcoinPlan, RefusesWhatTheCoinsCannotPay)
{
    struct Case {
        const char* name;
        std::vector<BitcoinTx::Input> coins;
        std::uint64_t amount;
        std::uint64_t feeRate;
        bool sendAll;
        std::string sentence;
    };
    const std::string notEnough = "Not enough bitcoin for this amount and the network fee.";
    const std::string notEnoughForFee = "Not enough bitcoin for the network fee.";
    // A send-all output must exceed the dust limit: 1646 − 1100 leaves 546, which is refused,
    // while 1647 above gave 547. Overflowing fees and amount-plus-fee are refused as shortfalls
    // rather than wrapped, but a coin total past 64 bits is reported as bad input. For 9000 from
    // 10000 at rate 10, even the 1100 fee of a plan without change is too much.
    const Case cases[] = {
        {"no coins", {}, 1000, 1, false, notEnough},
        {"amount beyond the coins", {coin('1', 10000)}, 9000, 10, false, notEnough},
        {"fee beyond 64 bits", {coin('1', 10000)}, 1000, 0xffffffffffffffffull, false, notEnough},
        {"amount beyond 64 bits with the fee", {coin('1', 10000)}, 0xfffffffffffffff0ull, 1, false, notEnough},
        {"send-all output of exactly the dust limit", {coin('1', 1646)}, 0, 10, true, notEnoughForFee},
        {"send-all with no coins", {}, 0, 1, true, notEnoughForFee},
        {"send-all fee beyond 64 bits", {coin('1', 966)}, 0, 0xffffffffffffffffull, true, notEnoughForFee},
        {"coins adding past 64 bits", {coin('1', 0xffffffffffffffffull), coin('2', 1)}, 0, 1, true, "Bad input."},
    };
    // Every case must throw. Reaching ADD_FAILURE means plan returned a result it should have
    // refused.
    for (const auto& c : cases) {
        try {
            BitcoinTx::plan(c.coins, payee, c.amount, c.feeRate, change, c.sendAll);
            ADD_FAILURE() << c.name;
        } catch (const BitcoinTx::Problem& problem) {
            EXPECT_EQ(std::string(problem.what()), c.sentence) << c.name;
        }
    }
}

TEST(BitcoinRecords, JsonRoundTripAndStrictNumbers)
{
    const BitcoinTx::Input input{std::string(64, 'a'), 3, 5000000000ull};
    const BitcoinTx::Output output{payee, 12345};
    // The dump lists keys alphabetically and writes value as a plain integer wider than 32 bits.
    EXPECT_EQ(input.toJSON().dump(), R"({"txid":")" + std::string(64, 'a') + R"(","value":5000000000,"vout":3})");
    EXPECT_EQ(BitcoinTx::Input::fromJSON(input.toJSON()), input);
    EXPECT_EQ(BitcoinTx::Output::fromJSON(output.toJSON()), output);
    // The largest vout and value must survive a trip through text. The empty txid shows that
    // fromJSON does not check the txid's length.
    const BitcoinTx::Input largest{"", 4294967295u, 18446744073709551615ull};
    EXPECT_EQ(BitcoinTx::Input::fromJSON(nlohmann::json::parse(largest.toJSON().dump())), largest);

    // Each refused input breaks one rule: vout must be an integer within unsigned 32 bits, value
    // an integer within unsigned 64 bits, txid a string, all three fields present, and the whole
    // an object.
    const char* refusedInputs[] = {
        R"({"txid":"aa","vout":-1,"value":1})",
        R"({"txid":"aa","vout":4294967296,"value":1})",
        R"({"txid":"aa","vout":0,"value":1.5})",
        R"({"txid":"aa","vout":0,"value":"1"})",
        R"({"txid":"aa","vout":0,"value":18446744073709551616})",
        R"({"txid":"aa","vout":0})",
        R"({"txid":7,"vout":0,"value":1})",
        R"({"vout":0,"value":1})",
        R"([{"txid":"aa","vout":0,"value":1}])",
    };
    for (const auto* text : refusedInputs)
        EXPECT_THROW(BitcoinTx::Input::fromJSON(nlohmann::json::parse(text)), DecodingError) << text;
    // Output records need a string address and an integer value. The last two cases keep the
    // address and change only the value, to a negative number and to an array.
    const char* refusedOutputs[] = {
        R"({"value":1})",
        R"({"address":null,"value":1})",
        R"({"address":"bc1q","value":-1})",
        R"({"address":"bc1q","value":[1]})",
    };
    for (const auto* text : refusedOutputs)
        EXPECT_THROW(BitcoinTx::Output::fromJSON(nlohmann::json::parse(text)), DecodingError) << text;
}

// The native P2WPKH example of the witness signature-hash standard: the second input is the
// P2WPKH coin.
TEST(BitcoinSigning, PublishedWitnessSighashAndSignature)
{
    // Builds an outpoint from a txid already in internal byte order and a vout written as four
    // little-endian bytes. Only vouts below 256 fit this form.
    auto outpoint = [](std::string_view txidInternal, std::uint32_t vout) {
        return concat({hexBytes(txidInternal), ByteString{static_cast<std::uint8_t>(vout), 0, 0, 0}});
    };
    BitcoinTx::SighashParts tx;
    tx.version = 1;
    tx.inputs = {
        {outpoint("fff7f7881a8099afa6940d42d1e7f6362bec38171ea3edf433541db4e4ad969f", 0), 0xffffffee},
        {outpoint("ef51e1b804cc89d182d279655c3aa89e815b1b309fe287d9b2b55d57b90ec68a", 1), 0xffffffff},
    };
    // Both serialised outputs are written back to back, with no count in front.
    tx.outputs = hexBytes("202cb206000000001976a9148280b37df378db99f66f85c95a783a76ac7a6d5988ac"
                          "9093510d000000001976a9143bde42dbee7e4dbe6a21b2d50ce2f0167faa815988ac");
    tx.lockTime = 0x11;
    const auto scriptCode = hexBytes("1976a9141d0f172a0ecb48aee1be1f2687d2963ae33f71a188ac");

    // Signs input 1, whose script code and value of 600000000 the witness sighash commits to.
    const auto sighash = BitcoinTx::witnessSighash(tx, 1, scriptCode, 600000000);
    EXPECT_EQ(Bytes::hex(sighash), "c37af31116d1b27caf68aae9e3ac82f1477929014d5b917657d0eb49478cb670");

    // EVMKey supplies the secp256k1 key operations here. Its compressed public key must match the
    // one in the published example.
    const EVMKey key(hexBytes("619c335025c7f4012e556c2a58b2506e30b8511b53ade95ea316fd8c3286feb9"));
    EXPECT_EQ(Bytes::hex(EVMKey::compressedPublicKey(key.privateKeyBytes())),
              "025476c2e83188368da1ff3e292e7acafcdb3566bb0ad253f62fc70f07aeee6357");
    // Comparing with a fixed DER signature works only because signDER gives one signature for a
    // given key and digest.
    EXPECT_EQ(Bytes::hex(key.signDER(sighash)),
              "304402203609e17b84f6a7d30c80bfa610b5b4542f32a8a0d5447a12fb1366d7f01cc44a"
              "0220573a954c4518331561406f90300e8f3358f51928d43c212a8caed02de67eebee");
}

// Checks a DER signature over a 32-byte digest with libsecp256k1 and destroys the context on every
// path. libsecp256k1 verify rejects high-S signatures, so a pass also shows the signature is in
// lower-S form.
bool verifies(ByteView derSignature, ByteView publicKey, ByteView digest)
{
    auto* context = secp256k1_context_create(SECP256K1_CONTEXT_VERIFY);
    secp256k1_ecdsa_signature signature;
    secp256k1_pubkey key;
    // The && chain stops at the first failed parse, so verify never runs on an unparsed signature
    // or key.
    bool ok = secp256k1_ecdsa_signature_parse_der(context, &signature, derSignature.data(), derSignature.size())
        && secp256k1_ec_pubkey_parse(context, &key, publicKey.data(), publicKey.size())
        && secp256k1_ecdsa_verify(context, &signature, digest.data(), &key);
    secp256k1_context_destroy(context);
    return ok;
}

// Shares one key, its compressed public key and a two-input, two-output spend between the layout
// and refusal tests. The inputs total 600001000 against 599000700 of outputs.
class BitcoinSignedTx : public ::testing::Test {
protected:
    const SecureBytes privateKey = [] {
        auto bytes = *Bytes::fromHex("619c335025c7f4012e556c2a58b2506e30b8511b53ade95ea316fd8c3286feb9");
        return SecureBytes(bytes.begin(), bytes.end());
    }();
    const std::string publicKey = "025476c2e83188368da1ff3e292e7acafcdb3566bb0ad253f62fc70f07aeee6357";
    // These txids are in display order. The expected head shows that sign writes them
    // byte-reversed.
    const std::vector<BitcoinTx::Input> inputs{
        {"8ac60eb9575db5b2d987e29f301b5b819ea83a5c6579d282d189cc04b8e151ef", 1, 600000000},
        {"9f96ade4b41d5433f4eda31e1738ec2b36f6e7d1420d94a6af99801a88f7f7ff", 0, 1000},
    };
    const std::vector<BitcoinTx::Output> outputs{{"1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2", 599000000},
                                                 {payee, 700}};
};

TEST_F(BitcoinSignedTx, LaysOutASegwitTransaction)
{
    const auto signedTx = BitcoinTx::sign(inputs, outputs, privateKey);
    const auto raw = hexBytes(signedTx.raw);
    ASSERT_FALSE(raw.empty());
    // Round-tripping the hex through bytes shows that raw uses lower-case digits only.
    EXPECT_EQ(signedTx.raw, Bytes::hex(raw)); // lower case

    // Expected prefix: version 2, the segwit marker and flag, then two inputs with reversed txids,
    // little-endian vouts, empty script sigs and final sequences. Two outputs with little-endian
    // values and length-prefixed scripts follow. After them come the witnesses and the lock time.
    const std::string head = "02000000" "0001" "02"
                             "ef51e1b804cc89d182d279655c3aa89e815b1b309fe287d9b2b55d57b90ec68a01000000" "00" "ffffffff"
                             "fff7f7881a8099afa6940d42d1e7f6362bec38171ea3edf433541db4e4ad969f00000000" "00" "ffffffff"
                             "02" "c003b42300000000" "1976a91477bff20c60e522dfaa3350c39b030a5d004e839a88ac"
                             "bc02000000000000" "160014751e76e8199196d454941c45d1b3a323f1433bd6";
    ASSERT_TRUE(signedTx.raw.starts_with(head)) << signedTx.raw;
    // A zero lock time closes the transaction.
    EXPECT_TRUE(signedTx.raw.ends_with("00000000"));

    // Each witness: two items, the DER signature with SIGHASH_ALL, the compressed public key.
    BitcoinTx::SighashParts parts{2, {}, hexBytes(head.substr(head.find("02c003b4") + 2)), 0};
    // Reverses each display txid back to internal order to rebuild the outpoints the sighash
    // commits to.
    for (const auto& input : inputs) {
        auto txid = hexBytes(input.txid);
        std::reverse(txid.begin(), txid.end());
        parts.inputs.push_back({concat({txid, ByteString{static_cast<std::uint8_t>(input.vout), 0, 0, 0}}), 0xffffffff});
    }
    // The key is the same as in the published example, so both inputs share its script code.
    const auto scriptCode = hexBytes("1976a9141d0f172a0ecb48aee1be1f2687d2963ae33f71a188ac");
    // The witnesses start right after the head. position counts bytes, so the hex length is
    // halved.
    std::size_t position = head.size() / 2;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // Each witness must hold two items. The next byte is the signature length, including its
        // sighash-type byte.
        ASSERT_EQ(raw.at(position), 2);
        const std::size_t sigLength = raw.at(position + 1);
        const ByteView signature(raw.data() + position + 2, sigLength);
        EXPECT_EQ(signature.back(), 0x01);
        // The trailing sighash byte is dropped before DER parsing, and the digest is rebuilt with
        // this input's own value.
        EXPECT_TRUE(verifies(signature.first(sigLength - 1), hexBytes(publicKey),
                             BitcoinTx::witnessSighash(parts, i, scriptCode, inputs[i].value)))
            << i;
        position += 2 + sigLength;
        ASSERT_EQ(raw.at(position), 33);
        EXPECT_EQ(Bytes::hex(ByteView(raw).subspan(position + 1, 33)), publicKey);
        position += 34;
    }
    // Only the four lock-time bytes may follow the last witness.
    EXPECT_EQ(position + 4, raw.size());

    // The id covers the legacy serialisation only: no marker, flag or witnesses.
    const auto legacy = concat({hexBytes("02000000"), hexBytes(head.substr(12)), hexBytes("00000000")});
    auto id = Bytes::sha256d(legacy);
    std::reverse(id.begin(), id.end());
    EXPECT_EQ(signedTx.txid, Bytes::hex(id));
}

TEST_F(BitcoinSignedTx, RefusesWhatItCannotSign)
{
    struct Case {
        const char* name;
        std::vector<BitcoinTx::Input> inputs;
        std::vector<BitcoinTx::Output> outputs;
        std::string sentence;
    };
    // Copies the fixture inputs and replaces only the second txid, so each case breaks a single
    // field.
    const auto withTxid = [&](std::string txid) {
        auto changed = inputs;
        changed[1].txid = std::move(txid);
        return changed;
    };
    // A txid must be exactly 64 hex digits. The last case has both a bad txid and a testnet
    // recipient yet expects Bad input., so inputs are checked before recipients.
    const Case cases[] = {
        {"no inputs", {}, outputs, "Nothing to send."},
        {"no outputs", inputs, {}, "Nothing to send."},
        {"63 hex digits", withTxid(std::string(63, 'a')), outputs, "Bad input."},
        {"66 hex digits", withTxid(std::string(66, 'a')), outputs, "Bad input."},
        {"not hex", withTxid(std::string(63, 'a') + "g"), outputs, "Bad input."},
        {"testnet recipient", inputs, {{"tb1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3q0sl5k7", 1000}},
         "Bad Bitcoin address."},
        {"bad input and bad recipient", withTxid("zz"), {{"tb1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3q0sl5k7", 1000}},
         "Bad input."},
    };
    for (const auto& c : cases) {
        try {
            BitcoinTx::sign(c.inputs, c.outputs, privateKey);
            ADD_FAILURE() << c.name;
        } catch (const BitcoinTx::Problem& problem) {
            EXPECT_EQ(std::string(problem.what()), c.sentence) << c.name;
        }
    }
    // An all-zero key and a 31-byte key must both be refused, with any exception type.
    EXPECT_ANY_THROW(BitcoinTx::sign(inputs, outputs, SecureBytes(32, 0)));
    EXPECT_ANY_THROW(BitcoinTx::sign(inputs, outputs, SecureBytes(31, 1)));
}

} // namespace
} // namespace tarvel
