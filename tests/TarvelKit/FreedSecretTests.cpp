// Secrets must not outlive their use in freed heap memory. This program replaces the C
// allocation functions (support/FreedBlockWatch.cpp) and looks into every block given back for
// a marker secret.

#include "TarvelKit/Encoding/JSONCoding.hpp"
#include "TarvelKit/Encoding/Unicode.hpp"
#include "TarvelKit/Signing/PasswordBox.hpp"
#include "TarvelKit/Signing/SignerRecords.hpp"
#include "TarvelKit/support/FreedBlockWatch.hpp"

#include <gtest/gtest.h>
#include <unicode/unistr.h>

#include <functional>
#include <string>

namespace tarvel {
namespace {

using testing::FreedBlockWatch;

// Lower-case ASCII, so case mapping and normalisation leave it as it is.
constexpr std::string_view marker = "qz7ivsnmxmcsyfy0nz";

// Puts the marker between before and after, so the watch has to find it inside a longer text.
std::string withMarker(std::string_view before, std::string_view after = "")
{
    return std::string(before) + std::string(marker) + std::string(after);
}

// Keeps the compiler from dropping an allocation it can see is unused.
void keep(const void* p) { asm volatile("" : : "g"(p) : "memory"); }

// The watch is made before work runs and counted after it returns, so blocks freed by work,
// including by the destructors of its own locals, are searched; anything freed after the count,
// such as variables outside the lambda, is not.
std::size_t freedCopiesDuring(const std::function<void()>& work)
{
    FreedBlockWatch watch(marker);
    work();
    return watch.count();
}

TEST(FreedSecrets, TheWatchSeesPlainCopies)
{
    // Longer than the characters a UnicodeString keeps inline.
    const std::string secret = withMarker("pw ", std::string(40, '.'));
    // Calibration: a copy in std::string and one in icu::UnicodeString each leave exactly one
    // freed block holding the marker, which shows the watch sees both kinds, while a SecureString
    // copy must leave none.
    EXPECT_EQ(freedCopiesDuring([&] {
                  std::string copy = secret;
                  keep(copy.data());
              }),
              1u);
    EXPECT_EQ(freedCopiesDuring([&] {
                  icu::UnicodeString copy = icu::UnicodeString::fromUTF8(secret);
                  keep(copy.getBuffer());
              }),
              1u);
    EXPECT_EQ(freedCopiesDuring([&] {
                  SecureString copy(secret);
                  keep(copy.view().data());
              }),
              0u);
}

// The middle word carries the secret, so it sits among other entries of the list.
std::vector<SecureString> words(std::string_view middle)
{
    std::vector<SecureString> out;
    out.emplace_back("abandon");
    out.emplace_back(middle);
    out.emplace_back("able");
    return out;
}

SignerRequest unlockRequest()
{
    SignerRequest request(1, "unlock", std::nullopt, "unlock Tarvel");
    // Quotes, a backslash, a tab and non-ASCII letters around the marker send the password through
    // the escaping paths of the wire encoding, while the marker itself stays plain ASCII.
    request.password = SecureString(withMarker("correct horse ", " \"quoted\" \\ \t ünïcode"));
    return request;
}

SignerRequest passkeyRequest()
{
    SignerRequest request(1, "passkey");
    request.prf = SecureString(withMarker("AAECAwQFBgcICQoLDA0O", "Dw=="));
    request.credential = "cred-1";
    return request;
}

SignerRequest importRequest()
{
    SignerRequest request(1, "createFromPhrase", words(marker));
    request.password = SecureString("hunter2");
    return request;
}

SignerReply revealReply()
{
    return SignerReply(1, true, std::nullopt, SignerStatus(false, "password", "0xab"), words(marker));
}

// Encodes the record and decodes it back; neither stage may free a block holding the marker, and
// the decoded record must equal the original.
template <class Record>
void expectNoFreedCopyThroughWire(const Record& record, const char* name)
{
    // text lives outside the watched lambdas, so its own buffer, freed when the function ends, is
    // not counted.
    SecureString text;
    EXPECT_EQ(freedCopiesDuring([&] { text = record.wireText(); }), 0u) << name << ": encoding";
    // Makes sure the encoded text really holds the marker, so a count of zero says something.
    ASSERT_NE(text.view().find(marker), std::string_view::npos) << name;
    bool same = false;
    EXPECT_EQ(freedCopiesDuring([&] { same = Record::fromWireText(text.view()) == record; }), 0u)
        << name << ": decoding";
    EXPECT_TRUE(same) << name;
}

TEST(FreedSecrets, SignerRecordsKeepNoCopyOfTheirSecrets)
{
    expectNoFreedCopyThroughWire(unlockRequest(), "password");
    expectNoFreedCopyThroughWire(passkeyRequest(), "passkey output");
    expectNoFreedCopyThroughWire(importRequest(), "recovery words");
    expectNoFreedCopyThroughWire(revealReply(), "words in a reply");
}

// Broken wire texts with the secret in them: refused without a copy left behind, and the
// sentence never quotes the secret.
TEST(FreedSecrets, RefusedWireTextsKeepNoCopyAndNameNoSecret)
{
    // Each text breaks the JSON after the marker in a different way: a bad escape, a raw control
    // or broken byte, an unterminated string, a trailing comma, a mistyped or missing version, a
    // bad list entry, trailing text, and a nested record with a mistyped field.
    const std::string broken[] = {
        withMarker(R"({"v":1,"kind":"unlock","password":")", R"(\x"})"),
        withMarker(R"({"v":1,"kind":"unlock","password":")", "\x01\"}"),
        withMarker(R"({"v":1,"kind":"unlock","password":")", "\xC3\"}"),
        withMarker(R"({"v":1,"kind":"unlock","password":")", R"(\ud800"})"),
        withMarker(R"({"v":1,"kind":"unlock","password":")"),
        withMarker(R"({"v":1,"kind":"passkey","prf":")", R"(",})"),
        withMarker(R"({"v":1,"kind":"passkey","prf":")", R"(","v":"1"})"),
        withMarker(R"({"v":1,"kind":"createFromPhrase","words":[")", R"(",7]})"),
        withMarker(R"({"v":1,"kind":"createFromPhrase","words":[")", R"(")"),
        withMarker(R"({"kind":"createFromPhrase","words":[")", R"("]})"),
        withMarker(R"({"v":1,"kind":"createFromPhrase","words":[")", R"("]} trailing)"),
        withMarker(R"({"v":1,"kind":"createFromPhrase","words":[")", R"("],"chainTx":{"kind":1}})"),
    };
    for (const auto& text : broken) {
        // The text is copied into a SecureString before the watch starts, so only what the decoder
        // allocates and frees is searched.
        const SecureString wire(text);
        EXPECT_EQ(freedCopiesDuring([&] {
                      try {
                          SignerRequest::fromWireText(wire.view());
                          ADD_FAILURE() << "accepted: " << text;
                      } catch (const DecodingError& error) {
                          // The refusal sentence must not contain the marker.
                          EXPECT_EQ(std::string_view(error.what()).find(marker), std::string_view::npos)
                              << error.what();
                      }
                  }),
                  0u)
            << text;
    }
}

TEST(FreedSecrets, SecretTextHelpersKeepNoCopyWhenTheTextGrows)
{
    std::string manyAccents = withMarker("");
    for (int i = 0; i < 300; ++i)
        manyAccents += "\xC3\xA9";
    std::string dottedCapitals = withMarker("");
    for (int i = 0; i < 300; ++i)
        dottedCapitals += "\xC4\xB0";
    std::string ligatures = withMarker("\xEF\xB7\xBA"); // U+FDFA: one unit in, eighteen out
    const struct {
        const char* name;
        std::string text;
        SecureString (*transform)(std::string_view);
    } cases[] = {
        {"NFKD of 300 precomposed letters", manyAccents, Unicode::nfkdSecret},
        {"NFKC of 300 precomposed letters", manyAccents, Unicode::nfkcSecret},
        {"NFKD of a long ligature", ligatures, Unicode::nfkdSecret},
        {"NFKC of a long ligature", ligatures, Unicode::nfkcSecret},
        {"lower case of a dotted capital I", withMarker("\xC4\xB0", " \xC4\xB0"), Unicode::lowercasedSecret},
        {"lower case of plain text", withMarker("ABANDON "), Unicode::lowercasedSecret},
        {"lower case of a long text", withMarker(std::string(300, 'A'), "\xC4\xB0"), Unicode::lowercasedSecret},
        {"lower case of many dotted capital I", dottedCapitals, Unicode::lowercasedSecret},
    };
    for (const auto& c : cases) {
        const SecureString input(c.text);
        bool markerKept = false;
        EXPECT_EQ(freedCopiesDuring([&] {
                      SecureString output = c.transform(input.view());
                      // markerKept shows the transform really carried the marker into its output,
                      // so a zero count is not empty proof.
                      markerKept = output.view().find(marker) != std::string_view::npos;
                  }),
                  0u)
            << c.name;
        EXPECT_TRUE(markerKept) << c.name;
    }
}

// The readings of a password that give back no text: its length as the rules count it, its
// comparison with the repeat field, and the sealing that checks its length first.
TEST(FreedSecrets, PasswordReadingsKeepNoCopy)
{
    // The character count is 36: 14 for "correct horse ", 18 for the marker, and 4 for a space and
    // "été", each é counting as one character.
    const SecureString password(withMarker("correct horse ", " \xC3\xA9t\xC3\xA9"));
    const SecureString decomposed(withMarker("correct horse ", " e\xCC\x81te\xCC\x81"));
    // The 32 bytes to seal; a non-empty box in the last reading shows the seal got past its length
    // check.
    const ByteString secret(32, 7);
    const struct {
        const char* name;
        std::function<void()> read;
    } cases[] = {
        {"counting its characters", [&] { EXPECT_EQ(Unicode::characterCount(password.view()), 36u); }},
        {"comparing it with another composition",
         [&] { EXPECT_TRUE(Unicode::canonicallyEqual(password.view(), decomposed.view())); }},
        {"sealing with it", [&] { EXPECT_FALSE(PasswordBox::seal(secret, password.view(), 1000).box.empty()); }},
    };
    // Each reading runs under its own watch; none returns text, but any plain copy it makes and
    // frees on the way is counted.
    for (const auto& c : cases)
        EXPECT_EQ(freedCopiesDuring(c.read), 0u) << c.name;
}

} // namespace
} // namespace tarvel
