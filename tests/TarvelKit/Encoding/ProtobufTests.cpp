#include "TarvelKit/Encoding/Protobuf.hpp"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

ByteString hexBytes(const char* text)
{
    return *Bytes::fromHex(text);
}

TEST(ProtobufVarint, ReadsAndWritesTheWireForm)
{
    struct Case {
        const char* hex;
        std::optional<std::uint64_t> value;
    };
    const Case cases[] = {
        {"00", 0},
        {"7f", 127},
        {"8001", 128},
        {"ac02", 300},
        {"ffffffffffffffffff01", 0xffffffffffffffffull},
        {"", std::nullopt},                       // nothing to read
        {"80", std::nullopt},                     // continuation without a next byte
        {"ffffffffffffffffff02", std::nullopt},   // beyond 64 bits
        {"ffffffffffffffffff8001", std::nullopt}, // eleven bytes
    };
    for (const auto& c : cases) {
        const auto bytes = hexBytes(c.hex);
        std::size_t position = 0;
        EXPECT_EQ(Protobuf::readVarint(bytes, position), c.value) << c.hex;
        if (c.value) {
            EXPECT_EQ(position, bytes.size()) << c.hex;
            EXPECT_EQ(Protobuf::varint(*c.value), bytes) << c.hex;
        }
    }
}

TEST(ProtobufFields, ReadsEveryWireTypeInOrder)
{
    // 1: varint 150; 2: "abc"; 3: fixed64 1; 4: fixed32 2; 2 again: empty.
    const auto message = hexBytes("089601" "1203616263" "190100000000000000" "2502000000" "1200");
    const auto fields = Protobuf::fields(message);
    ASSERT_TRUE(fields);
    ASSERT_EQ(fields->size(), 5u);
    EXPECT_EQ((*fields)[0].number, 1u);
    EXPECT_EQ((*fields)[0].type, Protobuf::WireType::varint);
    EXPECT_EQ((*fields)[0].value, 150u);
    EXPECT_EQ((*fields)[1].type, Protobuf::WireType::lengthDelimited);
    EXPECT_EQ(ByteString((*fields)[1].bytes.begin(), (*fields)[1].bytes.end()), hexBytes("616263"));
    EXPECT_EQ((*fields)[2].type, Protobuf::WireType::fixed64);
    EXPECT_EQ((*fields)[2].value, 1u);
    EXPECT_EQ((*fields)[3].type, Protobuf::WireType::fixed32);
    EXPECT_EQ((*fields)[3].value, 2u);
    EXPECT_EQ((*fields)[4].number, 2u);
    EXPECT_TRUE((*fields)[4].bytes.empty());

    const auto empty = Protobuf::fields({});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(ProtobufFields, RefusesMalformedMessages)
{
    const char* cases[] = {
        "0a05616263",           // length runs past the end
        "0affffffffffffffff7f", // absurd length
        "08",                   // varint missing
        "09010203",             // fixed64 cut short
        "0d0102",               // fixed32 cut short
        "0b0c",                 // a group
        "0e00",                 // wire type 6
        "0001",                 // field number 0
        "808080801001",         // field number 2^29, beyond the largest allowed
        "0801ff",               // trailing garbage after a good field
    };
    for (const auto* hex : cases)
        EXPECT_FALSE(Protobuf::fields(hexBytes(hex))) << hex;
}

} // namespace
} // namespace tarvel
