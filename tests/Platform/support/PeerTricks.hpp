#pragma once

#include "Platform/support/PrivateFolder.hpp"
#include "support/HangLimit.hpp"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace tarvel::testing {

// The tricks the ipc-peer program plays on a service's connection (see its source), with the
// program as the service trusts it (the build's own copy, `trusted`) and a copy of it elsewhere
// that no rule trusts (`foreign`). The same bytes at another path: only where it runs from
// tells the two apart, as for an unsigned program beside the signed app.
class PeerTricks {
public:
    PeerTricks() : trusted_(TARVEL_IPC_PEER), foreign_(folder_.path() / "ipc-peer")
    {
        std::filesystem::copy_file(trusted_, foreign_);
    }

    const std::filesystem::path& trusted() const { return trusted_; }
    const std::filesystem::path& foreign() const { return foreign_; }

    struct Trick {
        const char* name;
        // The program that plays it, and the program it becomes or hands the connection to.
        bool playedByTrusted;
        std::string mode;
        bool becomesTrusted;
    };

    // The review's fake app and its variants, each asking `request` on the service at `socket`.
    // Only the last, the trusted program asking for itself, may be answered.
    static std::vector<Trick> all()
    {
        return {
            // An unsigned program connects and forks: the child asks while the parent becomes
            // the app, holding the connection too.
            {"a foreign caller's child asks while the caller becomes the app", false, "fork-then-exec", true},
            // The app hands the socket to a child that becomes an unsigned program, then asks.
            {"a foreign program holds the app's connection", true, "held-by", false},
            // The app connects, then becomes an unsigned program that asks.
            {"the app becomes a foreign program before it asks", true, "exec-then-ask", false},
            // A child of the app, the same program, asks on the app's connection.
            {"another process asks on the app's connection", true, "child-asks", false},
            {"the app asks", true, "call", false},
        };
    }

    // What the player printed: the reply, "closed" when the service cut the call.
    std::string play(const Trick& trick, const std::filesystem::path& socket, const std::string& request) const
    {
        std::vector<std::string> arguments = {(trick.playedByTrusted ? trusted_ : foreign_).string(), trick.mode,
                                              socket.string(), request};
        if (trick.mode != "call" && trick.mode != "child-asks")
            arguments.push_back((trick.becomesTrusted ? trusted_ : foreign_).string());
        return run(arguments);
    }

private:
    // Runs the program until it prints a line, then closes its input (ending any process of it
    // that holds a connection) and waits for it.
    static std::string run(std::vector<std::string> arguments)
    {
        int input[2], output[2];
        if (::pipe(input) != 0 || ::pipe(output) != 0)
            throw std::runtime_error("no pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        std::string line;
        if (failed == 0) {
            const auto giveUp = std::chrono::steady_clock::now() + hangLimit;
            char c = 0;
            pollfd ready{output[0], POLLIN, 0};
            while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < giveUp &&
                   ::poll(&ready, 1, 100) >= 0) {
                if ((ready.revents & (POLLIN | POLLHUP)) == 0)
                    continue;
                if (::read(output[0], &c, 1) != 1)
                    break;
                line += c;
            }
        }
        ::close(input[1]);
        ::close(output[0]);
        int status = 0;
        if (failed == 0)
            ::waitpid(pid, &status, 0);
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        return line;
    }

    PrivateFolder folder_;
    std::filesystem::path trusted_;
    std::filesystem::path foreign_;
};

} // namespace tarvel::testing
