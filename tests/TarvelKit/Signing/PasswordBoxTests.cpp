/*
 * Tests PasswordBox, which seals a secret under a password. seal derives a key from the password,
 * a fresh salt and a round count, then writes a box made of a fresh 12-byte nonce, the ciphertext
 * and a 16-byte tag; open reverses this. Failures are thrown as PasswordBox::Problem with a kind:
 * weak for a password under 8 user-perceived characters at seal, wrong for a bad password or any
 * tampering, and broken for a box too short to hold nonce and tag or a round count out of range.
 * key exposes the derivation so it can be checked against a known vector, and toJSON/fromJSON keep
 * salt and box as Base64 text with an integer round count.
 */
#include "TarvelKit/Signing/PasswordBox.hpp"

#include "TarvelKit/Encoding/JSONCoding.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace tarvel {
namespace {

using Case = PasswordBox::Problem::Case;
using nlohmann::json;

// Enough rounds to exercise the derivation, few enough to keep the tests quick; the Signer's
// real count is its own choice.
constexpr std::int64_t testRounds = 1000;

// Holds a zero byte and bytes at both ends of the range, so equality after opening shows that
// every byte value survives sealing.
const ByteString secret = {0x00, 0x01, 0x02, 0xfe, 0xff, 0x10, 0x20, 0x30};

// Copies the SecureBytes into a plain ByteString so it can be compared with secret through
// EXPECT_EQ.
ByteString plain(const SecureBytes& bytes)
{
    return {bytes.begin(), bytes.end()};
}

// Returns the kind of the PasswordBox::Problem the action throws, or nullopt if the action returns
// normally. Any other exception escapes and fails the test.
std::optional<Case> problemOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const PasswordBox::Problem& problem) {
        return problem.kind();
    }
    return std::nullopt;
}

TEST(PasswordBox, EachProblemHasItsSentence)
{
    EXPECT_STREQ(PasswordBox::Problem(Case::wrong).what(), "Wrong password.");
    EXPECT_STREQ(PasswordBox::Problem(Case::weak).what(), "Use at least 8 characters.");
    EXPECT_STREQ(PasswordBox::Problem(Case::broken).what(), "The saved wallet can't be opened.");
}

TEST(PasswordBox, CountsUserPerceivedCharactersBeforeNormalising)
{
    const std::string accentedE = "e\xcc\x81"; // e + combining acute: one character, two code points
    std::string eightAccented, sevenAccented;
    for (int i = 0; i < 8; ++i)
        eightAccented += accentedE;
    // Drops the first 3-byte accented e. What remains is seven characters but 14 code points and
    // 21 bytes, so refusing it shows that the length rule counts characters.
    sevenAccented = eightAccented.substr(accentedE.size());
    // A family of four joined by zero-width joiners is one character of 25 bytes.
    const std::string family = "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7\xe2\x80"
                               "\x8d\xf0\x9f\x91\xa6";

    // "1234567" and "12345678" pin the boundary at 8. family+"123456" is 31 bytes but only 7
    // characters, so it is refused; family+"1234567" is 8 characters and is accepted.
    const struct {
        std::string password;
        bool accepted;
    } cases[] = {
        {"1234567", false},
        {"12345678", true},
        {"", false},
        {eightAccented, true},
        {sevenAccented, false},
        {family + "123456", false},
        {family + "1234567", true},
    };
    for (const auto& c : cases) {
        // Only seal applies the length rule, so each case seals and records whether weak was
        // thrown.
        const auto problem = problemOf([&] { PasswordBox::seal(secret, c.password, testRounds); });
        if (c.accepted)
            EXPECT_EQ(problem, std::nullopt) << c.password;
        else
            EXPECT_EQ(problem, Case::weak) << c.password;
    }
}

TEST(PasswordBox, EverySealIsFreshAndOpens)
{
    const auto first = PasswordBox::seal(secret, "correct horse", testRounds);
    const auto second = PasswordBox::seal(secret, "correct horse", testRounds);

    EXPECT_EQ(first.salt.size(), PasswordBox::saltSize);
    EXPECT_EQ(first.rounds, testRounds);
    // The box is the 12-byte nonce, a ciphertext as long as the secret, and the 16-byte tag. For
    // the 8-byte secret that makes 36 bytes.
    EXPECT_EQ(first.box.size(), 12 + secret.size() + 16);
    // Each seal of the same secret and password draws its own salt and nonce, so the two boxes
    // differ, yet each one still opens.
    EXPECT_NE(first.salt, second.salt);
    EXPECT_NE(ByteString(first.box.begin(), first.box.begin() + 12),
              ByteString(second.box.begin(), second.box.begin() + 12));
    EXPECT_NE(first.box, second.box);
    EXPECT_EQ(plain(first.open("correct horse")), secret);
    EXPECT_EQ(plain(second.open("correct horse")), secret);

    // No length rule applies when opening, and an empty secret is a secret like any other.
    const auto empty = PasswordBox::seal({}, "correct horse", testRounds);
    // An empty secret leaves only the nonce and the tag: 12 + 0 + 16 = 28 bytes, the smallest box
    // that can be opened.
    EXPECT_EQ(empty.box.size(), 28u);
    EXPECT_TRUE(empty.open("correct horse").empty());
}

TEST(PasswordBox, OpensUnderAnyNormalisationOfThePassword)
{
    const std::string composed = "caf\xc3\xa9 au lait";   // é as one code point
    const std::string decomposed = "cafe\xcc\x81 au lait"; // e + combining acute
    const std::string fullWidth = "\xef\xbd\x83\xef\xbd\x81\xef\xbd\x86\xc3\xa9 au lait"; // ｃａｆé

    // Seals with the composed spelling, then opens with all three spellings. This works only if
    // open normalises the password the same way before deriving the key.
    const auto box = PasswordBox::seal(secret, composed, testRounds);
    for (const auto& password : {composed, decomposed, fullWidth})
        EXPECT_EQ(plain(box.open(password)), secret) << password;
    // Upper-casing is not a normalisation, so this spelling derives another key and reads as
    // wrong.
    EXPECT_EQ(problemOf([&] { box.open("CAF\xc3\x89 au lait"); }), Case::wrong);
}

TEST(PasswordBox, AWrongPasswordOrAnyTamperingReadsAsWrong)
{
    const auto original = PasswordBox::seal(secret, "correct horse", testRounds);
    // A password off by the case of one letter reads as wrong, not broken.
    EXPECT_EQ(problemOf([&] { original.open("correct horsE"); }), Case::wrong);

    const struct {
        const char* name;
        std::function<void(PasswordBox&)> change;
    } tampering[] = {
        {"nonce", [](PasswordBox& b) { b.box[0] ^= 0x01; }},
        {"ciphertext", [](PasswordBox& b) { b.box[12] ^= 0x80; }},
        {"tag", [](PasswordBox& b) { b.box.back() ^= 0x01; }},
        {"salt", [](PasswordBox& b) { b.salt[3] ^= 0x01; }},
        {"rounds", [](PasswordBox& b) { b.rounds += 1; }},
        {"ciphertext cut", [](PasswordBox& b) { b.box.erase(b.box.begin() + 12); }},
    };
    for (const auto& t : tampering) {
        // Each case starts from a fresh copy of original, so tamperings never add up across cases.
        PasswordBox box = original;
        t.change(box);
        EXPECT_EQ(problemOf([&] { box.open("correct horse"); }), Case::wrong) << t.name;
    }
}

TEST(PasswordBox, AnUnreadableBoxOrCountIsBroken)
{
    const auto original = PasswordBox::seal(secret, "correct horse", testRounds);
    // 2^32 is one past the largest 32-bit unsigned count. It is refused both at open and at seal
    // below.
    const std::int64_t beyond32Bits = std::int64_t{1} << 32;

    const struct {
        const char* name;
        std::function<void(PasswordBox&)> change;
        Case expected;
    } cases[] = {
        {"27-byte box", [](PasswordBox& b) { b.box.resize(27); }, Case::broken},
        {"empty box", [](PasswordBox& b) { b.box.clear(); }, Case::broken},
        {"28-byte box", [](PasswordBox& b) { b.box.resize(28); }, Case::wrong},
        {"negative rounds", [](PasswordBox& b) { b.rounds = -1; }, Case::broken},
        {"rounds past 32 bits", [&](PasswordBox& b) { b.rounds = beyond32Bits; }, Case::broken},
        {"no rounds", [](PasswordBox& b) { b.rounds = 0; }, Case::broken},
    };
    for (const auto& c : cases) {
        PasswordBox box = original;
        c.change(box);
        EXPECT_EQ(problemOf([&] { box.open("correct horse"); }), c.expected) << c.name;
    }
    // seal refuses an out-of-range round count as broken, not weak, even though the password
    // itself passes the length rule.
    EXPECT_EQ(problemOf([&] { PasswordBox::seal(secret, "correct horse", beyond32Bits); }), Case::broken);
    EXPECT_EQ(problemOf([&] { PasswordBox::seal(secret, "correct horse", -5); }), Case::broken);
}

TEST(PasswordBox, KeyIsPBKDF2WithSHA256OfTheNFKCPassword)
{
    // The first 32 bytes of the published PBKDF2-HMAC-SHA256 vector for "passwd", "salt", 1 round.
    const auto expected =
        Bytes::fromHex("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc").value();
    const auto salt = asBytes("salt");
    // With one round, the derived key must equal the known vector.
    EXPECT_EQ(plain(PasswordBox::key("passwd", salt, 1)), expected);
    // Full-width letters are compatibility forms of the plain ones.
    EXPECT_EQ(plain(PasswordBox::key("\xef\xbd\x90\xef\xbd\x81\xef\xbd\x93\xef\xbd\x93\xef\xbd\x97\xef\xbd\x84",
                                     salt, 1)),
              expected);
    // Two rounds must give a different key, which shows that the count is actually applied.
    EXPECT_NE(plain(PasswordBox::key("passwd", salt, 2)), expected);
}

TEST(PasswordBox, JSONRoundTripAndStrictDecoding)
{
    const auto box = PasswordBox::seal(secret, "correct horse", testRounds);
    const json written = box.toJSON();
    EXPECT_TRUE(written.at("salt").is_string());
    EXPECT_TRUE(written.at("rounds").is_number_integer());
    EXPECT_TRUE(written.at("box").is_string());

    const auto read = PasswordBox::fromJSON(json::parse(written.dump()));
    EXPECT_EQ(read, box);
    EXPECT_EQ(plain(read.open("correct horse")), secret);

    // A box built by hand from known bytes pins the exact JSON: salt and box as Base64 strings,
    // and rounds as a plain number.
    const PasswordBox known{{0x00, 0xff}, 600000, {0x01, 0x02, 0x03}};
    EXPECT_EQ(known.toJSON(), json::parse(R"({"salt":"AP8=","rounds":600000,"box":"AQID"})"));

    // In order: salt missing, rounds as a string, fractional rounds, Base64 without its padding, a
    // character outside the Base64 alphabet, and an array instead of an object. Each must throw
    // DecodingError rather than a Problem.
    const char* undecodable[] = {
        R"({"rounds":1,"box":"AQID"})",
        R"({"salt":"AP8=","rounds":"1","box":"AQID"})",
        R"({"salt":"AP8=","rounds":1.5,"box":"AQID"})",
        R"({"salt":"AP8","rounds":1,"box":"AQID"})",
        R"({"salt":"AP8=","rounds":1,"box":"AQ*D"})",
        R"(["AP8=",1,"AQID"])",
    };
    for (const char* text : undecodable)
        EXPECT_THROW(PasswordBox::fromJSON(json::parse(text)), DecodingError) << text;
}

} // namespace
} // namespace tarvel
