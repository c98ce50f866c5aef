/*
 * Checks Base58 encoding and decoding against known pairs, and Base58Check with its four-byte
 * checksum. decode takes the largest byte count the caller accepts. It refuses characters outside
 * the alphabet and text too long for that count. Base58Check also refuses a bad checksum or a
 * payload of another size.
 */
#include "TarvelKit/Encoding/Base58.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvel {
namespace {

TEST(Base58, EncodesAndDecodesKnownPairs)
{
    struct Case {
        const char* hex;
        const char* text;
    };
    const Case cases[] = {
        {"", ""},
        {"00", "1"},
        {"000001", "112"},
        {"00000000000000000000", "1111111111"},
        {"61", "2g"},
        {"626262", "a3gV"},
        {"636363", "aPEr"},
        {"73696d706c792061206c6f6e6720737472696e67", "2cFupjhnEsSn59qHXstmK2ffpLv2"},
        {"00eb15231dfceb60925886b67d065299925915aeb172c06647", "1NS17iag9jJgTHD1VXjvLCEnZuQ3rJDE9L"},
        {"516b6fcd0f", "ABnLTmg"},
        {"bf4f89001e670274dd", "3SEo3LWLoPntC"},
        {"572e4794", "3EFU7m"},
        {"ecac89cad93923c02321", "EJDM8drfXA6uyA"},
        {"10c8511e", "Rt5zm"},
    };
    // Each leading zero byte maps to one '1' and back, and decode gets the exact size as its
    // limit.
    for (const auto& c : cases) {
        const auto bytes = Bytes::fromHex(c.hex);
        ASSERT_TRUE(bytes) << c.hex;
        EXPECT_EQ(Base58::encode(*bytes), c.text) << c.hex;
        EXPECT_EQ(Base58::decode(c.text, bytes->size()), bytes) << c.text;
    }
}

TEST(Base58, RefusesCharactersOutsideTheAlphabet)
{
    for (const char* text : {"0", "1O", "I1", "l", "abc def", "2g\n", "\xc3\xa9"})
        EXPECT_FALSE(Base58::decode(text, 32).has_value()) << text;
}

TEST(Base58, RefusesTextLongerThanTheCallerExpects)
{
    // 32 bytes of 0xff give the longest text 32 bytes can produce, and 32 zero bytes give 32 '1's.
    const std::string largest32 = Base58::encode(ByteString(32, 0xff));
    const std::string zeros32 = Base58::encode(ByteString(32, 0));
    ASSERT_LE(largest32.size(), Base58::maxTextLength(32));
    struct Case {
        std::string text;
        std::size_t maxBytes;
        bool decodes;
    };
    // A trailing '1' on the zero text adds a 33rd zero byte, which is refused at 32. A leading '2'
    // raises the value past 32 bytes but stays within 33. The 64,000-character texts far exceed
    // maxTextLength(32).
    const Case cases[] = {
        {largest32, 32, true},
        {largest32, 31, false},
        {zeros32, 32, true},
        {zeros32 + "1", 32, false},               // one leading zero byte too many
        {std::string(64'000, '2'), 32, false},    // a long paste is refused unread
        {std::string(64'000, '0'), 32, false},
        {"2" + largest32, 33, true},
    };
    for (const auto& c : cases) {
        auto bytes = Base58::decode(c.text, c.maxBytes);
        EXPECT_EQ(bytes.has_value(), c.decodes) << c.text.substr(0, 50) << " / " << c.maxBytes;
        if (bytes) {
            EXPECT_LE(bytes->size(), c.maxBytes);
        }
    }
}

TEST(Base58Check, RoundTripsAPayToPublicKeyHashAddress)
{
    const auto payload = Bytes::fromHex("00751e76e8199196d454941c45d1b3a323f1433bd6");
    ASSERT_TRUE(payload);
    EXPECT_EQ(Base58Check::encode(*payload), "1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH");
    EXPECT_EQ(Base58Check::decode("1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH", 21), payload);
    // The payload is 21 bytes, so a limit of 20 refuses it.
    EXPECT_FALSE(Base58Check::decode("1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH", 20));
    // Four bytes are all checksum: the payload is empty.
    EXPECT_EQ(Base58Check::decode(Base58Check::encode({}), 0), ByteString{});
}

TEST(Base58Check, RefusesBadInput)
{
    const char* cases[] = {
        "1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMh", // one changed character
        "1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAM",  // one character short
        "1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAM0", // outside the alphabet
        "a3gV",                               // decodes to 3 bytes
        "",
    };
    for (const char* text : cases)
        EXPECT_FALSE(Base58Check::decode(text, 21).has_value()) << text;
}

} // namespace
} // namespace tarvel
