/*
 * Checks RelaunchWaiter::start, which starts a program with a given argument list once a given
 * process has ended, and the reply the service gives to a relaunch request. Watched is a cat
 * process reading a pipe, so it ends only when the test closes the write end. The fixture writes a
 * shell script standing in for the app. The script records its argument count and arguments in a
 * marker file, and awaitMarker polls for that file. Each test shows whether and when the marker
 * appears.
 */
#include "Updater/RelaunchWaiter.hpp"
#include "Updater/UpdaterService.hpp"

#include "support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to posix_spawn, so cat inherits this process's environment.
extern char** environ;

namespace tarvel {
namespace {

namespace fs = std::filesystem;

// A process the test ends when it chooses: `cat` reading a pipe until the test closes it.
class Watched {
public:
    Watched()
    {
        // ends[0] is the read end and ends[1] the write end.
        int ends[2];
        if (::pipe(ends) != 0)
            throw std::runtime_error("no pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The read end becomes cat's standard input, and the write end is closed in the child. If
        // the child kept its own copy of the write end, cat would never see end of input and never
        // end.
        posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
        posix_spawn_file_actions_addclose(&actions, ends[1]);
        char* argv[] = {const_cast<char*>("cat"), nullptr};
        const int failed = posix_spawn(&pid_, "/bin/cat", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[0]);
        input_ = ends[1];
        if (failed != 0)
            throw std::runtime_error("no child");
    }
    ~Watched() { end(); }
    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;

    pid_t pid() const { return pid_; }

    // Closing the pipe gives cat end of input, and waitpid reaps it, so once this returns the pid
    // names no running process. Setting input_ to -1 makes a second call, for example from the
    // destructor, do nothing.
    void end()
    {
        if (input_ < 0)
            return;
        ::close(input_);
        input_ = -1;
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
};

struct RelaunchWaiterTest : ::testing::Test {
    testing::TempFolder folder{"tarvel-relaunch"};
    fs::path marker = folder.path() / "started";
    fs::path app = folder.path() / "Tarvel" / "tarvel";

    // A stand-in app that notes its arguments and its session in the marker file, then ends.
    RelaunchWaiterTest()
    {
        fs::create_directories(app.parent_path());
        // The script is written to a ".part" file and then moved into place, so the marker appears
        // whole and awaitMarker never reads half a line. `$#` counts the arguments after argv[0]:
        // for {app, "two words", "$(touch nope)"} it gives "2 two words $(touch nope)".
        std::ofstream(app) << "#!/bin/sh\n"
                           << "echo \"$# $*\" > '" << marker.string() << ".part'\n"
                           << "mv '" << marker.string() << ".part' '" << marker.string() << "'\n";
        // Owner read, write and execute, so the waiter can run the script.
        fs::permissions(app, fs::perms(0700));
    }

    // The marker's text once the app has run; none if it does not run within a generous while.
    std::optional<std::string> awaitMarker() const
    {
        // At most 1000 rounds of 10 ms, about ten seconds.
        for (int i = 0; i < 1000 && !fs::exists(marker); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!fs::exists(marker))
            return std::nullopt;
        std::string text;
        // Reads only the first line, which drops the newline that echo adds.
        std::getline(std::ifstream(marker), text);
        return text;
    }
};

TEST_F(RelaunchWaiterTest, StartsTheAppOnlyAfterTheWatchedProcessEnds)
{
    Watched watched;
    // The first element of the list is argv[0], so the script sees two arguments, one of them
    // holding a space and one a shell substitution.
    ASSERT_TRUE(RelaunchWaiter::start(watched.pid(), app, {app.string(), "two words", "$(touch nope)"}));
    // The waiter is watching by now; give a wrongly eager one the chance to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Had the waiter not waited for the process, the app would have run within these 300 ms and
    // the marker would exist.
    EXPECT_FALSE(fs::exists(marker));

    watched.end();
    // Arguments arrive as they are, none read by a shell.
    EXPECT_EQ(awaitMarker(), "2 two words $(touch nope)");
    // Neither the app's folder nor the working directory holds "nope", so nothing expanded the
    // `$(...)` text.
    EXPECT_FALSE(fs::exists(folder.path() / "nope"));
    EXPECT_FALSE(fs::exists("nope"));
}

TEST_F(RelaunchWaiterTest, AProcessAlreadyGoneStartsTheAppAtOnce)
{
    Watched watched;
    // The pid belongs to a process that has already ended and been reaped before start is called.
    const pid_t pid = watched.pid();
    watched.end();
    ASSERT_TRUE(RelaunchWaiter::start(pid, app, {app.string()}));
    // With no arguments beyond argv[0], `$#` is 0 and `$*` is empty, so echo leaves just "0 ".
    EXPECT_EQ(awaitMarker(), "0 ");
}

TEST_F(RelaunchWaiterTest, AWaiterThatCannotStartTheAppIsReported)
{
    Watched watched;
    const fs::path notExecutable = folder.path() / "plain";
    // If this were run it would create the marker, so any run of it would show in the final check.
    std::ofstream(notExecutable) << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
    fs::permissions(notExecutable, fs::perms(0600));
    const struct {
        const char* name;
        fs::path program;
        std::vector<std::string> arguments;
        pid_t pid;
    } cases[] = {
        {"missing program", folder.path() / "missing", {"missing"}, watched.pid()},
        {"not executable", notExecutable, {notExecutable.string()}, watched.pid()},
        {"no arguments", app, {}, watched.pid()},
        {"no process", app, {app.string()}, 0},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(RelaunchWaiter::start(c.pid, c.program, c.arguments)) << c.name;
    // After the watched process ends, the 300 ms pause gives any waiter left behind time to start
    // its app; the "no arguments" and "no process" cases name the working app, so a marker here
    // would show one was left behind.
    watched.end();
    // Nothing was left waiting to start anything.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(marker));
}

// Relaunches never reach the installer.
struct NoInstaller : Installer {
    std::filesystem::path install(const UpdateRequest&) override { throw Problem("No installs here."); }
};

TEST_F(RelaunchWaiterTest, TheServiceReportsWhetherTheWaiterStarted)
{
    NoInstaller installer;
    const struct {
        const char* name;
        fs::path program;
        const char* reply;
    } cases[] = {
        {"the app's program", app, R"({"ok":true,"v":1})"},
        {"a program that is not there", folder.path() / "missing",
         R"({"error":"The app couldn't be reopened.","ok":false,"v":1})"},
    };
    for (const auto& c : cases) {
        // relaunchApp fixes which program the service reopens; a new service is made for each
        // case.
        UpdaterService service(installer, UpdaterService::relaunchApp(c.program));
        Watched watched;
        // Asks for the app to be reopened once the watched process ends.
        const std::string request = R"({"v":1,"kind":"relaunch","pid":)" + std::to_string(watched.pid()) + "}";
        std::string reply;
        // The caller's pid is this process's, and the reply callback stores the answer's bytes as
        // text for comparison.
        service.handle(std::span(reinterpret_cast<const std::uint8_t*>(request.data()), request.size()), ::getpid(),
                       [&](std::span<const std::uint8_t> bytes) { reply.assign(bytes.begin(), bytes.end()); });
        EXPECT_EQ(reply, c.reply) << c.name;
        watched.end();
    }
    // Only the first case names a runnable program, so the single marker comes from it, started
    // with argv[0] alone once its watched process ended.
    EXPECT_EQ(awaitMarker(), "0 ");
}

} // namespace
} // namespace tarvel
