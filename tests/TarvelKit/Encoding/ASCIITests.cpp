/*
 * Checks the ASCII helpers: line splitting under a carriage-return rule the caller chooses, and
 * case folding, letter, digit and hex-digit tests. Those tests act only on ASCII bytes and leave
 * the bytes of multi-byte UTF-8 characters untouched.
 */
#include "TarvelKit/Encoding/ASCII.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvel {
namespace {

using Lines = std::vector<std::string_view>;

TEST(ASCII, LinesFollowTheCallersCarriageReturnRule)
{
    struct Case {
        std::string text;
        Lines lineFeedEndsLine;
        Lines pairIsNoBreak;
    };
    const Case cases[] = {
        {"", {""}, {""}},
        {"a\nb", {"a", "b"}, {"a", "b"}},
        {"a\n", {"a", ""}, {"a", ""}},
        {"\n\na", {"", "", "a"}, {"", "", "a"}},
        {"a\r\nb", {"a\r", "b"}, {"a\r\nb"}},
        {"a\r\n\nb", {"a\r", "", "b"}, {"a\r\n", "b"}},
        {"a\rb", {"a\rb"}, {"a\rb"}},
        {"\r\n", {"\r", ""}, {"\r\n"}},
    };
    // Under lineFeedEndsLine every \n splits and a \r stays on its line. Under pairIsNoBreak a \n
    // straight after \r does not split, so "\r\n" alone is one line. A lone \r splits under
    // neither rule, and empty text is one empty line.
    for (const auto& c : cases) {
        EXPECT_EQ(ASCII::lines(c.text, ASCII::CRLF::lineFeedEndsLine), c.lineFeedEndsLine) << c.text;
        EXPECT_EQ(ASCII::lines(c.text, ASCII::CRLF::pairIsNoBreak), c.pairIsNoBreak) << c.text;
    }
}

// Bytes of other scripts are neither letters nor digits, and no case folding reaches them.
TEST(ASCII, OnlyASCIICharactersCount)
{
    const std::string kelvin = "\xE2\x84\xAA"; // U+212A KELVIN SIGN, "k" under Unicode lower-casing
    const std::string fullwidthOne = "\xEF\xBC\x91"; // U+FF11

    EXPECT_EQ(ASCII::lowercased("AbC" + kelvin), "abc" + kelvin);
    EXPECT_FALSE(ASCII::equalIgnoringCase("k", kelvin));
    EXPECT_TRUE(ASCII::equalIgnoringCase("Content-Type", "content-type"));
    EXPECT_FALSE(ASCII::equalIgnoringCase("Content-Type", "Content-Typ"));
    EXPECT_FALSE(ASCII::allDigits(fullwidthOne));
    EXPECT_TRUE(ASCII::allDigits("0123456789"));
    // Every byte of the two multi-byte characters is above 0x7F, so none counts as a letter or a
    // hex digit.
    for (char c : kelvin + fullwidthOne) {
        EXPECT_FALSE(ASCII::isLetter(c));
        EXPECT_EQ(ASCII::hexDigitValue(c), -1);
    }

    struct Hex {
        char digit;
        int value;
    };
    // '/', ':', '@', 'g' and 'G' sit just outside the digit and letter ranges, so an off-by-one
    // range check would fail here.
    const Hex hex[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'F', 15}, {'g', -1}, {'G', -1}, {'/', -1}, {':', -1}, {'@', -1}};
    for (const auto& h : hex)
        EXPECT_EQ(ASCII::hexDigitValue(h.digit), h.value) << h.digit;
}

} // namespace
} // namespace tarvel
