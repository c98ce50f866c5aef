/*
 * Tests RLP encoding against known hex for byte strings, integers and nested lists, and checks
 * that a list item gives back its children.
 */
#include "TarvelKit/Encoding/RLP.hpp"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

// Wraps the string's raw bytes as an RLP byte-string item.
RLP text(std::string_view s)
{
    auto view = asBytes(s);
    return RLP::bytes(ByteString(view.begin(), view.end()));
}

std::string hexOf(std::string_view s)
{
    return Bytes::hex(asBytes(s));
}

// The lorem strings sit on each side of the short/long boundary. 55 bytes take the one-byte header
// b7 (0x80 + 55), while 56 bytes take b8 followed by the length 38 in hex. 1024 bytes need two
// length bytes, giving b9 0400.
TEST(RLPEncode, KnownEncodings)
{
    const std::string lorem55 = "Lorem ipsum dolor sit amet, consectetur adipisicing eli";
    const std::string lorem56 = "Lorem ipsum dolor sit amet, consectetur adipisicing elit";
    ASSERT_EQ(lorem55.size(), 55u);
    ASSERT_EQ(lorem56.size(), 56u);

    struct Case {
        const char* name;
        RLP item;
        std::string expected;
    };
    // A single byte below 0x80 is written as itself, with no header. Integers are written as
    // minimal big-endian bytes, so 0 becomes the empty string 80 and 128 becomes 81 80. Lists use
    // c0 plus the payload length: "cat" (4) + the 56-byte string (58) = 62 = 0x3e, which is over
    // 55, hence f8 3e.
    const Case cases[] = {
        {"empty string", RLP::bytes({}), "80"},
        {"byte 00", RLP::bytes({0x00}), "00"},
        {"byte 7f", RLP::bytes({0x7f}), "7f"},
        {"byte 80", RLP::bytes({0x80}), "8180"},
        {"byte ff", RLP::bytes({0xff}), "81ff"},
        {"two bytes below 80", RLP::bytes({0x01, 0x02}), "820102"},
        {"dog", text("dog"), "83646f67"},
        {"55 bytes", text(lorem55), "b7" + hexOf(lorem55)},
        {"56 bytes", text(lorem56), "b838" + hexOf(lorem56)},
        {"1024 bytes", RLP::bytes(ByteString(1024, 0xaa)), "b90400" + std::string(2048, 'a')},
        {"empty list", RLP::list({}), "c0"},
        {"cat dog", RLP::list({text("cat"), text("dog")}), "c88363617483646f67"},
        {"set of sets",
         RLP::list({RLP::list({}), RLP::list({RLP::list({})}),
                    RLP::list({RLP::list({}), RLP::list({RLP::list({})})})}),
         "c7c0c1c0c3c0c1c0"},
        {"list of 56-byte payload", RLP::list({text(lorem55)}), "f838b7" + hexOf(lorem55)},
        {"list with long string", RLP::list({text("cat"), text(lorem56)}),
         "f83e83636174b838" + hexOf(lorem56)},
        {"integer 0", RLP::integer(std::uint64_t{0}), "80"},
        {"integer 15", RLP::integer(std::uint64_t{15}), "0f"},
        {"integer 127", RLP::integer(std::uint64_t{127}), "7f"},
        {"integer 128", RLP::integer(std::uint64_t{128}), "8180"},
        {"integer 1024", RLP::integer(std::uint64_t{1024}), "820400"},
        {"integer 2^64-1", RLP::integer(~std::uint64_t{0}), "88ffffffffffffffff"},
        {"UInt256 2^256-1", RLP::integer(*UInt256::fromHex(std::string(64, 'f'))), "a0" + std::string(64, 'f')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Bytes::hex(RLP::encode(c.item)), c.expected) << c.name;
}

TEST(RLPItem, ListsOwnTheirItems)
{
    auto inner = RLP::list({text("a")});
    auto outer = RLP::list({inner, RLP::integer(std::uint64_t{1})});
    ASSERT_TRUE(outer.isList());
    ASSERT_EQ(outer.items().size(), 2u);
    // items() returns the children in the order given, and they compare equal to the items passed
    // in. The integer 1 reads back as the byte string {0x01}.
    EXPECT_EQ(outer.items()[0], inner);
    EXPECT_FALSE(outer.items()[1].isList());
    EXPECT_EQ(outer.items()[1].byteString(), ByteString{0x01});
}

} // namespace
} // namespace tarvel
