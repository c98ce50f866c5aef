#include "Updater/UpdaterService.hpp"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

namespace tarvel {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text)
{
    return {text.begin(), text.end()};
}

// A request of exactly `size` bytes: a relaunch for pid 4242 padded by a member nobody reads.
std::string relaunchOfSize(std::size_t size)
{
    const std::string head = R"({"v":1,"kind":"relaunch","pid":4242,"pad":")";
    const std::string tail = R"("})";
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

// An installer told by each test what to do; it waits for `release` before it acts.
struct ScriptedInstaller : Installer {
    std::function<std::filesystem::path()> act;
    std::shared_future<void> release;

    std::filesystem::path install(const UpdateRequest&) override
    {
        if (release.valid())
            release.wait();
        return act();
    }
};

// The process that sent each request, as its connection was taken.
constexpr pid_t caller = 7777;

struct UpdaterServiceTest : ::testing::Test {
    ScriptedInstaller installer;
    std::vector<pid_t> relaunched;
    bool relaunchStarts = true;
    int replaced = 0;
    UpdaterService service{installer,
                           [this](pid_t pid) {
                               relaunched.push_back(pid);
                               return relaunchStarts;
                           },
                           [this] { ++replaced; }};

    // The reply to one request, which must come before handle() returns.
    std::string answerTo(std::string_view request)
    {
        std::optional<std::string> reply;
        service.handle(bytesOf(request), caller, [&](std::span<const std::uint8_t> bytes) {
            EXPECT_FALSE(reply) << "answered twice";
            reply = std::string(bytes.begin(), bytes.end());
        });
        EXPECT_TRUE(reply) << request.substr(0, 80);
        return reply.value_or("");
    }

    // The reply to an install, which comes from the install's own thread.
    std::future<std::string> install(std::string_view request)
    {
        auto promise = std::make_shared<std::promise<std::string>>();
        auto future = promise->get_future();
        service.handle(bytesOf(request), caller, [promise](std::span<const std::uint8_t> bytes) {
            promise->set_value(std::string(bytes.begin(), bytes.end()));
        });
        return future;
    }
};

constexpr const char* badRequest = R"({"error":"Bad request.","ok":false,"v":1})";
constexpr const char* unknownRequest = R"({"error":"Unknown request.","ok":false,"v":1})";
constexpr const char* ok = R"({"ok":true,"v":1})";

TEST_F(UpdaterServiceTest, AnswersEachKindOfRequest)
{
    const struct {
        const char* name;
        std::string request;
        const char* reply;
        std::vector<pid_t> relaunched;
    } cases[] = {
        {"relaunch", R"({"v":1,"kind":"relaunch","pid":4242})", ok, {4242}},
        {"relaunch with v 2", R"({"v":2,"kind":"relaunch","pid":2})", ok, {2}},
        {"relaunch of pid 1", R"({"v":1,"kind":"relaunch","pid":1})", badRequest, {}},
        {"relaunch of pid 0", R"({"v":1,"kind":"relaunch","pid":0})", badRequest, {}},
        {"relaunch of a negative pid", R"({"v":1,"kind":"relaunch","pid":-5})", badRequest, {}},
        {"relaunch without pid", R"({"v":1,"kind":"relaunch"})", badRequest, {}},
        {"relaunch with a pid beyond 32 bits", R"({"v":1,"kind":"relaunch","pid":4294967298})", badRequest, {}},
        {"no kind", R"({"v":1,"pid":4242})", badRequest, {}},
        {"not JSON", "relaunch 4242", badRequest, {}},
        {"empty", "", badRequest, {}},
        {"install spelled with a capital", R"({"v":1,"kind":"Install"})", unknownRequest, {}},
        {"another kind", R"({"v":1,"kind":"uninstall","pid":4242})", unknownRequest, {}},
        {"8191 bytes are read", relaunchOfSize(8191), ok, {4242}},
        {"8192 bytes are refused unread", relaunchOfSize(8192), badRequest, {}},
        {"far more", relaunchOfSize(100000), badRequest, {}},
    };
    for (const auto& c : cases) {
        relaunched.clear();
        EXPECT_EQ(answerTo(c.request), c.reply) << c.name;
        EXPECT_EQ(relaunched, c.relaunched) << c.name;
    }
    EXPECT_EQ(replaced, 0);
}

TEST_F(UpdaterServiceTest, ARelaunchWhoseWaiterDidNotStartIsNotOk)
{
    relaunchStarts = false;
    EXPECT_EQ(answerTo(R"({"v":1,"kind":"relaunch","pid":4242})"),
              R"({"error":"The app couldn't be reopened.","ok":false,"v":1})");
    EXPECT_EQ(relaunched, std::vector<pid_t>{4242});
}

// A successful install reopens the process that asked for it, and says so when it can't; the
// Updater hears that its own bundle was replaced before the app hears of the install.
TEST_F(UpdaterServiceTest, AnInstallIsAnsweredWhenItEnds)
{
    const std::string request =
        R"({"v":1,"kind":"install","url":"https://tarvel.app/T.dmg","sha256":"ab","version":"2.0","size":9})";
    const auto installed = [] { return std::filesystem::path("/opt/Tarvel"); };
    const struct {
        const char* name;
        std::function<std::filesystem::path()> act;
        bool relaunchStarts;
        std::string reply;
        std::vector<pid_t> relaunched;
    } cases[] = {
        {"installed", installed, true, R"({"ok":true,"path":"/opt/Tarvel","v":1})", {caller}},
        {"installed, not reopened", installed, false,
         R"({"error":"The app couldn't be reopened.","ok":true,"path":"/opt/Tarvel","v":1})", {caller}},
        {"refused with a sentence",
         []() -> std::filesystem::path { throw Installer::Problem("That update didn't come from tarvel."); }, true,
         R"({"error":"That update didn't come from tarvel.","ok":false,"v":1})", {}},
        {"failed without one", []() -> std::filesystem::path { throw std::runtime_error("ENOSPC /tmp/x"); }, true,
         R"({"error":"Update failed.","ok":false,"v":1})", {}},
        {"failed with a non-standard exception", []() -> std::filesystem::path { throw 42; }, true,
         R"({"error":"Update failed.","ok":false,"v":1})", {}},
    };
    for (const auto& c : cases) {
        std::promise<void> release;
        installer.release = release.get_future().share();
        installer.act = c.act;
        relaunchStarts = c.relaunchStarts;
        relaunched.clear();
        replaced = 0;
        auto reply = install(request);
        // handle() has returned, and the install is still waiting.
        EXPECT_EQ(reply.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout) << c.name;
        release.set_value();
        EXPECT_EQ(reply.get(), c.reply) << c.name;
        EXPECT_EQ(relaunched, c.relaunched) << c.name;
        EXPECT_EQ(replaced, c.relaunched.empty() ? 0 : 1) << c.name;
    }
}

} // namespace
} // namespace tarvel
