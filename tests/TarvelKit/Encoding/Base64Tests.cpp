#include "TarvelKit/Encoding/Base64.hpp"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

ByteString bytesOf(std::string_view text)
{
    const auto bytes = asBytes(text);
    return {bytes.begin(), bytes.end()};
}

TEST(Base64, PublishedVectorsBothWays)
{
    const struct {
        const char* plain;
        const char* encoded;
    } vectors[] = {
        {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& v : vectors) {
        EXPECT_EQ(Base64::encode(bytesOf(v.plain)), v.encoded);
        EXPECT_EQ(Base64::encodeSecret(bytesOf(v.plain)).view(), v.encoded);
        EXPECT_EQ(Base64::decode(v.encoded), bytesOf(v.plain)) << v.encoded;
    }
    const ByteString high = {0xfb, 0xff, 0xbf};
    EXPECT_EQ(Base64::encode(high), "+/+/");
    EXPECT_EQ(Base64::decode("+/+/"), high);
}

TEST(Base64, RefusesEverythingButTheOneStandardForm)
{
    const char* refused[] = {
        "Zg",       // no padding
        "Zg=",      // short padding
        "Zg===",    // too much padding
        "Z===",     // a lone character
        "Zh==",     // unused bits set
        "Zm9=",     // unused bits set
        "Zm=v",     // padding inside
        "Zm9v\n",   // line break
        " Zm9v",    // space
        "Zm9-",     // URL alphabet
        "Zm9_",     // URL alphabet
        "Zm9v====", // padding of a whole group
    };
    for (const char* text : refused)
        EXPECT_EQ(Base64::decode(text), std::nullopt) << text;
}

} // namespace
} // namespace tarvel
