/*
 * Tests the Unicode helpers on UTF-8 text: canonical equality, the four normal forms, counting and
 * cutting by user-perceived character, locale-free case mapping, splitting into characters and
 * scalars, control and format categories, white-space splitting and trimming, and UTF-8 validity.
 * The functions ending in Secret return a SecureString and must give the same text as their plain
 * counterparts, compared through view(). TurkishDefaultLocale swaps ICU's process-wide default
 * locale for one test and puts the old one back when it goes out of scope.
 */
#include "TarvelKit/Encoding/Unicode.hpp"

#include <gtest/gtest.h>
#include <unicode/locid.h>

namespace tarvel {
namespace {

// "é" precomposed (U+00E9) and as "e" + combining acute (U+0301).
constexpr const char* composedE = "\xC3\xA9";
constexpr const char* decomposedE = "e\xCC\x81";

TEST(Unicode, CanonicalEquivalence)
{
    // Canonical equivalence is checked, not byte equality: the two spellings of é match, and a
    // bare e does not.
    EXPECT_TRUE(Unicode::canonicallyEqual(composedE, decomposedE));
    EXPECT_TRUE(Unicode::canonicallyEqual("", ""));
    EXPECT_FALSE(Unicode::canonicallyEqual("e", composedE));
    // Compatibility forms are not canonical: the "fi" ligature is not "fi".
    EXPECT_FALSE(Unicode::canonicallyEqual("\xEF\xAC\x81", "fi"));
}

TEST(Unicode, NormalForms)
{
    // NFKD of the precomposed é also splits off the accent, since compatibility decomposition
    // includes the canonical one; only the K forms fold the ligature and the full-width letter.
    EXPECT_EQ(Unicode::nfd(composedE), decomposedE);
    EXPECT_EQ(Unicode::nfc(decomposedE), composedE);
    EXPECT_EQ(Unicode::nfkd("\xEF\xAC\x81"), "fi");
    EXPECT_EQ(Unicode::nfkd(composedE), decomposedE);
    // Full-width "Ａ" folds to "A" under NFKC.
    EXPECT_EQ(Unicode::nfkc("\xEF\xBC\xA1"), "A");
    EXPECT_EQ(Unicode::nfkdSecret(composedE).view(), decomposedE);
    EXPECT_EQ(Unicode::nfkcSecret("\xEF\xBC\xA1" "bc").view(), "Abc");
}

// Counts are of extended grapheme clusters, not bytes or code points: several combining marks, a
// skin-tone modifier, a ZWJ sequence and a regional-indicator pair each make one character, and so
// does the three-byte tugrik sign.
TEST(Unicode, CountsUserPerceivedCharacters)
{
    struct Case {
        const char* text;
        std::size_t count;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {composedE, 1},
        {decomposedE, 1},
        {"a\xCC\x81\xCC\xA3", 1},                         // two combining marks on one letter
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 1},          // thumbs up + skin tone modifier
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 1}, // family (ZWJ)
        {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", 1},          // flag: two regional indicators
        {"\xE2\x82\xAE", 1},                              // tugrik sign
    };
    for (const auto& c : cases)
        EXPECT_EQ(Unicode::characterCount(c.text), c.count) << c.text;
}

// prefix returns the first count characters as whole grapheme clusters; a count past the end
// returns the whole text, and 0 returns empty text. Two decomposed é take six bytes but count as
// two characters.
TEST(Unicode, PrefixCutsBetweenUserPerceivedCharacters)
{
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    struct Case {
        std::string text;
        std::size_t count;
        std::string expected;
    };
    const Case cases[] = {
        {"abcdef", 3, "abc"},
        {"abc", 0, ""},
        {"abc", 3, "abc"},
        {"abc", 10, "abc"},
        {"", 2, ""},
        {std::string(decomposedE) + decomposedE + "x", 2, std::string(decomposedE) + decomposedE},
        {family + "a", 1, family},                       // never splits a joined emoji
        {std::string("a\xCC\x81\xCC\xA3") + "b", 1, "a\xCC\x81\xCC\xA3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Unicode::prefix(c.text, c.count), c.expected) << c.text << " / " << c.count;
}

// Makes Turkish the process's default text locale while alive, where the language-dependent
// case mapping turns "I" into a dotless "ı" and "i" into "İ".
class TurkishDefaultLocale {
public:
    // The current default is copied into saved_ before it is replaced, so the destructor can
    // restore it even when an expectation in the test fails.
    TurkishDefaultLocale() : saved_(icu::Locale::getDefault())
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
        EXPECT_TRUE(U_SUCCESS(status));
    }
    ~TurkishDefaultLocale()
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(saved_, status);
    }

private:
    icu::Locale saved_;
};

// With Turkish as the default, the helpers must still map case as the root locale does.
// Lower-casing İ yields i plus a combining dot, three bytes from two, so output can be longer than
// input; upper-casing leaves it as it is.
TEST(Unicode, CaseMappingIgnoresTheLocale)
{
    const TurkishDefaultLocale turkish;
    struct Case {
        const char* text;
        std::string_view lower;
        std::string_view upper;
    };
    const Case cases[] = {
        {"ABC", "abc", "ABC"},
        {"I", "i", "I"},                                           // not dotless ı
        {"i", "i", "I"},                                           // not İ
        {"\xC4\xB1", "\xC4\xB1", "I"},                             // dotless ı stays dotless
        {"\xC4\xB0", "i\xCC\x87", "\xC4\xB0"},                     // İ becomes i + combining dot
        {"\xC3\x89", "\xC3\xA9", "\xC3\x89"},                      // É
        {"usd\xE2\x82\xAE", "usd\xE2\x82\xAE", "USD\xE2\x82\xAE"}, // the tugrik sign has no case
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Unicode::lowercased(c.text), c.lower) << c.text;
        // The secret variant must agree with the plain one in every case.
        EXPECT_EQ(Unicode::lowercasedSecret(c.text).view(), c.lower) << c.text;
        EXPECT_EQ(Unicode::uppercased(c.text), c.upper) << c.text;
    }
}

// characters groups by grapheme cluster, so "\r\n" and the flag pair each stay one piece, while
// scalars decodes every code point on its own, giving seven for the same text.
TEST(Unicode, SplitsIntoCharactersAndScalars)
{
    const std::string text = std::string("a") + decomposedE + "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7" + "\r\n";
    EXPECT_EQ(Unicode::characters(text),
              (std::vector<std::string>{"a", decomposedE, "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", "\r\n"}));
    EXPECT_TRUE(Unicode::characters("").empty());
    EXPECT_EQ(Unicode::scalars(text), (std::u32string{U'a', U'e', 0x301, 0x1F1EB, 0x1F1F7, U'\r', U'\n'}));
}

// True for the Cc and Cf cases and false for the rest: a letter, a space, a line separator, a
// combining mark and an emoji.
TEST(Unicode, ControlAndFormatCategories)
{
    struct Case {
        char32_t scalar;
        bool expected;
    };
    const Case cases[] = {
        {0x00, true}, {0x09, true}, {0x7F, true}, {0x85, true},     // Cc
        {0xAD, true}, {0x200D, true}, {0x202E, true}, {0xFEFF, true}, // Cf
        {U'a', false}, {U' ', false}, {0x2028, false}, {0x301, false}, {0x1F44D, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Unicode::isControlOrFormat(c.scalar), c.expected) << std::hex << static_cast<unsigned>(c.scalar);
}

TEST(Unicode, LowerCasesSecrets)
{
    EXPECT_EQ(Unicode::lowercasedSecret("ABANDON \xC3\x89" "cole").view(), "abandon \xC3\xA9" "cole");
    EXPECT_EQ(Unicode::lowercasedSecret("I").view(), "i");
    EXPECT_TRUE(Unicode::lowercasedSecret("").empty());
}

// split with isWhiteSpace treats each run of white space, line breaks and non-ASCII spaces
// included, as one separator and yields no empty pieces at either end; the pieces are views into
// the input, and a broken byte sequence stays inside its piece.
TEST(Unicode, SplitsAndTrimsByCodePoint)
{
    using Pieces = std::vector<std::string_view>;
    struct SplitCase {
        const char* text;
        Pieces pieces;
    };
    const SplitCase splits[] = {
        {"", {}},
        {" \t\n", {}},
        {"a b", {"a", "b"}},
        {"  a\r\n\tb  ", {"a", "b"}},
        {"a\xC2\xA0" "b\xE3\x80\x80" "c\xE2\x80\xA8" "d", {"a", "b", "c", "d"}}, // NBSP, U+3000, U+2028
        {"caf\xC3\xA9 x", {"caf\xC3\xA9", "x"}},
        {"a\xC3 b", {"a\xC3", "b"}},  // a broken sequence is kept, not a separator
    };
    for (const auto& c : splits)
        EXPECT_EQ(Unicode::split(c.text, Unicode::isWhiteSpace), c.pieces) << c.text;

    struct TrimCase {
        const char* text;
        std::string_view trimmed;
    };
    const TrimCase trims[] = {
        {"", ""},
        {" \t word \t", "word"},
        {"\xE3\x80\x80word\xC2\xA0", "word"},
        {"word\r", "word\r"},      // line breaks are not spaces
        {"\nword", "\nword"},
        {"a b", "a b"},
        {"   ", ""},
    };
    // trimmed with isSpace strips non-ASCII spaces such as NBSP and U+3000 at both ends but,
    // unlike isWhiteSpace above, leaves carriage returns and line feeds in place.
    for (const auto& c : trims)
        EXPECT_EQ(Unicode::trimmed(c.text, Unicode::isSpace), c.trimmed) << c.text;
}

TEST(Unicode, Utf8Validity)
{
    // Plain ASCII and a well-formed two-byte letter pass, and the two ill-formed byte sequences
    // must fail.
    EXPECT_TRUE(Unicode::isValidUTF8("plain"));
    EXPECT_TRUE(Unicode::isValidUTF8(composedE));
    EXPECT_FALSE(Unicode::isValidUTF8("\xC3"));
    EXPECT_FALSE(Unicode::isValidUTF8("\xC0\xAF"));
}

} // namespace
} // namespace tarvel
