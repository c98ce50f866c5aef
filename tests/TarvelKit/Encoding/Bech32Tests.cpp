/*
 * Tests Bech32 decoding and encoding, regrouping of bits between widths, and segwit address
 * encoding and checking, against expected values and against the exact error kind thrown. Two
 * helpers run an operation inside try/catch and turn a thrown Bech32::Error into its kind, so each
 * table row holds an optional case where no value means success. Valid strings are checked by
 * their human-readable part and value count, invalid ones by which failure is reported first. The
 * relative order of the error kinds is tested as well.
 */
#include "TarvelKit/Encoding/Bech32.hpp"
#include "TarvelKit/Bitcoin/SegwitAddress.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarvel {
namespace {

using Case = Bech32::Error::Case;

// The failure of decoding text, or no value when it decodes.
std::optional<Case> decodeFailure(std::string_view text)
{
    // The decoded result is thrown away; only whether decode throws matters. Exceptions other than
    // Bech32::Error are not caught and fail the test.
    try {
        Bech32::decode(text);
        return std::nullopt;
    } catch (const Bech32::Error& error) {
        return error.kind();
    }
}

// Works like decodeFailure but for any callable, so encode and SegwitAddress::encode calls can be
// checked the same way.
template <class F>
std::optional<Case> failureOf(F&& operation)
{
    try {
        operation();
        return std::nullopt;
    } catch (const Bech32::Error& error) {
        return error.kind();
    }
}

// The error kinds must compare with < in this exact order, so reordering the enum fails this test.
TEST(Bech32, ErrorCasesKeepTheirOrder)
{
    EXPECT_LT(Bech32::Error::mixedCase, Bech32::Error::badCharacter);
    EXPECT_LT(Bech32::Error::badCharacter, Bech32::Error::badChecksum);
    EXPECT_LT(Bech32::Error::badChecksum, Bech32::Error::badLength);
    EXPECT_LT(Bech32::Error::badLength, Bech32::Error::badConvert);
}

// The separator is the last '1' in the text: "11" + 82 'q' + checksum gives hrp "1", and the
// 83-character hrp keeps its own '1'. Upper-case input gives a lower-case hrp, as "A12UEL5L"
// decodes to "a".
TEST(Bech32, DecodesValidStrings)
{
    struct Valid {
        std::string text;
        const char* hrp;
        std::size_t dataSize;
    };
    const Valid cases[] = {
        {"A12UEL5L", "a", 0},
        {"a12uel5l", "a", 0},
        {"an83characterlonghumanreadablepartthatcontainsthenumber1andtheexcludedcharactersbio1tt5tgs",
         "an83characterlonghumanreadablepartthatcontainsthenumber1andtheexcludedcharactersbio", 0},
        {"abcdef1qpzry9x8gf2tvdw0s3jn54khce6mua7lmqqqxw", "abcdef", 32},
        {"11" + std::string(82, 'q') + "c8247j", "1", 82},
        {"split1checkupstagehandshakeupstreamerranterredcaperred2y9e3w", "split", 48},
        {"?1ezyfcl", "?", 0},
    };
    for (const auto& c : cases) {
        const auto decoded = Bech32::decode(c.text);
        EXPECT_EQ(decoded.hrp, c.hrp) << c.text;
        // The six checksum characters are not counted: "qpzry9x8gf2tvdw0s3jn54khce6mua7lmqqqxw" is
        // 38 characters and gives 32 values.
        EXPECT_EQ(decoded.data.size(), c.dataSize) << c.text;
    }
    // Decoded data stay 5-bit values, not bytes, so the 32 characters give the values 0 through 31
    // one per byte.
    EXPECT_EQ(Bech32::decode("abcdef1qpzry9x8gf2tvdw0s3jn54khce6mua7lmqqqxw").data,
              Bytes::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"));
}

TEST(Bech32, DecodeFailuresComeInOrder)
{
    // 91 characters, one more than the 90 that decode accepts below.
    const std::string ninetyOne = "a1" + std::string(89, 'q');
    struct Invalid {
        std::string text;
        Case expected;
    };
    // "Ab1" followed by 100 'b' is too long and holds a character outside the set, yet mixedCase
    // is reported because case is checked first. "1" alone has an empty hrp and no data and gives
    // badLength.
    const Invalid cases[] = {
        // Mixed case is tested before anything else, even before a bad character or length.
        {"A12uEL5L", Bech32::Error::mixedCase},
        {"Ab1" + std::string(100, 'b'), Bech32::Error::mixedCase},
        {ninetyOne, Bech32::Error::badLength},
        {"pzry9x0s0muk", Bech32::Error::badLength},             // no separator
        {"a1", Bech32::Error::badLength},                       // empty data part
        {"1", Bech32::Error::badLength},
        {"x1b4n0q5v", Bech32::Error::badCharacter},             // b is not in the set
        {"a12uel5m", Bech32::Error::badChecksum},               // flipped data character
        {"a12uel5l\xc3\xa9", Bech32::Error::badCharacter},
        // Letters outside ASCII are never folded: U+212A KELVIN SIGN is not "k", and U+0130 is
        // no upper-case letter of the human-readable part.
        {"A12UEL5L\xe2\x84\xaa", Bech32::Error::badCharacter},
        {"\xc4\xb0" "1qqqqqq", Bech32::Error::badCharacter},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeFailure(c.text), c.expected) << c.text;
}

TEST(Bech32, DecodeTellsWhichChecksumMatched)
{
    // variant reports which of the two checksum constants matched. The same text in either case
    // decodes to the same result.
    EXPECT_EQ(Bech32::decode("a12uel5l").variant, Bech32::Variant::bech32);
    EXPECT_EQ(Bech32::decode("A1LQFN3A").variant, Bech32::Variant::bech32m);
    EXPECT_EQ(Bech32::decode("a1lqfn3a").hrp, "a");
}

TEST(Bech32, DecodeTestsOnlyLengthAndChecksum)
{
    // 90 characters exactly: hrp "bc", separator, 81 values, checksum.
    const std::string longest = Bech32::encode("bc", ByteString(81, 3));
    // 2 hrp characters + 1 separator + 81 values + 6 checksum characters = 90. encode takes values
    // that are already 5 bits wide.
    EXPECT_EQ(longest.size(), 90u);
    EXPECT_EQ(Bech32::decode(longest).data, ByteString(81, 3));
    // Only the checksum is tested: a data part shorter than a checksum decodes to no values.
    const auto shortData = Bech32::decode("li1dgmt3");
    // The hrp is still split off when the data part holds nothing but checksum characters.
    EXPECT_EQ(shortData.hrp, "li");
    EXPECT_TRUE(shortData.data.empty());
}

TEST(Bech32, EncodeFailures)
{
    // An empty hrp is reported as mixedCase, the same kind as "bC".
    EXPECT_EQ(failureOf([] { Bech32::encode("", ByteString{1}); }), Bech32::Error::mixedCase);
    EXPECT_EQ(failureOf([] { Bech32::encode("bC", ByteString{1}); }), Bech32::Error::mixedCase);
    // 82 values give 2 + 1 + 82 + 6 = 91 characters, one past the limit, so badLength.
    EXPECT_EQ(failureOf([] { Bech32::encode("bc", ByteString(82, 0)); }), Bech32::Error::badLength);
    // A value of 32 does not fit in 5 bits and is refused as badCharacter. 81 values of 31, the
    // largest 5-bit value, fit exactly.
    EXPECT_EQ(failureOf([] { Bech32::encode("bc", ByteString{32}); }), Bech32::Error::badCharacter);
    EXPECT_EQ(failureOf([] { Bech32::encode("bc", ByteString(81, 31)); }), std::nullopt);
}

// With pad true, zero bits fill the last group. Tracing 0xff from 8 to 5 bits: 11111111 splits
// into 11111 = 31 and 111 padded to 11100 = 28. Without padding those 3 bits are left over and
// non-zero, so badConvert. {0x00, 0x01} gives 16 bits: three zero groups, then 1 padded to 10000 =
// 16.
TEST(Bech32, ConvertBits)
{
    struct Case {
        ByteString values;
        int from;
        int to;
        bool pad;
        std::optional<ByteString> expected; // no value: throws badConvert
    };
    const Case cases[] = {
        {{}, 8, 5, true, ByteString{}},
        {{}, 5, 8, false, ByteString{}},
        {{0xff}, 8, 5, true, ByteString{31, 28}},
        {{0xff}, 8, 5, false, std::nullopt},           // non-zero leftover bits
        {{31, 28}, 5, 8, false, ByteString{0xff}},
        {{31, 31}, 5, 8, false, std::nullopt},         // non-zero padding
        {{0, 0, 0}, 5, 8, false, std::nullopt},        // 7 leftover bits: a whole group too many
        {{32}, 5, 8, false, std::nullopt},             // value wider than 5 bits
        {{0x00, 0x01}, 8, 5, true, ByteString{0, 0, 0, 16}},
    };
    for (const auto& c : cases) {
        std::optional<ByteString> result;
        // result stays empty when convertBits throws, so a row expecting no value passes only if a
        // badConvert was thrown.
        try {
            result = Bech32::convertBits(c.values, c.from, c.to, c.pad);
        } catch (const Bech32::Error& error) {
            EXPECT_EQ(error.kind(), Bech32::Error::badConvert);
        }
        EXPECT_EQ(result, c.expected) << Bytes::hex(c.values) << " " << c.from << "->" << c.to;
    }
}

TEST(SegwitAddress, EncodesTheMainnetVersionZeroAddress)
{
    const auto program = Bytes::fromHex("751e76e8199196d454941c45d1b3a323f1433bd6");
    ASSERT_TRUE(program);
    // encode takes only the program and is expected to write a "bc1q" address.
    const std::string address = SegwitAddress::encode(*program);
    EXPECT_EQ(address, "bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4");
    EXPECT_TRUE(SegwitAddress::isValid(address));

    // Programs of 0, 19, 21 and 32 bytes are all refused with badLength, 32 included.
    for (std::size_t size : {0, 19, 21, 32})
        EXPECT_EQ(failureOf([&] { SegwitAddress::encode(ByteString(size, 1)); }), Bech32::Error::badLength) << size;
}

// The published segwit address lists. isValid accepts only mainnet version 0 with a 20-byte
// program; the decode column is what plain decoding makes of the text.
TEST(SegwitAddress, PublishedAddressLists)
{
    // isValid and plain decoding are checked apart. Many rows are invalid addresses whose text
    // still decodes cleanly, such as testnet, other versions or other program sizes, so isValid's
    // checks go past the Bech32 checksum.
    struct Listed {
        const char* text;
        bool valid;
        std::optional<Case> decodeFailure;
    };
    using E = Bech32::Error;
    const Listed cases[] = {
        // Valid addresses.
        {"BC1QW508D6QEJXTDG4Y5R3ZARVARY0C5XW7KV8F3T4", true, std::nullopt},
        {"bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4", true, std::nullopt},
        {"tb1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3q0sl5k7", false, std::nullopt},
        {"bc1pw508d6qejxtdg4y5r3zarvary0c5xw7kw508d6qejxtdg4y5r3zarvary0c5xw7k7grplx", false, std::nullopt},
        {"BC1SW50QA3JX3S", false, std::nullopt},
        {"tb1qqqqqp399et2xygdj5xreqhjjvcmzhxw4aywxecjdzew6hylgvsesrxh6hy", false, std::nullopt},
        // Invalid addresses.
        {"tc1qw508d6qejxtdg4y5r3zarvary0c5xw7kg3g4ty", false, std::nullopt},
        {"bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t5", false, E::badChecksum},
        {"BC13W508D6QEJXTDG4Y5R3ZARVARY0C5XW7KN40WF2", false, std::nullopt},
        {"bc1rw5uspcuh", false, std::nullopt},
        {"bc10w508d6qejxtdg4y5r3zarvary0c5xw7kw508d6qejxtdg4y5r3zarvary0c5xw7kw5rljs90", false, std::nullopt},
        {"BC1QR508D6QEJXTDG4Y5R3ZARVARYV98GJ9P", false, std::nullopt},
        {"tb1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3q0sL5k7", false, E::mixedCase},
        {"tb1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3pjxtptv", false, std::nullopt},
        {"bc1gmk9yu", false, std::nullopt},
        // Mainnet version 0 with a 32-byte program.
        {"bc1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3qccfmv3", false, std::nullopt},
        {"bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4 ", false, E::badCharacter},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SegwitAddress::isValid(c.text), c.valid) << c.text;
        EXPECT_EQ(decodeFailure(c.text), c.decodeFailure) << c.text;
    }
}

} // namespace
} // namespace tarvel
