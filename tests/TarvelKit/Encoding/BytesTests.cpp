/*
 * Tests hex parsing and printing, SHA-256 known answers, and fixed-width byte helpers.
 */
#include "TarvelKit/Encoding/Bytes.hpp"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

// One 0x or 0X prefix is allowed, and an empty string or a bare prefix gives empty bytes. An odd
// digit count, a sign, a space or a second prefix makes the result empty.
TEST(BytesHex, DecodesWithOptionalPrefixAndEitherCase)
{
    struct Case {
        const char* text;
        std::optional<ByteString> expected;
    };
    const Case cases[] = {
        {"", ByteString{}},
        {"0x", ByteString{}},
        {"00ff", ByteString{0x00, 0xff}},
        {"0x00FF", ByteString{0x00, 0xff}},
        {"0XaB", ByteString{0xab}},
        {"abc", std::nullopt},
        {"0x0x00", std::nullopt},
        {"+1", std::nullopt},
        {"-1", std::nullopt},
        {"zz", std::nullopt},
        {" 00", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Bytes::fromHex(c.text), c.expected) << c.text;
}

TEST(BytesHex, WritesLowerCase)
{
    const ByteString bytes{0x00, 0xff, 0x0a};
    EXPECT_EQ(Bytes::hex(bytes), "00ff0a");
    EXPECT_EQ(Bytes::prefixedHex(ByteString{0x00, 0xff}), "0x00ff");
    // hexPairs gives one two-digit string per byte, with leading zeros kept.
    EXPECT_EQ(Bytes::hexPairs(bytes), (std::vector<std::string>{"00", "ff", "0a"}));
}

TEST(BytesHash, Sha256KnownAnswers)
{
    EXPECT_EQ(Bytes::hex(Bytes::sha256(asBytes(""))),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Bytes::hex(Bytes::sha256(asBytes("abc"))),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Bytes::hex(Bytes::sha256d(asBytes("hello"))),
              "9595c9df90075148eb06860365df33584b75bff782a510c6cd4883a419833d50");
}

// leftPad adds zero bytes in front up to the width. When the input is longer it keeps the last
// bytes, so {1,2,3} at width 2 gives {2,3}.
TEST(BytesFixedWidth, Be32AndLeftPad)
{
    EXPECT_EQ(Bytes::be32(0x80000000u), (ByteString{0x80, 0, 0, 0}));
    EXPECT_EQ(Bytes::be32(1), (ByteString{0, 0, 0, 1}));
    EXPECT_EQ(Bytes::leftPad(ByteString{1, 2}, 4), (ByteString{0, 0, 1, 2}));
    EXPECT_EQ(Bytes::leftPad(ByteString{1, 2, 3}, 2), (ByteString{2, 3}));
    EXPECT_EQ(Bytes::leftPad(ByteString{1, 2}, 2), (ByteString{1, 2}));
}

} // namespace
} // namespace tarvel
