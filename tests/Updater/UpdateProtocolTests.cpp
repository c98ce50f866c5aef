#include "Updater/UpdateProtocol.hpp"

#include "TarvelKit/Encoding/JSONCoding.hpp"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

TEST(UpdateVersions, NumericPiecesDecide)
{
    const struct {
        const char* candidate;
        const char* current;
        bool newer;
    } cases[] = {
        {"1.10.0", "1.9.9", true}, // numbers, not text
        {"1.9.9", "1.10.0", false},
        {"1.2", "1.2.0", false},
        {"1.2.0", "1.2", false},
        {"1.2.1", "1.2", true},
        {"1.2", "1.2", false},
        {"1.a.0", "1.0.0", false}, // a piece that is no number counts as 0
        {"1.1a", "1.0", false},
        {"1.+", "1.0", false},
        {"1.+-3", "1.0", false}, // one sign at most
        {"1..3", "1.3", false},    // the empty piece is dropped
        {".1.3.", "1.3", false},
        {"0.0.1", "", true},
        {"", "0", false},
        {"+2", "1", true},
        {"-1", "0", false},
        {"1.-1", "1", false},
        {"9223372036854775807", "9223372036854775806", true},
        {"9223372036854775808", "1", false}, // beyond 64 bits: 0
        {"-9223372036854775808", "0", false},
        {"2", "1.99999", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isNewerVersion(c.candidate, c.current), c.newer) << c.candidate << " vs " << c.current;
}

TEST(UpdateURLs, OnlyTheProductsOwnHTTPSHostIsTrusted)
{
    const struct {
        const char* url;
        bool trusted;
    } cases[] = {
        {"https://tarvel.app/releases/Tarvel-1.2.dmg", true},
        {"https://www.tarvel.app/releases/Tarvel-1.2.dmg", true},
        {"https://tarvel.app:8443/x", true},
        {"https://user:secret@tarvel.app/x?y=1#z", true},
        {"https://tarvel.app", true},
        {"http://tarvel.app/x", false},
        {"HTTPS://tarvel.app/x", false}, // exact, nothing lower-cased
        {"https://Tarvel.app/x", false},
        {"https://cdn.tarvel.app/x", false},
        {"https://www.www.tarvel.app/x", false},
        {"https://eviltarvel.app/x", false},
        {"https://tarvel.app.evil.example/x", false},
        {"https://evil.example/tarvel.app", false},
        {"https://evil.example/?u=https://tarvel.app", false},
        {"https://tarvel.app@evil.example/x", false},
        {"https://tarvel.app:notaport/x", false},
        {"https://tarvel.app /x", false},
        {"https:tarvel.app/x", false},
        {"tarvel.app/x", false},
        {"//tarvel.app/x", false},
        {"https:///x", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isTrustedUpdateURL(c.url), c.trusted) << c.url;
}

TEST(UpdateRecords, AbsentFieldsAreLeftOut)
{
    UpdateRequest relaunch{.v = 1, .kind = "relaunch", .url = {}, .sha256 = {}, .version = {}, .size = {}, .pid = 4242};
    EXPECT_EQ(relaunch.wireText(), R"({"kind":"relaunch","pid":4242,"v":1})");
    UpdateRequest install{.v = 1, .kind = "install", .url = "https://tarvel.app/T.dmg", .sha256 = std::string(64, 'a'),
                          .version = "1.2.0", .size = 1234, .pid = {}};
    EXPECT_EQ(UpdateRequest::fromWireText(install.wireText()), install);
    EXPECT_EQ(UpdateRequest::fromWireText(relaunch.wireText()), relaunch);

    EXPECT_EQ((UpdateReply{.v = 1, .ok = true, .error = {}, .path = {}}).wireText(), R"({"ok":true,"v":1})");
    const UpdateReply failed{.v = 1, .ok = false, .error = "Update failed.", .path = {}};
    EXPECT_EQ(failed.wireText(), R"({"error":"Update failed.","ok":false,"v":1})");
    const UpdateReply installed{.v = 1, .ok = true, .error = {}, .path = "/opt/Tarvel"};
    EXPECT_EQ(UpdateReply::fromWireText(installed.wireText()), installed);
}

TEST(UpdateRecords, DecodingIsStrictAboutTypesAndRequiredKeys)
{
    const struct {
        const char* text;
        bool decodes;
    } requests[] = {
        {R"({"v":2,"kind":"relaunch","pid":7})", true}, // v is not examined
        {R"({"v":1,"kind":"install","url":null,"pid":null,"extra":[1]})", true},
        {R"({"v":1,"kind":"relaunch","pid":2147483647})", true},
        {R"({"v":1,"kind":"relaunch","pid":-2147483648})", true},
        {R"({"v":1,"kind":"relaunch","pid":2147483648})", false},
        {R"({"v":1,"kind":"relaunch","pid":-2147483649})", false},
        {R"({"v":1,"kind":"relaunch","pid":"7"})", false},
        {R"({"v":1,"kind":"relaunch","pid":7.5})", false},
        {R"({"v":1,"kind":"install","size":"12"})", false},
        {R"({"v":1,"kind":"install","url":5})", false},
        {R"({"v":1})", false},
        {R"({"kind":"install"})", false},
        {R"({"v":"1","kind":"install"})", false},
        {R"([{"v":1,"kind":"install"}])", false},
        {R"({"v":1,"kind":"install")", false},
        {"", false},
    };
    for (const auto& c : requests) {
        bool decodes = true;
        try {
            (void)UpdateRequest::fromWireText(c.text);
        } catch (const DecodingError&) {
            decodes = false;
        }
        EXPECT_EQ(decodes, c.decodes) << c.text;
    }
    EXPECT_EQ(UpdateRequest::fromWireText(R"({"v":1,"kind":"relaunch","pid":-2147483648})").pid, INT32_MIN);
    EXPECT_THROW(UpdateReply::fromWireText(R"({"v":1})"), DecodingError);
    EXPECT_THROW(UpdateReply::fromWireText(R"({"v":1,"ok":"true"})"), DecodingError);
    EXPECT_EQ(UpdateReply::fromWireText(R"({"v":1,"ok":false,"error":null,"more":1})"),
              (UpdateReply{.v = 1, .ok = false, .error = {}, .path = {}}));
}

} // namespace
} // namespace tarvel
