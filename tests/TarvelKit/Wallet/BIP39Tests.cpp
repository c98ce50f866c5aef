/*
 * Tests the recovery-phrase code: loading the word list, converting 16 or 32 bytes of entropy to
 * words and back, parsing typed phrases into typed Problem errors with user-facing sentences, seed
 * derivation, and prefix suggestions. Parsing goes through BIP39::entropy, which throws a Problem;
 * problemOf turns that throw into an optional so table rows can compare problems by value.
 * Standard vectors come from a JSON file under TARVEL_TEST_DATA, and the word list comes from the
 * bundled "bip39-english" text resource.
 */
#include "TarvelKit/Wallet/BIP39.hpp"

#include "TarvelKit/Wallet/Resources.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace tarvel {
namespace {

using Case = BIP39::Problem::Case;

// Joins with single spaces, the form the standard vectors use, so the result compares directly
// with a phrase string.
std::string joined(const std::vector<SecureString>& words)
{
    std::string out;
    for (const auto& word : words) {
        if (!out.empty())
            out += ' ';
        out += word.view();
    }
    return out;
}

// Builds count copies separated by single spaces: ("zoo", 3) gives "zoo zoo zoo", and a count of 0
// gives an empty string.
std::string repeated(std::string_view word, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out.append(i ? " " : "").append(word);
    return out;
}

ByteString hex(std::string_view text)
{
    // value() throws on bad hex, so a malformed fixture fails the test instead of comparing empty
    // bytes.
    return Bytes::fromHex(text).value();
}

ByteString bytesOf(const SecureBytes& secret)
{
    // Copies the secret into a plain ByteString so gtest can compare and print it.
    return {secret.begin(), secret.end()};
}

// Returns the Problem that parsing throws, or nullopt when the phrase parses; any other exception
// type propagates out of the test.
std::optional<BIP39::Problem> problemOf(std::string_view phrase)
{
    try {
        BIP39::entropy(phrase);
    } catch (const BIP39::Problem& problem) {
        return problem;
    }
    return std::nullopt;
}

std::string publishedList()
{
    // value() throws if the resource is absent, so every test using it fails immediately.
    return std::string(Resources::text("bip39-english", "txt").value());
}

// Twelve words that parse to 16 zero bytes of entropy, as AcceptsLooselyTypedPhrases shows; used
// as a fixed phrase for seed comparisons.
constexpr const char* zeroPhrase =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

TEST(BIP39, StandardVectors)
{
    std::ifstream file(TARVEL_TEST_DATA "/bip39-vectors.json");
    ASSERT_TRUE(file) << "missing bip39-vectors.json";
    const auto fixture = nlohmann::json::parse(file);
    // One passphrase is shared by every vector row.
    const std::string passphrase = fixture.at("passphrase");
    for (const auto& row : fixture.at("vectors")) {
        const std::string phrase = row.at("phrase");
        const ByteString entropy = hex(row.at("entropy").get<std::string>());
        SCOPED_TRACE(phrase);

        // The seed is checked for every row, including lengths the app refuses, because seeding
        // works on the phrase text and not on the parsed words.
        EXPECT_EQ(Bytes::hex(bytesOf(BIP39::seed(phrase, passphrase))), row.at("seed").get<std::string>());
        // Only 16 and 32 bytes (12 and 24 words) convert in both directions; any other length must
        // be refused both ways.
        if (entropy.size() == 16 || entropy.size() == 32) {
            EXPECT_EQ(joined(BIP39::words(entropy)), phrase);
            EXPECT_EQ(bytesOf(BIP39::entropy(phrase)), entropy);
        } else {
            // 18-word phrases seed a wallet like any other, but the app takes only 12 or 24 words.
            EXPECT_EQ(problemOf(phrase), BIP39::Problem::wordCount());
            EXPECT_THROW(BIP39::words(entropy), BIP39::Problem);
        }
    }
}

TEST(BIP39, CarriesThePublishedWordList)
{
    const auto text = Resources::text("bip39-english", "txt");
    ASSERT_TRUE(text.has_value());
    // Hashing the whole resource pins the list byte for byte, line endings included, not just its
    // words.
    EXPECT_EQ(Bytes::hex(Bytes::sha256(asBytes(*text))),
              "2f5eed53a4727b4bf8880d8f3f199efc90e58503646d9ff8eff3a2ed3b24dbda");

    const auto& words = BIP39::words();
    ASSERT_EQ(words.size(), 2048u);
    EXPECT_EQ(words.front(), "abandon");
    EXPECT_EQ(words.back(), "zoo");
    // Each word maps to its position in the list, from 0 for the first word to 2047 for the last.
    const auto index = BIP39::wordIndex();
    EXPECT_EQ(index.size(), 2048u);
    EXPECT_EQ(index.at("abandon"), 0);
    EXPECT_EQ(index.at("zoo"), 2047);
}

TEST(BIP39, LoadsOnlyAWholeList)
{
    const std::string list = publishedList();
    std::string crlf;
    // Replaces every line feed with CR LF; the table below expects that form to be refused, not
    // trimmed.
    for (char c : list)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // rfind starts at size - 2 to step past the final newline, so the cut keeps everything up to
    // the second-to-last line's newline: the list minus its last word, 2047 lines.
    const std::string lastLineDropped = list.substr(0, list.rfind('\n', list.size() - 2) + 1);

    // Blank lines and spaces around words do not count; U+3000 and U+00A0 are spaces too.
    std::string padded = "\n\n";
    // Each word gets a leading space and tab, trailing ideographic and no-break spaces, and an
    // extra blank line, all of which loading has to strip.
    for (const auto& word : BIP39::words())
        padded += " \t" + word + "\xE3\x80\x80\xC2\xA0\n\n";

    struct Row {
        const char* name;
        std::optional<std::string> text;
        std::size_t count;
    };
    const Row rows[] = {
        {"published", list, 2048},
        {"missing", std::nullopt, 0},
        {"carriage returns and line feeds", crlf, 0},
        {"one word short", lastLineDropped, 0},
        {"one word over", list + "extra\n", 0},
        {"blank lines and padding", padded, 2048},
        // 2048 lines, so only the bad byte can be the reason for refusing it.
        {"not UTF-8", lastLineDropped + "zo\xC3\n", 0},
        {"empty", std::string(), 0},
    };
    for (const auto& row : rows) {
        // A refused text loads as an empty vector; an accepted one must equal the built-in list
        // word for word, not just in size.
        const auto words = BIP39::loadWords(row.text);
        EXPECT_EQ(words.size(), row.count) << row.name;
        if (row.count > 0) {
            EXPECT_EQ(words, BIP39::words()) << row.name;
        }
    }
}

TEST(BIP39, ReportsTheFirstProblemWithItsSentence)
{
    const std::string elevenZeros = repeated("abandon", 11);
    struct Row {
        std::string phrase;
        BIP39::Problem problem;
        const char* sentence;
    };
    const char* countSentence = "Use a 12- or 24-word recovery phrase.";
    // Lengths of 15, 18 and 21 words are allowed by the standard but report wordCount here, just
    // like 11, 13 and 25.
    const Row rows[] = {
        {"", BIP39::Problem::wordCount(), countSentence},
        {" ,\n\t", BIP39::Problem::wordCount(), countSentence},
        {elevenZeros, BIP39::Problem::wordCount(), countSentence},
        {repeated("abandon", 13), BIP39::Problem::wordCount(), countSentence},
        {repeated("abandon", 15), BIP39::Problem::wordCount(), countSentence},
        {repeated("abandon", 18), BIP39::Problem::wordCount(), countSentence},
        {repeated("abandon", 21), BIP39::Problem::wordCount(), countSentence},
        {repeated("abandon", 25), BIP39::Problem::wordCount(), countSentence},
        // The count comes before the words.
        {repeated("abandn", 11), BIP39::Problem::wordCount(), countSentence},
        // Twelve listed words whose last one does not carry the checksum.
        {repeated("abandon", 12), BIP39::Problem::checksum(),
         "That recovery phrase isn't valid. Check the words and their order."},
        {repeated("zoo", 24), BIP39::Problem::checksum(),
         "That recovery phrase isn't valid. Check the words and their order."},
        // The first unknown word is named, lower-cased, even when a later word is wrong too.
        {"abandon ABANDN abandon abandon abandon abandon abandon abandon abandon abandon abandon abot",
         BIP39::Problem::unknown("abandn"), "\u201C" "abandn\u201D isn't a recovery phrase word. Check the spelling."},
        {elevenZeros + " \xC3\x89" "cole", BIP39::Problem::unknown("\xC3\xA9" "cole"),
         "\u201C\xC3\xA9" "cole\u201D isn't a recovery phrase word. Check the spelling."},
    };
    for (const auto& row : rows) {
        const auto problem = problemOf(row.phrase);
        // Every row must be refused; both the Problem value and its what() sentence are checked,
        // and the unknown-word sentence wraps the word in curly quotes.
        ASSERT_TRUE(problem.has_value()) << row.phrase;
        EXPECT_EQ(*problem, row.problem) << row.phrase;
        EXPECT_STREQ(problem->what(), row.sentence) << row.phrase;
    }
}

TEST(BIP39, ProblemsAreEqualByCaseAndWord)
{
    // Equality compares the kind and, for unknown words, the word itself.
    EXPECT_EQ(BIP39::Problem::unknown("zo"), BIP39::Problem::unknown("zo"));
    EXPECT_NE(BIP39::Problem::unknown("zo"), BIP39::Problem::unknown("zoe"));
    EXPECT_NE(BIP39::Problem::checksum(), BIP39::Problem::wordCount());
    EXPECT_EQ(BIP39::Problem::unknown("zo").kind(), Case::unknown);
    EXPECT_EQ(BIP39::Problem::unknown("zo").word(), "zo");
}

TEST(BIP39, AcceptsLooselyTypedPhrases)
{
    const ByteString zero(16, 0);
    const char* typings[] = {
        "ABANDON Abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon ABOUT\n",
        "abandon,abandon, abandon  abandon\tabandon\nabandon\r\nabandon,,abandon abandon abandon abandon about",
        ",  abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about ,",
        // No-break space and ideographic space separate words too.
        "abandon\xC2\xA0" "abandon\xE3\x80\x80" "abandon abandon abandon abandon abandon abandon abandon abandon "
        "abandon about",
    };
    // Mixed case, commas, tabs, CR LF, repeated separators and leading or trailing junk all parse
    // to the same 16 zero bytes.
    for (const char* typed : typings)
        EXPECT_EQ(bytesOf(BIP39::entropy(typed)), zero) << typed;
}

TEST(BIP39, RoundTripsEntropyThroughWords)
{
    for (std::size_t size : {16u, 32u}) {
        for (std::uint32_t i = 0; i < 64; ++i) {
            // Hashing the index gives 64 fixed entropies per size; each must come out at exactly
            // size bytes, since words throws for any other length.
            const ByteString entropy = Bytes::leftPad(Bytes::sha256(Bytes::be32(i)), size);
            const auto words = BIP39::words(entropy);
            // Worked counts: 16 bytes is 128 bits plus a 4-bit checksum, or 132 / 11 = 12 words;
            // 32 bytes is 256 + 8 = 264, or 24 words.
            ASSERT_EQ(words.size(), size == 16 ? 12u : 24u);
            EXPECT_EQ(bytesOf(BIP39::entropy(joined(words))), entropy) << Bytes::hex(entropy);
        }
    }
}

TEST(BIP39, RefusesEntropyOfOtherLengths)
{
    // The sizes cover zero, the neighbours of 16 and 32, and lengths such as 20 and 24 that the
    // standard allows but this code refuses.
    for (std::size_t size : {0u, 1u, 15u, 17u, 20u, 24u, 31u, 33u, 64u}) {
        try {
            BIP39::words(ByteString(size, 0x11));
            // Reached only if words does not throw.
            ADD_FAILURE() << size << " bytes were accepted";
        } catch (const BIP39::Problem& problem) {
            EXPECT_EQ(problem, BIP39::Problem::badEntropy());
            EXPECT_STREQ(problem.what(), "The entropy must be 16 or 32 bytes.");
        }
    }
}

TEST(BIP39, SeedsTakeThePhraseAsWritten)
{
    const std::string doubleSpaced = "abandon  abandon abandon abandon abandon abandon abandon abandon abandon "
                                     "abandon abandon about";
    // A doubled space alters the seed, and the passphrase is case- and accent-sensitive, so no
    // whitespace collapsing or case folding happens before hashing.
    EXPECT_NE(BIP39::seed(doubleSpaced, ""), BIP39::seed(zeroPhrase, ""));
    EXPECT_NE(BIP39::seed(zeroPhrase, "TREZOR"), BIP39::seed(zeroPhrase, "trezor"));
    EXPECT_NE(BIP39::seed(zeroPhrase, "e"), BIP39::seed(zeroPhrase, "\xC3\xA9"));
    EXPECT_EQ(BIP39::seed(zeroPhrase, "").size(), 64u);
}

TEST(BIP39, SeedsAreTheSameForEveryWayOfTypingTheSameText)
{
    struct Row {
        std::string phraseA, passphraseA, phraseB, passphraseB;
    };
    const std::string zero = zeroPhrase;
    // Each pair differs only in Unicode form: precomposed versus combining accents, a ligature,
    // and an ideographic space. Compatibility decomposition (NFKD, which BIP-39 specifies) maps
    // each pair to the same bytes, so the seeds must match.
    const Row rows[] = {
        {zero, "caf\xC3\xA9", zero, "cafe\xCC\x81"},                 // precomposed é, e + combining acute
        {zero, "\xEF\xAC\x81sh", zero, "fish"},                      // the "fi" ligature
        {zero, "\xC3\x85ngstr\xC3\xB6m", zero, "A\xCC\x8Angstro\xCC\x88m"},
        {zero + "\xE3\x80\x80", "", zero + " ", ""},                 // ideographic space in the phrase
    };
    for (const auto& row : rows)
        EXPECT_EQ(BIP39::seed(row.phraseA, row.passphraseA), BIP39::seed(row.phraseB, row.passphraseB))
            << row.passphraseB;
}

TEST(BIP39, SuggestsUpToFourWordsByPrefix)
{
    using Words = std::vector<std::string_view>;
    struct Row {
        const char* typed;
        Words expected;
    };
    // Suggestions need at least two characters: one character, even one stored in two bytes, gives
    // none. Matching is case-sensitive and nothing is trimmed. "ab" has more matches than the four
    // shown, so results are capped at four in list order, and an exact word returns itself.
    const Row rows[] = {
        {"", {}},
        {"a", {}},
        {"\xC3\xA9", {}},  // one character in two bytes
        {"ab", {"abandon", "ability", "able", "about"}},
        {"AB", {}},
        {" ab", {}},
        {"ze", {"zebra", "zero"}},
        {"zoo", {"zoo"}},
        {"abandon", {"abandon"}},
        {"xy", {}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(BIP39::suggestions(row.typed), row.expected) << row.typed;
}

} // namespace
} // namespace tarvel
