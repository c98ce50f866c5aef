#include "TarvelKit/Encoding/Base58.hpp"

#include <gtest/gtest.h>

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
    for (const auto& c : cases) {
        const auto bytes = Bytes::fromHex(c.hex);
        ASSERT_TRUE(bytes) << c.hex;
        EXPECT_EQ(Base58::encode(*bytes), c.text) << c.hex;
        EXPECT_EQ(Base58::decode(c.text), bytes) << c.text;
    }
}

TEST(Base58, RefusesCharactersOutsideTheAlphabet)
{
    for (const char* text : {"0", "1O", "I1", "l", "abc def", "2g\n", "\xc3\xa9"})
        EXPECT_FALSE(Base58::decode(text).has_value()) << text;
}

TEST(Base58Check, RoundTripsAPayToPublicKeyHashAddress)
{
    const auto payload = Bytes::fromHex("00751e76e8199196d454941c45d1b3a323f1433bd6");
    ASSERT_TRUE(payload);
    EXPECT_EQ(Base58Check::encode(*payload), "1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH");
    EXPECT_EQ(Base58Check::decode("1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH"), payload);
    // Four bytes are all checksum: the payload is empty.
    EXPECT_EQ(Base58Check::decode(Base58Check::encode({})), ByteString{});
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
        EXPECT_FALSE(Base58Check::decode(text).has_value()) << text;
}

} // namespace
} // namespace tarvel
