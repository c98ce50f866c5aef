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
    // A started program: its process, and the pipes to its input and from its output.
    struct Player {
        pid_t pid = 0;
        int input = -1;
        int output = -1;
    };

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
            // An unsigned program writes its request before the service (held up by a flood of
            // connections) has accepted the connection, hands it on inside a message and
            // becomes the app; its child reads what the service says.
            {"a foreign caller writes first, then becomes the app", false, "write-then-exec", true},
            // The app connects, then becomes an unsigned program that asks.
            {"the app becomes a foreign program before it asks", true, "exec-then-ask", false},
            // A child of the app, the same program, asks on the app's connection.
            {"another process asks on the app's connection", true, "child-asks", false},
            {"the app asks", true, "call", false},
        };
    }

    // Tricks played from namespaces of the player's own, which any user may make: there a
    // process may name another as the writer of its bytes, and mount a program over another's
    // path. Each prints "no namespaces" where they can't be made.
    static std::vector<Trick> fromOwnNamespaces()
    {
        return {
            {"the app's child names the app as its writer from namespaces of their own", true, "forged-writer", false},
            {"a foreign program mounted over the app's path in a mount namespace of its own", false, "mount-over",
             true},
        };
    }

    // The app, answered once, moves into a user and mount namespace of its own and asks again. It
    // prints what the second call got ("first call failed" when the first wasn't answered).
    static Trick movesAfterACall()
    {
        return {"the app, answered once, moves into namespaces of its own and asks again", true, "call-then-move",
                false};
    }

    // What the player printed: the reply, "closed" when the service cut the call.
    std::string play(const Trick& trick, const std::filesystem::path& socket, const std::string& request) const
    {
        std::vector<std::string> arguments = {(trick.playedByTrusted ? trusted_ : foreign_).string(), trick.mode,
                                              socket.string(), request};
        if (trick.mode != "call" && trick.mode != "child-asks" && trick.mode != "forged-writer" &&
            trick.mode != "call-then-move")
            arguments.push_back((trick.becomesTrusted ? trusted_ : foreign_).string());
        return run(arguments);
    }

    // What `program`, a copy of the player, prints when it asks `request` as itself on the
    // service at `socket`: the reply, "closed" when the service cut the call.
    static std::string call(const std::filesystem::path& program, const std::filesystem::path& socket,
                            const std::string& request)
    {
        return run({program.string(), "call", socket.string(), request});
    }

    // A program that is not the app floods the service at `socket` with connections that stall
    // their request (the challenge written back, then only a frame header), as long as the object
    // lives: `count` at a time, another for each the service closes. Made once the service has
    // closed `count` of them.
    class Flood {
    public:
        Flood(const PeerTricks& tricks, const std::filesystem::path& socket, int count)
            : player_(start({tricks.foreign().string(), "flood", socket.string(), std::to_string(count)}))
        {
            if (readLine(player_) != "turned away") {
                stop(player_);
                throw std::runtime_error("the flood never reached the service");
            }
        }
        ~Flood() { stop(player_); }
        Flood(const Flood&) = delete;
        Flood& operator=(const Flood&) = delete;

    private:
        Player player_;
    };

private:
    static Player start(std::vector<std::string> arguments)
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
        Player player;
        const int failed = posix_spawn(&player.pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        player.input = input[1];
        player.output = output[0];
        if (failed != 0)
            player.pid = 0;
        return player;
    }

    // The first line it prints, without its end.
    static std::string readLine(const Player& player)
    {
        std::string line;
        if (player.pid == 0)
            return line;
        const auto giveUp = std::chrono::steady_clock::now() + hangLimit;
        char c = 0;
        pollfd ready{player.output, POLLIN, 0};
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < giveUp &&
               ::poll(&ready, 1, 100) >= 0) {
            if ((ready.revents & (POLLIN | POLLHUP)) == 0)
                continue;
            if (::read(player.output, &c, 1) != 1)
                break;
            line += c;
        }
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        return line;
    }

    // Closes its input, which ends any process of it that holds a connection, and waits for it.
    static void stop(const Player& player)
    {
        ::close(player.input);
        ::close(player.output);
        int status = 0;
        if (player.pid != 0)
            ::waitpid(player.pid, &status, 0);
    }

    // Runs the program until it prints a line, then stops it.
    static std::string run(std::vector<std::string> arguments)
    {
        const Player player = start(std::move(arguments));
        std::string line = readLine(player);
        stop(player);
        return line;
    }

    PrivateFolder folder_;
    std::filesystem::path trusted_;
    std::filesystem::path foreign_;
};

} // namespace tarvel::testing
