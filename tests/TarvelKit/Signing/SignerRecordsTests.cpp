/*
 * Tests the JSON records exchanged with the Signer: SignerRequest, SignerReply, SignerStatus and
 * SignIntent. Each has toJSON and fromJSON; requests and replies also have wireText, which returns
 * the JSON text as a SecureString, and fromWireText, which parses such text. The tests check round
 * trips, the exact members written, that null, missing and unknown members read as absent, and
 * that one bad member refuses the whole record, the same way from a json value as from wire text.
 * They also check that the wire reader accepts any valid JSON spelling, refuses malformed text,
 * and never writes or quotes a secret that isn't UTF-8.
 */
#include "TarvelKit/Signing/SignerRecords.hpp"

#include "TarvelKit/Encoding/JSONCoding.hpp"
#include "TarvelKit/support/RecordFixtures.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tarvel {
namespace {

using nlohmann::json;

// Builds a list of SecureString from literals. An empty list still gives a present, empty word
// list.
std::vector<SecureString> secrets(std::initializer_list<const char*> texts)
{
    std::vector<SecureString> out;
    for (const char* text : texts)
        out.emplace_back(text);
    return out;
}

// Through the text form, as the records travel.
template <class Record>
Record throughText(const Record& record)
{
    // Dumps and reparses, so the records are compared after the same text form they travel in.
    return Record::fromJSON(json::parse(record.toJSON().dump()));
}

SignerRequest everyRequestField()
{
    // Argument order is v, kind, words, reason, message, intent, minutes, chainTx, password, prf,
    // credential. Every optional member is set.
    return SignerRequest(1, "signChain", secrets({"abandon", "ability", "able"}), "unlock Tarvel",
                         "Tarvel transfer\nto: 0xabc", SignIntent("tarvel-transfer", "0xabc", "12.5", "rent"), 15,
                         fixtures::chainSignWithEveryPayload(), SecureString("correct horse"),
                         SecureString("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="), "cred-1");
}

SignerStatus everyStatusField()
{
    return SignerStatus(false, "passkey", "0x9858effd232b4033e47d90003d41ec34ecaeda94",
                        "TUEZSdKsoDHQMeZwihtdoBiN46zxhGWYdH", "HAgk14JpMQLgt6rVgv7cBQFJWFto5Dqxi472uT3DKpqk",
                        "bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu", 30, "cred-1");
}

SignerReply everyReplyField()
{
    // Arguments are v, ok, error, status, words and signature. signedTx and signatures have no
    // constructor position, so they are set afterwards.
    SignerReply reply(1, false, "Wrong password.", everyStatusField(), secrets({"zoo", "zone"}), "0x1b2c");
    reply.signedTx = "02f86c01";
    reply.signatures = std::vector<std::string>{"sigA", "sigB"};
    return reply;
}

TEST(SignerRecords, EveryRecordSurvivesItsTextForm)
{
    const SignerRequest requests[] = {
        SignerRequest(1, "status"),
        SignerRequest(1, "sign", std::nullopt, std::nullopt, "read pass", SignIntent("tarvel-read")),
        SignerRequest(1, "signChain", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                      fixtures::plainChainSign()),
        // Zero, negative and empty values are present values, not absent ones.
        SignerRequest(0, "", secrets({}), "", "", SignIntent(""), -1, std::nullopt, SecureString(""),
                      SecureString(""), ""),
        everyRequestField(),
    };
    for (const auto& request : requests)
        EXPECT_EQ(throughText(request), request) << request.toJSON().dump();

    const SignerReply replies[] = {SignerReply(1, true), SignerReply(1, true, std::nullopt, SignerStatus(true)),
                                   everyReplyField()};
    for (const auto& reply : replies)
        EXPECT_EQ(throughText(reply), reply) << reply.toJSON().dump();

    EXPECT_EQ(throughText(everyStatusField()), everyStatusField());
    const SignIntent transfer("tarvel-transfer", "0xabc", "1", "μ note ✓");
    EXPECT_EQ(throughText(transfer), transfer);
}

TEST(SignerRecords, WritesExactlyThePresentFields)
{
    SignerReply signedReply(1, true);
    signedReply.signedTx = "02f8";
    SignerRequest unlock(1, "unlock", std::nullopt, "unlock Tarvel");
    unlock.password = SecureString("pw");
    SignerRequest passkey(1, "passkey");
    passkey.prf = SecureString("AAE=");
    passkey.credential = "cred";
    SignerRequest import(1, "createFromPhrase", secrets({"a", "b"}));
    import.password = SecureString("pw");

    // Expected texts have sorted keys and no key for an absent optional. minutes 0 is written
    // because zero is a present value.
    const std::pair<json, const char*> cases[] = {
        {SignerRequest(1, "status").toJSON(), R"({"kind":"status","v":1})"},
        {unlock.toJSON(), R"({"kind":"unlock","password":"pw","reason":"unlock Tarvel","v":1})"},
        {passkey.toJSON(), R"({"credential":"cred","kind":"passkey","prf":"AAE=","v":1})"},
        {import.toJSON(), R"({"kind":"createFromPhrase","password":"pw","v":1,"words":["a","b"]})"},
        {SignerRequest(1, "autoLock", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0).toJSON(),
         R"({"kind":"autoLock","minutes":0,"v":1})"},
        {SignIntent("tarvel-read").toJSON(), R"({"kind":"tarvel-read"})"},
        {SignIntent("tarvel-transfer", "0xab", "1.5").toJSON(), R"({"amount":"1.5","kind":"tarvel-transfer","to":"0xab"})"},
        {SignerStatus(true).toJSON(), R"({"locked":true})"},
        {SignerStatus(false, "password", "0xab", std::nullopt, std::nullopt, std::nullopt, 5).toJSON(),
         R"({"autoLockMinutes":5,"evm":"0xab","kind":"password","locked":false})"},
        {SignerReply(1, true).toJSON(), R"({"ok":true,"v":1})"},
        {SignerReply(1, false, "Wrong password.", SignerStatus(true)).toJSON(),
         R"({"error":"Wrong password.","ok":false,"status":{"locked":true},"v":1})"},
        {signedReply.toJSON(), R"({"ok":true,"signed":"02f8","v":1})"},
    };
    for (const auto& [encoded, expected] : cases)
        EXPECT_EQ(encoded.dump(), expected);
}

TEST(SignerRecords, MissingNullAndUnknownKeysDecodeAsAbsent)
{
    // Explicit nulls for every optional member, plus an unknown nested member, still decode equal
    // to the bare reply.
    EXPECT_EQ(SignerReply::fromJSON(json::parse(R"({"v":1,"ok":true})")), SignerReply(1, true));
    EXPECT_EQ(SignerReply::fromJSON(json::parse(
                  R"({"v":1,"ok":true,"error":null,"status":null,"words":null,"signature":null,"signed":null,
                      "signatures":null,"extra":[1,{"x":null}]})")),
              SignerReply(1, true));
    // Keys are case-sensitive: "V" and "Kind" are unknown members that get skipped, not second
    // copies of v and kind.
    EXPECT_EQ(SignerRequest::fromJSON(json::parse(
                  R"({"v":1,"kind":"status","words":null,"intent":null,"chainTx":null,"minutes":null,"prf":null,
                      "password":null,"credential":null,"reason":null,"message":null,"V":2,"Kind":"x"})")),
              SignerRequest(1, "status"));
    EXPECT_EQ(SignerStatus::fromJSON(json::parse(R"({"locked":false,"evm":null,"autoLockMinutes":null,"more":1})")),
              SignerStatus(false));
    EXPECT_EQ(SignIntent::fromJSON(json::parse(R"({"kind":"tarvel-read","to":null,"memo":null})")),
              SignIntent("tarvel-read"));
    // The version is read, not judged: a future version still decodes.
    EXPECT_EQ(SignerReply::fromJSON(json::parse(R"({"v":2,"ok":false})")).v, 2);
}

// A valid record with one thing broken must fail as a whole. Each case names the member it
// breaks by JSON pointer and the value put there (none: the member is removed).
struct Breakage {
    const char* pointer;
    std::optional<const char*> replacement;
};

json broken(json base, const Breakage& breakage)
{
    // base is taken by value, so each breakage starts from a clean copy. The replacement is parsed
    // as JSON text: R"("1")" puts the string "1" there, while "1" puts the number.
    json::json_pointer pointer(breakage.pointer);
    if (breakage.replacement)
        base[pointer] = json::parse(*breakage.replacement);
    else
        base[pointer.parent_pointer()].erase(pointer.back());
    return base;
}

void expectEveryBreakageRefused(const json& valid, const std::function<void(const json&)>& decode,
                                std::initializer_list<Breakage> breakages)
{
    // First proves the unbroken record decodes, so each later throw comes from its one breakage
    // alone.
    ASSERT_NO_THROW(decode(valid)) << valid.dump();
    for (const auto& breakage : breakages) {
        json bad = broken(valid, breakage);
        EXPECT_THROW(decode(bad), DecodingError) << bad.dump();
    }
}

// Each record refused from its JSON value is refused from its wire text too.
template <class Record>
std::function<void(const json&)> decodeBothWays()
{
    // Decodes the value with fromJSON and its dump with fromWireText. Both must agree on whether
    // to refuse, and the lambda throws only when they both refuse.
    return [](const json& j) {
        bool fromValue = false;
        try {
            Record::fromJSON(j);
        } catch (const DecodingError&) {
            fromValue = true;
        }
        bool fromWire = false;
        try {
            Record::fromWireText(j.dump());
        } catch (const DecodingError&) {
            fromWire = true;
        }
        EXPECT_EQ(fromValue, fromWire) << j.dump();
        if (fromValue)
            throw DecodingError("refused");
    };
}

TEST(SignerRecords, RequestWithOneBadMemberIsRefused)
{
    // Integers must be whole JSON numbers of the right width. v must fit int64 (2^63 and -2^63-1
    // are refused), vout must fit 32 bits unsigned (2^32 is refused), and validBefore must fit
    // uint64 (2^64 and -1 are refused). "1e2", "39000.0" and "15.5" are refused even where the
    // value is whole. Kind and purpose names match only in their exact case, and maxFeePerGas as a
    // number is refused.
    expectEveryBreakageRefused(everyRequestField().toJSON(), decodeBothWays<SignerRequest>(), {
        {"/v", std::nullopt},
        {"/v", "null"},
        {"/v", R"("1")"},
        {"/v", "1.5"},
        {"/v", "[1]"},
        {"/v", "true"},
        {"/v", "9223372036854775808"},
        {"/v", "-9223372036854775809"},
        {"/kind", std::nullopt},
        {"/kind", "7"},
        {"/kind", R"(["signChain"])"},
        {"/words", R"("abandon ability able")"},
        {"/words/1", "1"},
        {"/words/1", "null"},
        {"/words/1", R"(["ability"])"},
        {"/reason", "false"},
        {"/message", R"({"text":"x"})"},
        {"/minutes", "15.5"},
        {"/minutes", R"("15")"},
        {"/minutes", "1e2"},
        {"/password", "123"},
        {"/prf", R"([0,1,2])"},
        {"/credential", "{}"},
        {"/intent", R"("tarvel-read")"},
        {"/intent/kind", std::nullopt},
        {"/intent/kind", "null"},
        {"/intent/to", "42"},
        {"/intent/memo", R"(["rent"])"},
        {"/chainTx", "[]"},
        {"/chainTx/chain", std::nullopt},
        {"/chainTx/kind", R"("EVMTx")"},
        {"/chainTx/kind", R"("evmtx")"},
        {"/chainTx/kind", R"("")"},
        {"/chainTx/kind", "0"},
        {"/chainTx/purpose", std::nullopt},
        {"/chainTx/purpose", R"("Send")"},
        {"/chainTx/decimals", "6.5"},
        {"/chainTx/decimals", R"("6")"},
        {"/chainTx/decimals", R"({"value":6})"},
        {"/chainTx/token", "1"},
        {"/chainTx/auth/nonceB", std::nullopt},
        {"/chainTx/auth/validBefore", "-1"},
        {"/chainTx/auth/validBefore", "18446744073709551616"},
        {"/chainTx/auth/validBefore", "1700000000.5"},
        {"/chainTx/auth/validBefore", R"("1700000000")"},
        {"/chainTx/auth", "true"},
        {"/chainTx/evm/gas", std::nullopt},
        {"/chainTx/evm/chainId", R"("8453")"},
        {"/chainTx/evm/maxFeePerGas", "2000000000"},
        {"/chainTx/spl/sponsor", std::nullopt},
        {"/chainTx/spl/createTo", "1"},
        {"/chainTx/spl/cuLimit", "-1"},
        {"/chainTx/spl/exp", R"("1767225600")"},
        {"/chainTx/spl/memo", "false"},
        {"/chainTx/btcInputs", R"({"txid":"dd"})"},
        {"/chainTx/btcInputs/1", "[]"},
        {"/chainTx/btcInputs/1/vout", "4294967296"},
        {"/chainTx/btcOutputs/0/address", std::nullopt},
        {"/chainTx/btcOutputs/1/value", "39000.0"},
    });
    // Top-level values that aren't objects are refused both from json and from wire text.
    for (const char* notAnObject : {"[]", "null", R"("status")", "1"}) {
        EXPECT_THROW(SignerRequest::fromJSON(json::parse(notAnObject)), DecodingError) << notAnObject;
        EXPECT_THROW(SignerRequest::fromWireText(notAnObject), DecodingError) << notAnObject;
    }
}

TEST(SignerRecords, ReplyWithOneBadMemberIsRefused)
{
    // ok must be a real boolean, so 1, "true" and null are refused. autoLockMinutes must fit
    // int64.
    expectEveryBreakageRefused(everyReplyField().toJSON(), decodeBothWays<SignerReply>(), {
        {"/v", std::nullopt},
        {"/ok", std::nullopt},
        {"/ok", R"("true")"},
        {"/ok", "1"},
        {"/ok", "null"},
        {"/error", "false"},
        {"/status", R"("locked")"},
        {"/status/locked", std::nullopt},
        {"/status/locked", "null"},
        {"/status/locked", "0"},
        {"/status/autoLockMinutes", "2.5"},
        {"/status/autoLockMinutes", "9223372036854775808"},
        {"/status/evm", "[]"},
        {"/words", "{}"},
        {"/words/0", "3"},
        {"/signature", "12"},
        {"/signed", R"(["02f86c01"])"},
        {"/signatures", R"("sigA")"},
        {"/signatures/1", R"(["sigB"])"},
    });
}

// Secrets with every character that needs escaping, and some that do not.
SignerRequest requestWithAwkwardSecrets()
{
    SignerRequest request = everyRequestField();
    // The NUL is added through std::string(1, '\0') because a string literal would end at it.
    // Control characters, DEL, non-ASCII characters and U+2028 complete the set.
    request.password = SecureString("quote \" backslash \\ slash / tab \t nl \n cr \r bs \b ff \f nul " +
                                    std::string(1, '\0') + " \x1f del \x7f é 𝄞 \u2028");
    // Words include an empty one and a control character.
    request.words = secrets({"", "über", "\x01"});
    return request;
}

TEST(SignerRecords, WireTextIsTheJSONTextAndReadsBack)
{
    const SignerRequest requests[] = {
        SignerRequest(1, "status"),
        SignerRequest(0, "", secrets({}), "", "", SignIntent(""), -1, std::nullopt, SecureString(""),
                      SecureString(""), ""),
        everyRequestField(),
        requestWithAwkwardSecrets(),
    };
    for (const auto& request : requests) {
        const SecureString wire = request.wireText();
        // The wire text must be byte for byte the dump of toJSON, so both writers agree, escapes
        // included.
        EXPECT_EQ(wire.view(), request.toJSON().dump());
        EXPECT_EQ(SignerRequest::fromWireText(wire.view()), request) << wire.view();
    }
    SignerReply withoutWords = everyReplyField();
    // A reply without words must round trip as well.
    withoutWords.words.reset();
    for (const auto& reply : {SignerReply(1, true), everyReplyField(), withoutWords}) {
        const SecureString wire = reply.wireText();
        EXPECT_EQ(wire.view(), reply.toJSON().dump());
        EXPECT_EQ(SignerReply::fromWireText(wire.view()), reply) << wire.view();
    }
}

TEST(SignerRecords, WireTextReadsWhatAnyJSONWriterSends)
{
    SignerRequest unlock(1, "unlock");
    unlock.password = SecureString("pé𝄞\"/");
    const char* sameUnlock[] = {
        // Escaped and surrogate-pair forms, upper-case hex, escaped key, spaces everywhere.
        R"({"v":1,"kind":"unlock","password":"p\u00e9\ud834\udd1e\"\/"})",
        R"({"v":1,"kind":"unlock","pass\u0077ord":"p\u00E9\uD834\uDD1E\u0022/"})",
        " \t\r\n{ \"password\" :\n\"pé𝄞\\\"/\" , \"v\" : 1 , \"kind\" : \"unlock\" } \n",
        // The last of repeated keys wins; null is absent; unknown members are skipped.
        R"({"v":1,"kind":"unlock","password":"old","password":"pé𝄞\"/","prf":"x","prf":null})",
        R"({"v":1,"kind":"unlock","password":"pé𝄞\"/","x":{"password":["a",{"b":"]}"}],"y":[[],{}]},"z":-1.5e3})",
    };
    for (const char* text : sameUnlock)
        EXPECT_EQ(SignerRequest::fromWireText(text), unlock) << text;

    // The repeated "words" key keeps its last value, an empty list, so the earlier list with its
    // escaped NUL is discarded.
    EXPECT_EQ(SignerRequest::fromWireText(R"({"v":1,"kind":"x","words":[ "a" , "b\u0000" ],"words":[]})").words,
              std::optional(secrets({})));
    // Spaces inside the array are accepted.
    EXPECT_EQ(SignerReply::fromWireText(R"({"v":1,"ok":true,"words":[ "zoo" ,"zone"]})").words,
              std::optional(secrets({"zoo", "zone"})));
}

TEST(SignerRecords, WireTextThatIsNotOneJSONObjectIsRefused)
{
    // Refused: empty or blank text, unclosed or trailing content, trailing commas, mismatched
    // brackets, broken literals, missing separators, bad escapes, lone or unpaired surrogates, a
    // raw tab inside a string, invalid UTF-8 byte sequences, and known members of the wrong type.
    const char* refused[] = {
        "",
        " ",
        "{",
        R"({"v":1,"kind":"unlock")",
        R"({"v":1,"kind":"unlock",})",
        R"({"v":1,"kind":"unlock"}{})",
        R"({"v":1,"kind":"unlock"} x)",
        R"({"v":1,"kind":"unlock","password":"pw"]})",
        R"({"v":1,"kind":"unlock","x":[1,}})",
        R"({"v":1,"kind":"unlock","x":}",)",
        R"({"v":1,"kind":"unlock","x":tru"e"})",
        R"({"v":1,"kind":"unlock","x":1 2})",
        R"({"v":1 "kind":"unlock"})",
        R"({"v":1,"kind":"unlock","password":"a\qb"})",
        R"({"v":1,"kind":"unlock","password":"a\u12"})",
        R"({"v":1,"kind":"unlock","password":"a\u12g4"})",
        R"({"v":1,"kind":"unlock","password":"\udc00"})",
        R"({"v":1,"kind":"unlock","password":"\ud800x"})",
        R"({"v":1,"kind":"unlock","password":"\ud800\u0041"})",
        "{\"v\":1,\"kind\":\"unlock\",\"password\":\"tab\there\"}",
        "{\"v\":1,\"kind\":\"unlock\",\"password\":\"\xC3\x28\"}",
        "{\"v\":1,\"kind\":\"unlock\",\"password\":\"\xED\xA0\x80\"}",
        R"({"v":1,"kind":"unlock","password":nul})",
        R"({"v":1,"kind":"unlock","password":nullx})",
        R"({"v":1,"kind":"unlock","password":["pw"]})",
        R"({"v":1,"kind":"unlock","prf":{"b64":"AAE="}})",
        R"({"v":1,"kind":"unlock","words":"a b"})",
        R"({"v":1,"kind":"unlock","words":["a",]})",
        R"({"v":1,"kind":"unlock","words":["a" "b"]})",
        R"({"v":1,"kind":"unlock","words":["a",null]})",
        R"({"v":1,"kind":"unlock","words":["a")",
    };
    for (const char* text : refused)
        EXPECT_THROW(SignerRequest::fromWireText(text), DecodingError) << text;
}

TEST(SignerRecords, SecretThatIsNotUTF8IsNotWrittenNorQuoted)
{
    SignerRequest unlock(1, "unlock");
    unlock.password = SecureString("secret\xC3");
    SignerRequest import(1, "createFromPhrase", secrets({"able", "secret\xFF"}));
    // Both a password and a word that aren't valid UTF-8 must make wireText throw
    // invalid_argument. The message must not contain "secret", so none of the secret is quoted.
    for (const auto& request : {unlock, import}) {
        try {
            request.wireText();
            ADD_FAILURE() << "written";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string_view(error.what()).find("secret"), std::string_view::npos) << error.what();
        }
    }
}

} // namespace
} // namespace tarvel
