/*
 * Tests the JSONCoding readers and writers on nlohmann::json objects. Each value is placed under a
 * key and read back, and a rejected value must throw DecodingError.
 */
#include "TarvelKit/Encoding/JSONCoding.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tarvel {
namespace {

using nlohmann::json;

// Parsed text stores non-negative integers unsigned; values built in code from a signed type
// stay signed. Both must read the same way.
TEST(JSONCoding, UnsignedReadersJudgeTheValueNotItsStorage)
{
    // An empty expectation means the reader must throw. 4294967296 fits the 64-bit reader but not
    // the 32-bit one. Whole-valued floats such as 7.0, strings, booleans, negatives and one past
    // the 64-bit maximum are refused by both readers.
    struct Case {
        json value;
        std::optional<std::uint64_t> asUInt64;
        std::optional<std::uint32_t> asUInt32;
    };
    const Case cases[] = {
        {json::parse("7"), 7, 7},
        {json(std::int64_t{7}), 7, 7},
        {json(0), 0, 0},
        {json(-1), std::nullopt, std::nullopt},
        {json::parse("-1"), std::nullopt, std::nullopt},
        {json::parse("4294967295"), 4294967295u, 4294967295u},
        {json(std::int64_t{4294967296}), 4294967296u, std::nullopt},
        {json::parse("18446744073709551615"), std::numeric_limits<std::uint64_t>::max(), std::nullopt},
        {json::parse("18446744073709551616"), std::nullopt, std::nullopt},
        {json::parse("7.0"), std::nullopt, std::nullopt},
        {json::parse("7.5"), std::nullopt, std::nullopt},
        {json("7"), std::nullopt, std::nullopt},
        {json(true), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The readers take an object and a key, so each value is wrapped under "n".
        const json object = {{"n", c.value}};
        if (c.asUInt64)
            EXPECT_EQ(JSONCoding::requiredUInt64(object, "n"), *c.asUInt64) << c.value.dump();
        else
            EXPECT_THROW(JSONCoding::requiredUInt64(object, "n"), DecodingError) << c.value.dump();
        if (c.asUInt32)
            EXPECT_EQ(JSONCoding::requiredUInt32(object, "n"), *c.asUInt32) << c.value.dump();
        else
            EXPECT_THROW(JSONCoding::requiredUInt32(object, "n"), DecodingError) << c.value.dump();
    }
}

// requiredNumber gives a double for an integer or a fractional number. A string, an array or a
// missing key throws.
TEST(JSONCoding, NumberReaderTakesAnyJSONNumberOnly)
{
    const json object = json::parse(R"({"whole":1767225600,"fraction":0.25,"negative":-2,"text":"1","list":[1]})");
    EXPECT_EQ(JSONCoding::requiredNumber(object, "whole"), 1767225600.0);
    EXPECT_EQ(JSONCoding::requiredNumber(object, "fraction"), 0.25);
    EXPECT_EQ(JSONCoding::requiredNumber(object, "negative"), -2.0);
    for (const char* key : {"text", "list", "missing"})
        EXPECT_THROW(JSONCoding::requiredNumber(object, key), DecodingError) << key;
}

TEST(JSONCoding, SecretsReadAndWriteAsPlainText)
{
    json object = json::parse(R"({"password":"pw","words":["a","b"],"none":null,"bad":["a",1],"num":5})");
    EXPECT_EQ(JSONCoding::optionalSecret(object, "password"), SecureString("pw"));
    // Both null and a missing key give no value, while a value of another type, such as a number,
    // throws.
    EXPECT_FALSE(JSONCoding::optionalSecret(object, "none").has_value());
    EXPECT_FALSE(JSONCoding::optionalSecrets(object, "absent").has_value());
    auto words = JSONCoding::optionalSecrets(object, "words");
    ASSERT_TRUE(words.has_value());
    ASSERT_EQ(words->size(), 2u);
    EXPECT_EQ((*words)[1].view(), "b");
    // optionalSecrets needs an array in which every element is a string. A mixed array or a plain
    // string throws.
    EXPECT_THROW(JSONCoding::optionalSecrets(object, "bad"), DecodingError);
    EXPECT_THROW(JSONCoding::optionalSecret(object, "num"), DecodingError);
    EXPECT_THROW(JSONCoding::optionalSecrets(object, "password"), DecodingError);

    json written = json::object();
    JSONCoding::putOptionalSecret(written, "password", SecureString("pw"));
    JSONCoding::putOptionalSecret(written, "prf", std::nullopt);
    JSONCoding::putOptionalSecrets(written, "words", words);
    // An empty optional writes no key at all, so "prf" is absent from the output.
    EXPECT_EQ(written.dump(), R"({"password":"pw","words":["a","b"]})");
}

} // namespace
} // namespace tarvel
