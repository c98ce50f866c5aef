#include "Platform/Ipc/IpcConnection.hpp"
#include "Platform/Ipc/IpcServer.hpp"
#include "Platform/Ipc/ServiceStart.hpp"

#include "Platform/support/PrivateFolder.hpp"
#include "support/HangLimit.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tarvel {
namespace {

using namespace std::chrono_literals;
using testing::PrivateFolder;

const std::filesystem::path serviceProgram = TARVEL_STARTED_SERVICE;

// A process's state letter and parent, from /proc/PID/stat (the fields after its name); an
// ended process reads as state 0.
struct ProcessStat {
    char state = 0;
    int parent = -1;
};

ProcessStat statOf(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    ProcessStat read;
    const auto nameEnd = text.rfind(')');
    if (nameEnd != std::string::npos)
        std::sscanf(text.c_str() + nameEnd + 1, " %c %d", &read.state, &read.parent);
    return read;
}

bool running(pid_t pid)
{
    const char state = statOf(pid).state;
    return state != 0 && state != 'Z' && state != 'X';
}

// A private runtime folder for one service: its socket, the record of its starts, and every
// process that started there ended when the test is over.
struct ServiceFolder {
    PrivateFolder folder;
    std::filesystem::path socket = folder.path() / "service";
    std::filesystem::path record = folder.path() / "starts";

    ~ServiceFolder()
    {
        for (pid_t pid : starts()) {
            ::kill(pid, SIGTERM);
            for (int i = 0; i < 500 && running(pid); ++i)
                std::this_thread::sleep_for(10ms);
        }
    }

    Ipc::ServiceLaunch launch(std::vector<std::string> extra = {}) const
    {
        std::vector<std::string> arguments{socket.string(), record.string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return {serviceProgram, arguments, std::chrono::duration_cast<std::chrono::milliseconds>(testing::hangLimit)};
    }

    std::vector<pid_t> starts() const
    {
        std::vector<pid_t> pids;
        std::ifstream in(record);
        for (pid_t pid; in >> pid;)
            pids.push_back(pid);
        return pids;
    }

    // One call through a connection that starts the service with `launch`: the reply, or how
    // the call failed.
    std::string call(const Ipc::ServiceLaunch& launch, std::filesystem::path program = serviceProgram) const
    {
        std::string event;
        std::string result;
        Ipc::Connection connection({socket, std::move(program)}, {[&] { event = "invalidated"; }, [&] { event = "interrupted"; }},
                                   launch);
        connection.send(
            SecureBytes{'h', 'i'},
            [&](std::optional<SecureBytes> reply) { result = reply ? std::string(reply->begin(), reply->end()) : "no reply"; },
            [&] { result = "failed"; });
        return event.empty() ? result : result + ", " + event;
    }

    // A socket file as a service that died leaves it: bound once, nobody listening.
    void leaveStaleSocket() const
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socket.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        ASSERT_FALSE(Ipc::answers(socket));
    }
};

TEST(ServiceStart, ACallThatFindsNothingAnsweringStartsTheServiceInASessionOfItsOwn)
{
    for (const bool stale : {false, true}) {
        SCOPED_TRACE(stale ? "a socket left by a service that died" : "no socket file");
        ServiceFolder service;
        if (stale)
            service.leaveStaleSocket();

        const std::string first = service.call(service.launch());
        ASSERT_EQ(service.starts().size(), 1u);
        const pid_t pid = service.starts()[0];
        EXPECT_EQ(first, "up " + std::to_string(pid));
        // Detached: not this process's child, and in another session, one it does not lead.
        EXPECT_NE(statOf(pid).parent, ::getpid());
        EXPECT_NE(::getsid(pid), ::getsid(0));
        EXPECT_NE(::getsid(pid), pid);

        // Once it answers, later calls go straight to it.
        EXPECT_EQ(service.call(service.launch()), first);
        EXPECT_EQ(service.starts().size(), 1u);
    }
}

TEST(ServiceStart, RacingCallsStartOneService)
{
    ServiceFolder service;
    const auto launch = service.launch();
    std::vector<std::future<std::string>> calls;
    for (int i = 0; i < 8; ++i)
        calls.push_back(std::async(std::launch::async, [&] { return service.call(launch); }));
    std::vector<std::string> replies;
    for (auto& call : calls)
        replies.push_back(call.get());

    ASSERT_EQ(service.starts().size(), 1u);
    const std::string up = "up " + std::to_string(service.starts()[0]);
    for (const auto& reply : replies)
        EXPECT_EQ(reply, up);
}

TEST(ServiceStart, AServiceThatCannotStartFailsTheCallAsNotThere)
{
    ServiceFolder ending;
    EXPECT_EQ(ending.call(ending.launch({"--end-at-start"})), "failed, invalidated");
    EXPECT_EQ(ending.starts().size(), 1u) << "started once, not retried";

    ServiceFolder missing;
    auto launch = missing.launch();
    launch.program = missing.folder.path() / "no-such-program";
    EXPECT_EQ(missing.call(launch), "failed, invalidated");
    EXPECT_FALSE(std::filesystem::exists(missing.socket));

    ServiceFolder slow;
    launch = slow.launch();
    launch.patience = 0ms;
    EXPECT_EQ(slow.call(launch), "failed, invalidated");
}

TEST(ServiceStart, SomethingThatAnswersIsNeverReplaced)
{
    ServiceFolder service;
    Ipc::Server running(service.socket, [](SecureBytes, Ipc::Server::Responder responder) {
        const std::string text = "already here";
        responder.answer({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    });
    EXPECT_EQ(service.call(service.launch(), testing::thisProgram()), "already here");
    // Answering, but not the program the client expects: refused, and nothing is started over it.
    EXPECT_EQ(service.call(service.launch()), "failed, invalidated");
    EXPECT_TRUE(service.starts().empty());

    // A second copy of the service, started by hand, ends at start and leaves the socket alone.
    const std::string socketText = service.socket.string(), recordText = service.record.string();
    char* argv[] = {const_cast<char*>(serviceProgram.c_str()), const_cast<char*>(socketText.c_str()),
                    const_cast<char*>(recordText.c_str()), nullptr};
    pid_t copy = 0;
    ASSERT_EQ(::posix_spawn(&copy, serviceProgram.c_str(), nullptr, nullptr, argv, environ), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(copy, &status, 0), copy);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    std::ofstream(service.record, std::ios::trunc); // it has ended and been waited for
    EXPECT_EQ(service.call(service.launch(), testing::thisProgram()), "already here");
}

} // namespace
} // namespace tarvel
