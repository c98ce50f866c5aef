/*
 * Checks the member readers jsonString, jsonInt and jsonObject against one parsed reply object
 * that holds a member of every kind they meet. Each test walks a table of keys and expected
 * results, so a new rule is a new row. A missing member, a wrong kind or a value out of range
 * comes back as nullopt or nullptr rather than throwing. jsonString cuts text to a character count
 * but never cuts a number, and jsonInt accepts signed decimal text and truncates numbers toward
 * zero.
 */
#include "TARVEL/Chain/Net/JSONReaders.hpp"

#include "support/JSONPrinting.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tarvel {
namespace {

// One reply object holding a member of every kind the readers meet.
const JSONValue& reply()
{
    // Parsed once on first use and dereferenced without a check, so a mistake in this text makes
    // every test fail at once.
    static const JSONValue value = *JSONValue::parse(R"({
        "six": "abcdef",
        "accents": "e\u0301e\u0301e\u0301",
        "empty": "",
        "price": 12.5,
        "big": 123456789012345678901234567890,
        "tiny": 0.1000000000000000055,
        "yes": true,
        "no": false,
        "nothing": null,
        "list": [1, 2],
        "inner": {"k": "v"},
        "digits": "42",
        "plus": "+42",
        "minus": "-42",
        "spaced": "4 2",
        "hex": "0x2A",
        "decimal": "42.0",
        "sign": "-",
        "int64max": "9223372036854775807",
        "int64min": "-9223372036854775808",
        "overflow": "9223372036854775808",
        "underflow": "-9223372036854775809",
        "longzeros": "000000000000000000000042",
        "fraction": 7.9,
        "negfraction": -7.9,
        "exponent": 2.5E+2,
        "smallexp": 123e-2,
        "hugeexp": 1e300,
        "thousand": 1e3,
        "onepointzero": 1.0,
        "negzero": -0.0,
        "zeroexp": 0e999999999999999999999,
        "maxnumber": 9223372036854775807,
        "overnumber": 9223372036854775808,
        "minnumber": -9223372036854775808.9
    })");
    return value;
}

TEST(JSONReaders, StringMembers)
{
    struct Case {
        const char* key;
        std::size_t max;
        std::optional<std::string> expected;
    };
    // The limit counts characters: "accents" holds three pairs of e plus a combining accent, so a
    // limit of 2 keeps two pairs, which is four code points and six bytes.
    const Case cases[] = {
        {"six", 3, "abc"},
        {"six", 0, ""},
        {"six", 6, "abcdef"},
        {"six", 100, "abcdef"},
        {"accents", 2, "e\xCC\x81" "e\xCC\x81"}, // characters, not bytes or code points
        {"empty", 5, ""},
        {"price", 0, "12.5"},                    // a number is never cut
        {"big", 3, "123456789012345678901234567890"},
        {"tiny", 3, "0.1000000000000000055"},
        // A number as plain decimal digits, whichever form the node wrote.
        {"exponent", 10, "250"},
        {"thousand", 0, "1000"},
        {"onepointzero", 0, "1"},
        {"smallexp", 0, "1.23"},
        {"negfraction", 0, "-7.9"},
        {"negzero", 0, "0"},
        {"hugeexp", 0, "1" + std::string(300, '0')},
        {"yes", 5, "1"},
        {"no", 5, "0"},
        {"nothing", 5, std::nullopt},
        {"list", 5, std::nullopt},
        {"inner", 5, std::nullopt},
        {"absent", 5, std::nullopt},
    };
    // One loop covers every row, so the key and limit are printed with any failure.
    for (const auto& c : cases)
        EXPECT_EQ(jsonString(reply(), c.key, c.max), c.expected) << c.key << " / " << c.max;
    // A root that is a string, not an object, has no members to read.
    EXPECT_EQ(jsonString(JSONValue("six"), "six", 3), std::nullopt);
}

TEST(JSONReaders, OnlyTheReaderOfAHugeNumberRefusesIt)
{
    const std::string longInteger = "1" + std::string(400, '0');
    // The 401-digit integer still parses, and so does 1e309, which no double can hold.
    auto value = JSONValue::parse(R"({"balance":)" + longInteger + R"(,"overflow":1e309,"ok":true})");
    ASSERT_TRUE(value);
    EXPECT_EQ(*value->find("balance")->numberText(), longInteger);
    // jsonString gave all 301 digits of "hugeexp" in the earlier test, yet it refuses these 401
    // digits, while "ok" in the same object still reads as "1".
    EXPECT_EQ(jsonString(*value, "balance", 10), std::nullopt);
    EXPECT_EQ(jsonInt(*value, "balance"), std::nullopt);
    EXPECT_EQ(jsonInt(*value, "overflow"), std::nullopt);
    EXPECT_EQ(jsonString(*value, "ok", 10), "1");
}

TEST(JSONReaders, IntegerMembers)
{
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* key;
        std::optional<std::int64_t> expected;
    };
    // Text must be plain decimal digits with at most one sign, and leading zeros are allowed: the
    // long zero-padded text gives 42, but "4 2", "0x2A", "42.0" and a lone "-" give nothing.
    // Numbers are truncated toward zero, so 7.9 gives 7, -7.9 gives -7 and -9223372036854775808.9
    // still fits as the minimum. One past the maximum gives nothing, whether it is text or a
    // number.
    const Case cases[] = {
        {"digits", 42},       {"plus", 42},          {"minus", -42},        {"longzeros", 42},
        {"spaced", {}},       {"hex", {}},           {"decimal", {}},       {"sign", {}},
        {"empty", {}},        {"six", {}},           {"int64max", max},     {"int64min", min},
        {"overflow", {}},     {"underflow", {}},     {"fraction", 7},       {"negfraction", -7},
        {"price", 12},        {"exponent", 250},     {"smallexp", 1},       {"tiny", 0},
        {"hugeexp", {}},      {"zeroexp", 0},        {"big", {}},           {"maxnumber", max},
        {"overnumber", {}},   {"minnumber", min},    {"yes", 1},            {"no", 0},
        {"nothing", {}},      {"list", {}},          {"inner", {}},         {"absent", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jsonInt(reply(), c.key), c.expected) << c.key;
}

TEST(JSONReaders, ObjectMembers)
{
    // jsonObject hands back a pointer into the reply, usable only while that object lives; any
    // member that is not an object gives nullptr.
    const JSONValue* inner = jsonObject(reply(), "inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(jsonString(*inner, "k", 10), "v");
    for (const char* key : {"list", "six", "nothing", "price", "absent"})
        EXPECT_EQ(jsonObject(reply(), key), nullptr) << key;
}

} // namespace
} // namespace tarvel
