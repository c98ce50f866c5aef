/*
 * Checks how JSONValue parses, writes and compares values. Numbers keep the exact text they were
 * read or built from, so dump() gives them back character for character however large they are,
 * and equality compares that text. parse() yields an empty result for anything that is not exactly
 * one JSON value within maxDepth. dump() throws std::invalid_argument on a string or key that is
 * not valid UTF-8.
 */
#include "TARVEL/Chain/Net/JSONValue.hpp"

#include "support/JSONPrinting.hpp"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

// A depth of 2 gives "[[]]", a value nested two arrays deep.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JSONValue, ParsesAndWritesBackTheSameNumbers)
{
    // Each text is already compact; numbers must come back character for character, those too
    // large for any machine number included.
    const std::string texts[] = {
        "-0",
        "1e309",
        "[1e400]",
        "-1E+99999",
        "1e-400",
        "1" + std::string(400, '7'),
        R"({"balance":1e309,"ok":true})",
        R"({"a":"1e400 in a string, \"quoted\" -5","b":[-1.5e700,{"c":2}]})",
        "123456789012345678901234567890",
        "0.1000000000000000055",
        "-0.0",
        "1E+2",
        "2.5e-7",
        "18446744073709551615",
        "18446744073709551616",
        "-9223372036854775808",
        "-9223372036854775809",
        R"({"amount":100000000000000000000000001,"price":1.0002})",
        R"([0.30000000000000000000001,-12,true,false,null])",
    };
    for (const auto& text : texts) {
        auto value = JSONValue::parse(text);
        ASSERT_TRUE(value) << text;
        // Comparing the dump with the input also shows that dump writes no spaces and leaves a
        // number inside a string untouched.
        EXPECT_EQ(value->dump(), text);
    }
}

TEST(JSONValue, ReadsEveryKindIncludingBareScalars)
{
    struct Case {
        const char* text;
        JSONValue::Kind kind;
    };
    const Case cases[] = {
        {"null", JSONValue::Kind::null},      {" true ", JSONValue::Kind::boolean},
        {"7", JSONValue::Kind::number},       {R"("s")", JSONValue::Kind::string},
        {"[]", JSONValue::Kind::array},       {R"({"a":{}})", JSONValue::Kind::object},
    };
    for (const auto& c : cases) {
        auto value = JSONValue::parse(c.text);
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(value->kind(), c.kind) << c.text;
    }
}

TEST(JSONValue, RefusesWhatIsNotOneJSONValue)
{
    const std::string texts[] = {
        "", " ", "{", "[1,]", R"({"a":1}x)", "nul", "'a'", "01", "NaN", "1.", ".5", "+1", "[1] [2]",
        "\"\xFF\"",      // invalid UTF-8 in a string
        "\"a\nb\"",      // raw control character in a string
        "{\"a\" 1}", "-", "[1-2]", "[1,-]", "1.5.2", "[01]", "-Infinity", "[0x10]", "1e", "[1e+]",
        nested(JSONValue::maxDepth + 1),
    };
    // Only the first 40 characters are printed, since the nesting text is maxDepth + 1 brackets on
    // each side.
    for (const auto& text : texts)
        EXPECT_FALSE(JSONValue::parse(text)) << text.substr(0, 40);
    // Exactly maxDepth levels is still accepted, so the limit is inclusive.
    EXPECT_TRUE(JSONValue::parse(nested(JSONValue::maxDepth)));
}

TEST(JSONValue, WritesStringsWithEscapes)
{
    JSONValue value(JSONValue::Object{{"k\"", std::string("a\"b\\c\n\t\x01\xC3\xA9/")}});
    EXPECT_EQ(value.dump(), R"({"k\"":"a\"b\\c\n\t\u0001é/"})");
    EXPECT_EQ(JSONValue::parse(value.dump()), value);
    // A lone 0xC3 lead byte is cut-off UTF-8, yet the value can still be built; it is refused only
    // when written.
    EXPECT_THROW(JSONValue(std::string("\xC3")).dump(), std::invalid_argument);
    EXPECT_THROW(JSONValue(JSONValue::Object{{"\xFF", 1}}).dump(), std::invalid_argument);
}

TEST(JSONValue, BuildsNumbersOnlyFromNumberText)
{
    // number() keeps the text as given, including the sign of zero and the exponent's case, and
    // refuses anything outside the JSON number grammar.
    for (const char* text : {"0", "-0", "12.5", "1e-7", "-3E+10", "123456789012345678901234567890"})
        EXPECT_EQ(JSONValue::number(text)->dump(), text);
    for (const char* text : {"", "-", "1.", ".1", "01", "1e", "+1", "0x10", "1 ", "NaN", "Infinity", "1,5"})
        EXPECT_FALSE(JSONValue::number(text)) << text;
    EXPECT_EQ(JSONValue(std::uint64_t{18446744073709551615u}).dump(), "18446744073709551615");
    EXPECT_EQ(JSONValue(-5).dump(), "-5");
}

TEST(JSONValue, LastDuplicateKeyWinsAndKeysAreLookedUpExactly)
{
    auto value = JSONValue::parse(R"({"a":1,"a":2,"B":3})");
    ASSERT_TRUE(value);
    // With duplicate keys the later value replaces the earlier one; lookup is case-sensitive, and
    // find on a value that is not an object gives nullptr.
    EXPECT_EQ(*value->find("a")->numberText(), "2");
    EXPECT_EQ(value->find("b"), nullptr);
    EXPECT_EQ(JSONValue("a").find("a"), nullptr);
}

TEST(JSONValue, NumbersCompareByText)
{
    // 1.0 and 1 are unequal because their text differs, and a string never equals a number.
    EXPECT_NE(JSONValue::number("1.0"), JSONValue::number("1"));
    EXPECT_EQ(JSONValue::parse("[1,{\"a\":null}]"), JSONValue(JSONValue::Array{1, JSONValue::Object{{"a", nullptr}}}));
    EXPECT_NE(JSONValue("1"), JSONValue(1));
}

} // namespace
} // namespace tarvel
