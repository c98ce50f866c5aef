/*
 * Tests reading a bundle's version from its Info.json. Each case makes a fresh temporary folder,
 * writes the file only if the case has one, and expects the CFBundleShortVersionString text, or
 * "0" when the file, the key or a string value is missing. Two more tests check the running
 * program's folder and the built bundle's version and update feed key.
 */
#include "TARVEL/Chain/Net/BundleInfo.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace tarvel {
namespace {

class BundleFolder {
public:
    BundleFolder()
    {
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern is a mutable string and
        // its data is passed.
        std::string pattern = (std::filesystem::temp_directory_path() / "tarvel-bundle-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder");
        path = pattern;
    }
    ~BundleFolder()
    {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing when the removal fails.
        std::filesystem::remove_all(path, ignored);
    }
    void writeInfo(const std::string& text) const { std::ofstream(path / "Info.json", std::ios::binary) << text; }

    std::filesystem::path path;
};

TEST(BundleInfo, ReadsTheShortVersionStringOrZero)
{
    struct Case {
        const char* name;
        std::optional<std::string> info; // none: no information file at all
        std::string expected;
    };
    // An empty string still counts as a version; only a missing file, a missing key or a value
    // that is not a string falls back to "0".
    const Case cases[] = {
        {"version text", R"({"CFBundleShortVersionString":"1.4.2","feed":"https://x"})", "1.4.2"},
        {"empty text is still text", R"({"CFBundleShortVersionString":""})", ""},
        {"no information file", std::nullopt, "0"},
        {"no version key", R"({"CFBundleVersion":"9"})", "0"},
        {"version is a number", R"({"CFBundleShortVersionString":1.4})", "0"},
        {"version is null", R"({"CFBundleShortVersionString":null})", "0"},
        {"not JSON", "CFBundleShortVersionString=1.4", "0"},
        {"not an object", R"(["CFBundleShortVersionString","1.4"])", "0"},
        {"empty file", "", "0"},
    };
    for (const auto& c : cases) {
        BundleFolder bundle;
        if (c.info)
            bundle.writeInfo(*c.info);
        EXPECT_EQ(bundleVersion(bundle.path), c.expected) << c.name;
    }
    // A folder that does not exist and an empty path also give "0".
    EXPECT_EQ(bundleVersion("/nonexistent/tarvel/bundle"), "0");
    EXPECT_EQ(bundleVersion(""), "0");
}

TEST(BundleInfo, TheMainBundleIsTheRunningProgramsFolder)
{
    auto folder = mainBundle();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // The test binary, named ChainTests, must sit in the folder that mainBundle returns.
    EXPECT_TRUE(std::filesystem::exists(folder / "ChainTests"));
}

// The build's own Info.json carries the version and, only when the build names one, the update
// feed: without one the app has no feed to check.
TEST(BundleInfo, TheBuiltBundleNamesTheConfiguredFeedOrNone)
{
    const std::filesystem::path built = TARVEL_BUILT_BUNDLE;
    EXPECT_EQ(bundleVersion(built), TARVEL_PROJECT_VERSION);
    const std::string configured = TARVEL_CONFIGURED_UPDATE_URL;
    // An empty configured feed means the key must be absent, not present as empty text.
    EXPECT_EQ(bundleInfoString(built, "TARVELUpdateURL"),
              configured.empty() ? std::nullopt : std::optional<std::string>(configured));
}

} // namespace
} // namespace tarvel
