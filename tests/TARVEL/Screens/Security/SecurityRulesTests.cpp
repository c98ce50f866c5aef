/*
 * Table-driven checks of the screen rules that need no widget: the password's problem sentence,
 * validity and strength; the splitting of a typed phrase into words, with its count and note on
 * unknown words; and the lock screen's face and address line for each wallet kind. Each table row
 * is run under SCOPED_TRACE, so a failure names its row.
 */
#include "TARVEL/Screens/Security/SecurityRules.hpp"

#include "TARVEL/Model/WalletModel.hpp"

#include <gtest/gtest.h>

#include <QStringList>

#include <optional>

namespace tarvel {
namespace {

// A free-function spelling of QString::repeated, which keeps the long table rows short.
QString repeated(const QString& piece, int times) { return piece.repeated(times); }

// The exact sentences the rules must return, and the screen tests expect the same text.
const QString tooShort = QStringLiteral("Use at least 8 characters.");
const QString mismatch = QStringLiteral("The passwords don't match.");

TEST(PasswordRules, ProblemAndValidity)
{
    // "é" written precomposed and as "e" with a combining accent: one character either way.
    const QString composed = QString::fromUtf8("caf\u00e9 caf\u00e9");
    // U+0301 is the combining acute accent, so this string is longer in code units than the
    // composed one but should count and compare the same.
    const QString decomposed = QString::fromUtf8("cafe\u0301 cafe\u0301");
    struct Case {
        const char* name;
        QString password;
        QString again;
        // std::nullopt means no sentence is shown. Rows with an empty field show that "no
        // sentence" does not mean "valid".
        std::optional<QString> problem;
        bool valid;
    };
    // Taken together, the rows fix an order: too short is reported before a mismatch; a mismatch
    // only once the repeat is non-empty; an empty first field gives no sentence. Length counts
    // characters as a user sees them: seven emoji and 'a' make 8 although they take 15 UTF-16
    // units, and seven family emoji make only 7. Composed and decomposed accents must match, while
    // letter case must not be folded.
    const Case cases[] = {
        {"both empty", {}, {}, std::nullopt, false},
        {"three letters", QStringLiteral("abc"), {}, tooShort, false},
        {"seven letters, repeated", QStringLiteral("abcdefg"), QStringLiteral("abcdefg"), tooShort, false},
        {"eight letters, repeat empty", QStringLiteral("abcdefgh"), {}, std::nullopt, false},
        {"repeat holds the first letter only", QStringLiteral("abcdefgh"), QStringLiteral("a"), mismatch, false},
        {"repeat without the first field", {}, QStringLiteral("abcdefgh"), std::nullopt, false},
        {"eight letters, repeated", QStringLiteral("abcdefgh"), QStringLiteral("abcdefgh"), std::nullopt, true},
        {"seven emoji and a letter are eight characters", repeated(QString::fromUtf8("😀"), 7) + 'a',
         repeated(QString::fromUtf8("😀"), 7) + 'a', std::nullopt, true},
        {"a family emoji is one character", repeated(QString::fromUtf8("👨‍👩‍👧"), 7),
         repeated(QString::fromUtf8("👨‍👩‍👧"), 7), tooShort, false},
        {"accents written two ways are the same password", composed, decomposed, std::nullopt, true},
        {"a decomposed accent counts once", QString::fromUtf8("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"), {},
         tooShort, false},
        {"letter case matters", QStringLiteral("abcdefgh"), QStringLiteral("ABCDEFGH"), mismatch, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both functions are checked on each row, as the screen uses the sentence and the validity
        // separately.
        EXPECT_EQ(passwordProblem(c.password, c.again), c.problem);
        EXPECT_EQ(passwordIsValid(c.password, c.again), c.valid);
    }
}

TEST(PasswordRules, Strength)
{
    struct Case {
        QString password;
        PasswordStrength strength;
    };
    // The rows pin these boundaries: 16 lower-case letters are strong; 12 characters are strong
    // with three classes but good with two; 11 with all four classes are good; 10 lower-case
    // letters and 9 with all four classes are weak.
    const Case cases[] = {
        {QStringLiteral("abc"), PasswordStrength::weak},
        {QStringLiteral("abcdefghijklmnop"), PasswordStrength::strong},  // 16 lower-case letters
        {QStringLiteral("abcdefghiJK1"), PasswordStrength::strong},      // 12: lower, upper, digit
        {QStringLiteral("abcdefghij12"), PasswordStrength::good},        // 12: lower and digits
        {QStringLiteral("abcdefgH1!x"), PasswordStrength::good},         // 11 with all four classes
        {QStringLiteral("abcdefghij"), PasswordStrength::weak},          // 10 lower-case letters
        {QStringLiteral("abcdeH1!x"), PasswordStrength::weak},           // 9 with all four classes
        {QString::fromUtf8("παράδειγμα١٢"), PasswordStrength::good},     // Greek letters, Arabic-Indic digits
        {QString::fromUtf8("ΑΒΓδεζηθικλ😀"), PasswordStrength::strong},  // upper, lower, an emoji
        {QString::fromUtf8("cafe\u0301cafe\u0301cafe\u0301"), PasswordStrength::weak}, // accents add no class
        {QString::fromUtf8("cafe\u0301cafe\u0301caf1"), PasswordStrength::good},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        EXPECT_EQ(passwordStrength(c.password), c.strength);
    }
    // The labels shown beside the strength bar, one per level.
    EXPECT_EQ(strengthLabel(PasswordStrength::weak), "Weak");
    EXPECT_EQ(strengthLabel(PasswordStrength::good), "Good");
    EXPECT_EQ(strengthLabel(PasswordStrength::strong), "Strong");
}

// Lower-cases before splitting, so phraseWords and the unknown-word check only see lower-case text
// here; that is why "Qq" and "qq" below name the same word.
std::vector<QString> wordsOf(const QString& text) { return phraseWords(text.toLower()); }

TEST(RestoreWordRules, CountUnknownWordsAndContinue)
{
    const QString known = QStringLiteral("abandon ");
    struct Case {
        const char* name;
        QString text;
        std::size_t count;
        QString note;
        bool mayContinue;
    };
    // Commas, runs of blanks and line breaks all separate words. Among the counts tried, 12, 15,
    // 21 and 24 may continue and 13 may not. Only the first three unknown words are named, in
    // typed order and with repeats kept. The five-unknown row is 7 + 5 = 12 words and still can't
    // continue.
    const Case cases[] = {
        {"mixed case, a comma, two blanks and a line break", QStringLiteral("Abandon,ABILITY  able\n"), 3, {}, false},
        {"only spaces and commas", QStringLiteral(" , ,,  "), 0, {}, false},
        {"12 known words", known.repeated(12), 12, {}, true},
        {"13 known words", known.repeated(13), 13, {}, false},
        {"15 known words (the model's check decides)", known.repeated(15), 15, {}, true},
        {"21 known words", known.repeated(21), 21, {}, true},
        {"24 known words", known.repeated(24), 24, {}, true},
        {"five unknown words, the first three named in typed order",
         known.repeated(7) + QStringLiteral("zz1 zz2 zz3 zz4 zz5"), 12,
         QStringLiteral("· not a recovery word: zz1, zz2, zz3"), false},
        {"an unknown word typed twice is named twice", known.repeated(10) + QStringLiteral("Qq qq"), 12,
         QStringLiteral("· not a recovery word: qq, qq"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto words = wordsOf(c.text);
        const auto unknown = unknownRecoveryWords(words);
        EXPECT_EQ(words.size(), c.count);
        // The count sentence uses "words" even for 0, as the second row shows.
        EXPECT_EQ(wordCountText(words.size()), QStringLiteral("%1 words").arg(c.count));
        EXPECT_EQ(unknownWordsText(unknown), c.note);
        EXPECT_EQ(phraseMayContinue(words, unknown), c.mayContinue);
    }
    // Pins the split itself, beyond its count: lower-cased, in order, with no empty words.
    EXPECT_EQ(wordsOf(QStringLiteral("Abandon,ABILITY  able\n")),
              (std::vector<QString>{QStringLiteral("abandon"), QStringLiteral("ability"), QStringLiteral("able")}));
}

TEST(LockScreenRules, FaceByWalletKind)
{
    struct Case {
        std::optional<std::string> kind;
        const char* symbol;
        const char* subtitle;
        const char* button;
        bool typesPassword;
    };
    // Only the password kind asks for a typed password. Any other kind, "device" or none at all,
    // gets the same generic face.
    const Case cases[] = {
        {"password", "lock.fill", "Enter your wallet password.", "Unlock", true},
        {"passkey", "person.badge.key.fill", "Unlock with your passkey.", "Unlock with passkey", false},
        {"device", "lock.fill", "Unlock to open your wallet.", "Unlock", false},
        {std::nullopt, "lock.fill", "Unlock to open your wallet.", "Unlock", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind.value_or("none"));
        const LockFace face = lockFace(SignerStatus(true, c.kind, "0xe040e1d77e997edd97cb5aa9e009275f7a618d10"));
        EXPECT_EQ(face.symbol, c.symbol);
        EXPECT_EQ(face.subtitle, c.subtitle);
        EXPECT_EQ(face.button, c.button);
        EXPECT_EQ(face.typesPassword, c.typesPassword);
    }
    // The address is cut to its first six and last four characters around an ellipsis, and a
    // status without an address gives no line.
    EXPECT_EQ(lockAddressLine(SignerStatus(true, "password", "0xe040e1d77e997edd97cb5aa9e009275f7a618d10")),
              QString::fromUtf8("0x9858…da94"));
    EXPECT_EQ(lockAddressLine(SignerStatus(true, "password")), std::nullopt);
}

} // namespace
} // namespace tarvel
