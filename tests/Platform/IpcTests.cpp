#include "Platform/Ipc/IpcChallenge.hpp"
#include "Platform/Ipc/IpcConnection.hpp"
#include "Platform/Ipc/IpcServer.hpp"
#include "Platform/Ipc/ServiceStart.hpp"

#include "Platform/support/PeerTricks.hpp"
#include "Platform/support/PrivateFolder.hpp"
#include "support/EnvironmentValue.hpp"
#include "support/HangLimit.hpp"

#include <gtest/gtest.h>

#include <linux/sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <memory>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tarvel {
namespace {

using testing::EnvironmentValue;
using testing::PrivateFolder;
using testing::thisProgram;

SecureBytes bytesOf(std::string_view text)
{
    return SecureBytes(text.begin(), text.end());
}

std::string textOf(const SecureBytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

struct SocketPair {
    int ends[2] = {-1, -1};
    SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0); }
    ~SocketPair()
    {
        for (int fd : ends)
            if (fd >= 0)
                ::close(fd);
    }
    void closeWriter()
    {
        ::close(ends[0]);
        ends[0] = -1;
    }
};

TEST(IpcFrame, LengthIsFourBytesMostSignificantFirst)
{
    SocketPair pair;
    std::string payload(0x0102, 'x');
    ASSERT_TRUE(Ipc::writeFrame(pair.ends[0], bytesOf(payload)));
    unsigned char header[4];
    ASSERT_EQ(::recv(pair.ends[1], header, 4, 0), 4);
    EXPECT_EQ(std::vector<int>(header, header + 4), (std::vector<int>{0, 0, 1, 2}));
}

TEST(IpcFrame, ReadsWholeFramesAndRefusesBrokenOrOversizedOnes)
{
    struct Case {
        const char* name;
        std::string written; // raw bytes on the wire
        std::size_t limit;
        const char* expected; // payload, or "closed" / "too large"
    };
    const std::vector<Case> cases = {
        {"whole frame", std::string("\0\0\0\5hello", 9), 16, "hello"},
        {"empty frame", std::string("\0\0\0\0", 4), 16, ""},
        {"frame at the limit", std::string("\0\0\0\4abcd", 8), 4, "abcd"},
        {"frame over the limit", std::string("\0\0\0\5hello", 9), 4, "too large"},
        {"huge length", std::string("\xff\xff\xff\xff", 4), Ipc::defaultFrameLimit, "too large"},
        {"cut in the header", std::string("\0\0", 2), 16, "closed"},
        {"cut in the payload", std::string("\0\0\0\5hel", 7), 16, "closed"},
        {"nothing", "", 16, "closed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SocketPair pair;
        ASSERT_EQ(::send(pair.ends[0], c.written.data(), c.written.size(), 0), static_cast<ssize_t>(c.written.size()));
        pair.closeWriter();
        auto read = Ipc::readFrame(pair.ends[1], c.limit);
        std::string seen = read.payload                                   ? textOf(*read.payload)
                           : read.failure == Ipc::ReadFailure::tooLarge ? "too large"
                                                                          : "closed";
        EXPECT_EQ(seen, c.expected);
    }
}

// The reading end names every writer; the caller writes its bytes, then a forked child its own.
void writeAsCallerThenChild(SocketPair& pair, const std::string& fromCaller, const std::string& fromChild)
{
    const int on = 1;
    ASSERT_EQ(::setsockopt(pair.ends[1], SOL_SOCKET, SO_PASSCRED, &on, sizeof on), 0);
    ASSERT_EQ(::send(pair.ends[0], fromCaller.data(), fromCaller.size(), 0), static_cast<ssize_t>(fromCaller.size()));
    if (fromChild.empty())
        return;
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(::send(pair.ends[0], fromChild.data(), fromChild.size(), 0) == static_cast<ssize_t>(fromChild.size())
                    ? 0
                    : 1);
    int status = 0;
    ::waitpid(child, &status, 0);
}

TEST(IpcFrame, AServiceReadsOnlyTheCallersBytesAndOnlyInTime)
{
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        std::string fromCaller;
        std::string fromChild; // written by a forked child after the caller's bytes
        bool closeAfter;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"whole frame from the caller", std::string("\0\0\0\5hello", 9), "", true, "hello"},
        {"a child finishes the frame", std::string("\0\0\0\5he", 6), "llo", true, "other writer"},
        {"a child sends the whole frame", "", std::string("\0\0\0\5hello", 9), true, "other writer"},
        {"the frame stops short and stays open", std::string("\0\0\0\5he", 6), "", false, "late"},
        {"nothing at all, open", "", "", false, "late"},
        {"cut in the payload", std::string("\0\0\0\5he", 6), "", true, "closed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SocketPair pair;
        ASSERT_NO_FATAL_FAILURE(writeAsCallerThenChild(pair, c.fromCaller, c.fromChild));
        if (c.closeAfter)
            pair.closeWriter();
        const auto read = Ipc::readFrame(
            pair.ends[1], Ipc::FrameRules{16, std::chrono::steady_clock::now() + 100ms, ::getpid()});
        const std::string seen = read.payload                                      ? textOf(*read.payload)
                                 : read.failure == Ipc::ReadFailure::otherWriter ? "other writer"
                                 : read.failure == Ipc::ReadFailure::late        ? "late"
                                 : read.failure == Ipc::ReadFailure::tooLarge    ? "too large"
                                                                                 : "closed";
        EXPECT_EQ(seen, c.expected);
    }
}

TEST(IpcFrame, WriterRefusesOversizedPayloadsAndGonePeers)
{
    SocketPair pair;
    EXPECT_FALSE(Ipc::writeFrame(pair.ends[0], bytesOf("hello"), 4));
    ::close(pair.ends[1]);
    pair.ends[1] = -1;
    EXPECT_FALSE(Ipc::writeFrame(pair.ends[0], bytesOf("hello")));
}

std::string framed(std::string_view payload)
{
    const auto size = static_cast<std::uint32_t>(payload.size());
    return std::string{static_cast<char>(size >> 24), static_cast<char>(size >> 16), static_cast<char>(size >> 8),
                       static_cast<char>(size)} +
           std::string(payload);
}

// The frames of one exchange are read in turn, however many of them one read takes: each one
// whole, however long, one over the limit skipped up to the next, and bytes of another writer
// refused where they begin.
TEST(IpcFrame, AReaderTakesTheFramesOfAnExchangeInTurn)
{
    const std::string longText(10000, 'x');
    struct Case {
        const char* name;
        std::string fromCaller;
        std::string fromChild; // written by a forked child after the caller's bytes
        std::vector<std::size_t> limits;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"two frames in one write", framed("hello") + framed("world"), "", {16, 16, 16}, {"hello", "world", "closed"}},
        {"an empty frame between two", framed("a") + framed("") + framed("b"), "", {16, 16, 16}, {"a", "", "b"}},
        {"a frame over the limit, then one within", framed("far too long") + framed("next"), "", {4, 16},
         {"too large", "next"}},
        {"a frame longer than one read, then a short one", framed(longText) + framed("end"), "", {20000, 16},
         {longText, "end"}},
        {"a frame over the limit longer than one read", framed(longText) + framed("end"), "", {16, 16},
         {"too large", "end"}},
        {"the caller's frame, then another writer's", framed("hello"), framed("world"), {16, 16},
         {"hello", "other writer"}},
        {"another writer finishes the frame", framed("hello").substr(0, 6), "llo", {16}, {"other writer"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SocketPair pair;
        ASSERT_NO_FATAL_FAILURE(writeAsCallerThenChild(pair, c.fromCaller, c.fromChild));
        pair.closeWriter();
        Ipc::FrameReader reader(pair.ends[1],
                                Ipc::FrameRules{16, std::chrono::steady_clock::now() + testing::hangLimit, ::getpid()});
        std::vector<std::string> seen;
        for (const std::size_t limit : c.limits) {
            const auto read = reader.next(limit);
            if (read.failure == Ipc::ReadFailure::tooLarge)
                reader.skip(read.announced);
            seen.push_back(read.payload                                     ? textOf(*read.payload)
                           : read.failure == Ipc::ReadFailure::otherWriter ? "other writer"
                           : read.failure == Ipc::ReadFailure::tooLarge    ? "too large"
                           : read.failure == Ipc::ReadFailure::late        ? "late"
                                                                            : "closed");
        }
        EXPECT_EQ(seen, c.expected);
    }
}

// A request counts only when the caller itself wrote it after the service's challenge, behind
// that very challenge: bytes that were waiting when the service took its caller, or that another
// process wrote, are never heard.
TEST(IpcChallenge, ARequestCountsOnlyBehindTheChallengeTheCallerWroteBack)
{
    using Answer = std::function<void(int fd, const SecureBytes& challenge)>;
    const Answer nothing = [](int, const SecureBytes&) {};
    // A write may fail once the service has closed: the reply says what happened.
    const Answer writeBack = [](int fd, const SecureBytes& challenge) {
        Ipc::writeFrames(fd, {challenge, bytesOf("hello")});
    };
    struct Case {
        const char* name;
        std::string before; // written before the service takes its caller
        Answer after;       // once the challenge is in
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"the caller writes the challenge back, then its request", "", writeBack, "re: hello"},
        {"a request already waiting", framed("hello"), nothing, "closed"},
        {"a made-up challenge and a request already waiting", framed(std::string(Ipc::challengeSize, '\0')) +
                                                                    framed("hello"),
         nothing, "closed"},
        {"the right challenge behind bytes already waiting", framed("x"), writeBack, "closed"},
        {"another challenge than the one sent", "",
         [](int fd, const SecureBytes& challenge) {
             SecureBytes other = challenge;
             other[0] ^= 1;
             Ipc::writeFrames(fd, {other, bytesOf("hello")});
         },
         "closed"},
        {"a child of the caller writes the challenge back", "",
         [](int fd, const SecureBytes& challenge) {
             const pid_t child = ::fork();
             if (child == 0)
                 ::_exit(Ipc::writeFrames(fd, {challenge, bytesOf("hello")}) ? 0 : 1);
             int status = 0;
             ::waitpid(child, &status, 0);
         },
         "closed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SocketPair pair;
        const int on = 1;
        ASSERT_EQ(::setsockopt(pair.ends[1], SOL_SOCKET, SO_PASSCRED, &on, sizeof on), 0);
        ASSERT_EQ(::send(pair.ends[0], c.before.data(), c.before.size(), 0), static_cast<ssize_t>(c.before.size()));
        std::thread service(
            [fd = std::exchange(pair.ends[1], -1)] {
                Ipc::Server::serveConnection(
                    fd, [](SecureBytes request, Ipc::Server::Responder r) { r.answer(bytesOf("re: " + textOf(request))); },
                    {.callers = [](const Ipc::Peer&) { return true; }});
            });
        const auto challenge = Ipc::readFrame(pair.ends[0], Ipc::challengeSize);
        if (challenge.payload && challenge.payload->size() == Ipc::challengeSize)
            c.after(pair.ends[0], *challenge.payload);
        else
            ADD_FAILURE() << "no challenge";
        const auto reply = Ipc::readFrame(pair.ends[0]);
        service.join();
        EXPECT_EQ(reply.payload ? textOf(*reply.payload) : "closed", c.expected);
    }
}

TEST(IpcEndpoint, ServiceSocketLivesInAPrivateRuntimeFolder)
{
    EnvironmentValue runtime("XDG_RUNTIME_DIR");
    PrivateFolder folder;
    auto open = folder.path() / "open";
    std::filesystem::create_directory(open);
    ::chmod(open.c_str(), 0755);

    ::setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);
    auto endpoint = Ipc::Endpoint::forService("tarvel.wallet.signer", "/opt/tarvel/tarvel-signer");
    ASSERT_TRUE(endpoint);
    EXPECT_EQ(endpoint->socket, folder.path() / "tarvel.wallet.signer");
    EXPECT_EQ(endpoint->program, "/opt/tarvel/tarvel-signer");

    EXPECT_FALSE(Ipc::Endpoint::forService("../elsewhere", "/p"));
    ::setenv("XDG_RUNTIME_DIR", open.c_str(), 1);
    EXPECT_FALSE(Ipc::Endpoint::forService("tarvel.wallet.signer", "/p"));
    ::setenv("XDG_RUNTIME_DIR", "relative/run", 1);
    EXPECT_FALSE(Ipc::Endpoint::forService("tarvel.wallet.signer", "/p"));
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_FALSE(Ipc::Endpoint::forService("tarvel.wallet.signer", "/p"));
}

TEST(IpcEndpoint, AcceptsThisUserRunningTheExpectedProgramOrAProgramClosedToIt)
{
    Ipc::Endpoint endpoint{"/unused", thisProgram()};
    const Ipc::Peer self{::getpid(), ::geteuid(), thisProgram()};
    const struct {
        const char* name;
        Ipc::Peer peer;
        bool accepted;
    } cases[] = {
        {"the program, this user", self, true},
        // A service closed to other processes of its user (not dumpable) shows them no program.
        {"a program that can't be read, this user", {self.pid, self.uid, {}}, true},
        {"another user", {self.pid, self.uid + 1, self.program}, false},
        {"another user, program unread", {self.pid, self.uid + 1, {}}, false},
        {"another program", {self.pid, self.uid, "/usr/bin/env"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(endpoint.accepts(c.peer), c.accepted) << c.name;
}

std::uint64_t startTicks(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int i = 0; i < 20; ++i)
        fields >> field;
    return std::stoull(field);
}

Ipc::FileID fileOf(const std::filesystem::path& path)
{
    struct stat info{};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

TEST(IpcPeer, APeerIsTheProcessBehindTheSocket)
{
    SocketPair pair;
    auto peer = Ipc::peerOf(pair.ends[0]);
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->pid, ::getpid());
    EXPECT_EQ(peer->uid, ::geteuid());
    EXPECT_EQ(peer->program, thisProgram());
    EXPECT_EQ(peer->programFile, fileOf(thisProgram()));
    EXPECT_EQ(peer->started, startTicks(::getpid()));
    EXPECT_EQ(peer->namespaces,
              (std::array{fileOf("/proc/self/ns/user"), fileOf("/proc/self/ns/pid"), fileOf("/proc/self/ns/mnt")}));
    EXPECT_EQ(Ipc::processNamed(::getpid()), peer);
}

// Only a process of this user whose namespaces are this process's own may call: one of a
// namespace of its own can name others as the writer of its bytes, and has its own files at our
// paths.
TEST(IpcPeer, ANeighbourIsOfThisUserAndThisProcesssNamespaces)
{
    SocketPair pair;
    const auto self = Ipc::peerOf(pair.ends[0]).value();
    const auto changed = [&self](const std::function<void(Ipc::Peer&)>& change) {
        auto peer = self;
        change(peer);
        return peer;
    };
    const struct {
        const char* name;
        Ipc::Peer peer;
        bool neighbour;
    } cases[] = {
        {"this process", self, true},
        {"another user", changed([](Ipc::Peer& p) { p.uid += 1; }), false},
        {"a user namespace of its own", changed([](Ipc::Peer& p) { p.namespaces[0].inode += 1; }), false},
        {"a pid namespace of its own", changed([](Ipc::Peer& p) { p.namespaces[1].inode += 1; }), false},
        {"a mount namespace of its own", changed([](Ipc::Peer& p) { p.namespaces[2].inode += 1; }), false},
        {"a namespace on another device", changed([](Ipc::Peer& p) { p.namespaces[2].device += 1; }), false},
        {"namespaces that can't be read", changed([](Ipc::Peer& p) { p.namespaces = {}; }), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ipc::isNeighbour(c.peer), c.neighbour) << c.name;
}

// A socket that only listens: the test takes each connection itself.
struct Listener {
    PrivateFolder folder;
    std::filesystem::path path = folder.path() / "caller";
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

    Listener() { EXPECT_TRUE(Ipc::listenAt(fd, path)); }
    ~Listener() { ::close(fd); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // For a child: false when it couldn't.
    bool connectFrom(int socket) const { return Ipc::connectTo(socket, path); }
};

// A connection's caller is held as the process that made it: once it ends, or runs another
// program, it is not the caller any more.
TEST(IpcPeer, ACallerStaysTheCallerOnlyWhileItRunsTheSameProgram)
{
    const Listener listening;
    const int listener = listening.fd;
    for (const char change : {'x', 'e'}) {
        SCOPED_TRACE(change == 'x' ? "it runs another program" : "it ends");
        int told[2];
        ASSERT_EQ(::pipe(told), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(told[1]);
            if (!listening.connectFrom(::socket(AF_UNIX, SOCK_STREAM, 0)))
                ::_exit(1);
            char what = 0;
            if (::read(told[0], &what, 1) == 1 && what == 'x') {
                // Holds on until its input, the pipe, closes.
                ::dup2(told[0], 0);
                ::execl("/bin/cat", "cat", nullptr);
            }
            ::_exit(0);
        }
        ::close(told[0]);
        const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        const auto caller = Ipc::PeerProcess::of(accepted);
        ASSERT_TRUE(caller);
        EXPECT_EQ(caller->identity().pid, child);
        EXPECT_TRUE(caller->unchanged());
        ASSERT_EQ(::write(told[1], &change, 1), 1);
        if (change == 'x') {
            const auto exe = "/proc/" + std::to_string(child) + "/exe";
            const auto giveUp = std::chrono::steady_clock::now() + testing::hangLimit;
            std::error_code error;
            while (std::filesystem::read_symlink(exe, error) == thisProgram() && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } else {
            int status = 0;
            ::waitpid(child, &status, 0);
        }
        EXPECT_FALSE(caller->unchanged());
        ::close(told[1]);
        ::close(accepted);
        int status = 0;
        ::waitpid(child, &status, 0);
    }
}

std::uint64_t ticksSinceBoot()
{
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    const auto ticks = static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
    return static_cast<std::uint64_t>(now.tv_sec) * ticks +
           static_cast<std::uint64_t>(now.tv_nsec) * ticks / 1000000000u;
}

// A new process with the id `pid`, as fork() makes one; -1 when this process may not choose ids.
pid_t forkAs(pid_t pid)
{
    clone_args args{};
    args.exit_signal = SIGCHLD;
    args.set_tid = reinterpret_cast<std::uintptr_t>(&pid);
    args.set_tid_size = 1;
    return static_cast<pid_t>(::syscall(SYS_clone3, &args, sizeof args));
}

// Each connection takes its caller as it is then, however recently the same id called: a caller
// that runs another program since is seen running it, and a process given the id of one that
// called before, once that one has ended, is seen as itself, with its own start time.
TEST(IpcPeer, EachConnectionTakesItsCallerAsItIsThen)
{
    const Listener listening;
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t first = ::fork();
    if (first == 0) {
        ::close(go[1]);
        char c = 0;
        if (!listening.connectFrom(::socket(AF_UNIX, SOCK_STREAM, 0)) || ::read(go[0], &c, 1) != 1)
            ::_exit(1);
        // Connects again as the other program, and waits for a challenge that never comes.
        ::dup2(::open("/dev/null", O_WRONLY), 1);
        ::execl(TARVEL_IPC_PEER, "ipc-peer", "call", listening.path.c_str(), "hello", nullptr);
        ::_exit(1);
    }
    ::close(go[0]);
    const auto held = [&listening] {
        const int accepted = ::accept4(listening.fd, nullptr, nullptr, SOCK_CLOEXEC);
        auto caller = Ipc::PeerProcess::of(accepted);
        ::close(accepted);
        return caller ? std::optional(caller->identity()) : std::nullopt;
    };
    const auto before = held();
    ASSERT_TRUE(before);
    EXPECT_EQ(before->program, thisProgram());
    ASSERT_EQ(::write(go[1], "x", 1), 1);
    const auto after = held();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->pid, first);
    EXPECT_EQ(after->started, before->started);
    EXPECT_EQ(after->program, std::filesystem::path(TARVEL_IPC_PEER));
    EXPECT_EQ(after->programFile, fileOf(TARVEL_IPC_PEER));
    ::close(go[1]);
    int status = 0;
    ::waitpid(first, &status, 0);

    // A tick later, so that the two start times differ.
    while (ticksSinceBoot() <= before->started)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    int release[2];
    ASSERT_EQ(::pipe(release), 0);
    const pid_t second = forkAs(first);
    if (second == 0) {
        ::close(release[1]);
        char c = 0;
        ::_exit(listening.connectFrom(::socket(AF_UNIX, SOCK_STREAM, 0)) && ::read(release[0], &c, 1) == 0 ? 0 : 1);
    }
    ::close(release[0]);
    if (second < 0) {
        ::close(release[1]);
        GTEST_SKIP() << "only a privileged process may choose a new process's id";
    }
    const auto again = held();
    const auto secondStarted = startTicks(second);
    ::close(release[1]);
    ::waitpid(second, &status, 0);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->pid, first);
    EXPECT_EQ(again->started, secondStarted);
    EXPECT_NE(again->started, before->started);
    EXPECT_EQ(again->program, thisProgram());
}

// A process names itself: blanks and parentheses in its name must not move the fields after it.
TEST(IpcPeer, AProcessNamedLikeItsStatLineIsStillKnown)
{
    for (const char* name : {"a) 1 2 (3", ") )", "plain"}) {
        int ready[2], release[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(release), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::prctl(PR_SET_NAME, name);
            ::close(release[1]);
            char c = 0;
            [[maybe_unused]] const auto told = ::write(ready[1], &c, 1);
            [[maybe_unused]] const auto released = ::read(release[0], &c, 1);
            ::_exit(0);
        }
        char c;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        const auto seen = Ipc::processNamed(child);
        ASSERT_TRUE(seen) << name;
        EXPECT_EQ(seen->started, startTicks(child)) << name;
        EXPECT_EQ(seen->uid, ::geteuid()) << name;
        EXPECT_EQ(Ipc::processNamed(child), seen) << name;
        for (int fd : {ready[0], ready[1], release[0], release[1]})
            ::close(fd);
        int status = 0;
        ::waitpid(child, &status, 0);
    }
}

// One call through a real server, reporting what reached the caller and the connection.
struct Exchange {
    std::string result; // the reply, "no reply" (frame refused) or "failed"
    std::string event;  // "", "invalidated" or "interrupted"
};

Exchange callThrough(const Ipc::Endpoint& endpoint, std::string_view request)
{
    std::promise<std::string> event;
    auto eventFuture = event.get_future();
    std::promise<std::string> result;
    auto resultFuture = result.get_future();
    {
        Ipc::Connection connection(endpoint, {[&] { event.set_value("invalidated"); },
                                              [&] { event.set_value("interrupted"); }});
        connection.send(
            bytesOf(request),
            [&](std::optional<SecureBytes> reply) { result.set_value(reply ? textOf(*reply) : "no reply"); },
            [&] { result.set_value("failed"); });
        Exchange seen{resultFuture.get(), ""};
        // A connection-wide event comes before the call's own failure.
        if (eventFuture.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            seen.event = eventFuture.get();
        return seen;
    }
}

struct ServerFixture : ::testing::Test {
    PrivateFolder folder;
    std::filesystem::path socket = folder.path() / "service";
    Ipc::Endpoint endpoint{socket, thisProgram()};

    // Answers "re: " and the request to the tricks' trusted program alone, counting what it
    // handles; others get "refused" where they get anything.
    std::unique_ptr<Ipc::Server> trustedEchoServer(const testing::PeerTricks& tricks, std::atomic<int>& handled) const
    {
        return std::make_unique<Ipc::Server>(
            socket,
            [&handled](SecureBytes request, Ipc::Server::Responder r) {
                ++handled;
                r.answer(bytesOf("re: " + textOf(request)));
            },
            Ipc::ServerRules{.callers = [&tricks](const Ipc::Peer& peer) { return peer.program == tricks.trusted(); },
                             .refusal = "refused"});
    }
};

TEST_F(ServerFixture, ServesOneReplyPerCallAndNamesThePeer)
{
    std::promise<Ipc::Peer> peer;
    Ipc::Server server(socket, [&](SecureBytes request, Ipc::Server::Responder responder) {
        peer.set_value(responder.peer());
        auto reply = bytesOf("re: " + textOf(request));
        responder.answer(reply);
        responder.answer(bytesOf("a second answer is dropped"));
    });
    auto seen = callThrough(endpoint, "hello");
    EXPECT_EQ(seen.result, "re: hello");
    EXPECT_EQ(peer.get_future().get().program, thisProgram());

    struct stat info{};
    ASSERT_EQ(::stat(socket.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A request and a reply far larger than a socket takes at once go through whole, whether the
// call has a deadline (and so waits for room to write) or not.
TEST_F(ServerFixture, FramesLargerThanTheSocketTakesAtOnceGoThroughWhole)
{
    Ipc::Server server(socket, [](SecureBytes request, Ipc::Server::Responder r) { r.answer(request); });
    std::string request(900 * 1024, 'r');
    for (std::size_t i = 0; i < request.size(); i += 4099)
        request[i] = static_cast<char>('a' + i % 26);
    auto bounded = endpoint;
    bounded.answerWithin = std::chrono::duration_cast<std::chrono::milliseconds>(testing::hangLimit);
    for (const auto* called : {&endpoint, &bounded}) {
        SCOPED_TRACE(called->answerWithin ? "with a deadline" : "without one");
        const auto seen = callThrough(*called, request);
        EXPECT_EQ(seen.result.size(), request.size());
        EXPECT_TRUE(seen.result == request);
    }
}

TEST_F(ServerFixture, FailuresReachTheCallAndTheConnection)
{
    std::vector<Ipc::Server::Responder> kept;
    Ipc::Server server(
        socket,
        [&](SecureBytes request, Ipc::Server::Responder responder) {
            auto text = textOf(request);
            if (text == "drop")
                return; // the Responder goes unanswered: the call is cut
            if (text == "throw")
                throw std::runtime_error("the service failed");
            if (text == "big")
                responder.answer(bytesOf(std::string(50, 'b')));
        },
        {.frameLimit = 64});

    auto wrongProgram = endpoint;
    wrongProgram.program = "/usr/bin/env";
    auto nobody = endpoint;
    nobody.socket = folder.path() / "nobody";
    auto smallClient = endpoint;
    smallClient.frameLimit = 32;

    struct Case {
        const char* name;
        const Ipc::Endpoint& endpoint;
        std::string request;
        Exchange expected;
    };
    const std::vector<Case> cases = {
        {"dropped mid-call", endpoint, "drop", {"failed", "interrupted"}},
        {"handler threw", endpoint, "throw", {"failed", "interrupted"}},
        {"request over the server's limit", endpoint, std::string(65, 'r'), {"failed", "interrupted"}},
        {"reply over the client's limit", smallClient, "big", {"no reply", ""}},
        {"request over the client's limit", smallClient, std::string(33, 'r'), {"failed", ""}},
        {"another program listens", wrongProgram, "hello", {"failed", "invalidated"}},
        {"nobody listens", nobody, "hello", {"failed", "invalidated"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto seen = callThrough(c.endpoint, c.request);
        EXPECT_EQ(seen.result, c.expected.result);
        EXPECT_EQ(seen.event, c.expected.event);
    }
}

TEST_F(ServerFixture, ReplacesAStaleSocketButNothingElse)
{
    auto answer = [](SecureBytes, Ipc::Server::Responder responder) { responder.answer(bytesOf("up")); };
    {
        Ipc::Server first(socket, answer);
        // A second copy finds the socket taken and leaves it to the first.
        EXPECT_THROW(Ipc::Server(socket, answer), std::runtime_error);
        EXPECT_EQ(callThrough(endpoint, "ping").result, "up");
    }
    // A socket file left behind by a service that died is taken over.
    int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ::strcpy(address.sun_path, socket.c_str());
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
    {
        Ipc::Server second(socket, answer);
        EXPECT_EQ(callThrough(endpoint, "ping").result, "up");
    }

    std::ofstream(socket) << "not a socket";
    EXPECT_THROW(Ipc::Server(socket, answer), std::runtime_error);

    PrivateFolder other;
    auto open = other.path() / "open";
    std::filesystem::create_directory(open);
    ::chmod(open.c_str(), 0755);
    EXPECT_THROW(Ipc::Server(open / "service", answer), std::runtime_error);
}

std::size_t threadsOfThisProcess()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// Once stop() returns, every thread of the server is gone, its thread-local clean-ups run: a
// service that ends right after can't have them race its own clean-ups at exit.
TEST_F(ServerFixture, StopLeavesNoThreadBehind)
{
    const std::size_t before = threadsOfThisProcess();
    {
        Ipc::Server server(socket, [](SecureBytes, Ipc::Server::Responder r) { r.answer(bytesOf("up")); },
                           {.callers = [](const Ipc::Peer&) { return true; }});
        std::vector<std::future<std::string>> calls;
        for (int i = 0; i < 8; ++i)
            calls.push_back(std::async(std::launch::async, [&] { return callThrough(endpoint, "ping").result; }));
        for (auto& call : calls)
            EXPECT_EQ(call.get(), "up");
        server.stop();
        EXPECT_EQ(threadsOfThisProcess(), before);
    }
}

TEST_F(ServerFixture, KeptRespondersOutliveTheServer)
{
    std::promise<Ipc::Server::Responder> kept;
    auto server = std::make_unique<Ipc::Server>(
        socket, [&](SecureBytes, Ipc::Server::Responder responder) { kept.set_value(responder); });
    auto call = std::async(std::launch::async, [&] { return callThrough(endpoint, "later").result; });
    auto responder = kept.get_future().get();
    server->stop();
    responder.answer(bytesOf("late but whole"));
    EXPECT_EQ(call.get(), "late but whole");
}

// A raw connection to the server's socket, as any program of the user could make one.
struct RawCall {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

    explicit RawCall(const std::filesystem::path& socket)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ::strcpy(address.sun_path, socket.c_str());
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    ~RawCall() { ::close(fd); }
    RawCall(const RawCall&) = delete;
    RawCall& operator=(const RawCall&) = delete;

    void write(std::string_view bytes) { EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }

    // Takes the service's challenge and writes it back, as a caller that goes on to its request.
    void answerChallenge()
    {
        const auto challenge = Ipc::readFrame(fd, Ipc::challengeSize);
        ASSERT_TRUE(challenge.payload);
        ASSERT_EQ(challenge.payload->size(), Ipc::challengeSize);
        ASSERT_TRUE(Ipc::writeFrame(fd, *challenge.payload));
    }

    // True once the server closed its end (what it sent before is read and dropped); false when
    // it still holds it after `wait`.
    bool closedWithin(std::chrono::milliseconds wait)
    {
        const auto giveUp = std::chrono::steady_clock::now() + wait;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
            pollfd ready{fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
                return false;
            char dropped[64];
            ssize_t got;
            while ((got = ::recv(fd, dropped, sizeof dropped, MSG_DONTWAIT)) > 0) {
            }
            if (got == 0)
                return true;
        }
    }
};

long peakMemoryKiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

const auto aWhile = std::chrono::duration_cast<std::chrono::milliseconds>(testing::hangLimit);

TEST_F(ServerFixture, HeldConnectionsTakeMemoryOnlyForWhatTheySentAndEndAtTheirDeadline)
{
    using namespace std::chrono_literals;
    std::atomic<int> served = 0;
    Ipc::Server server(socket, [&](SecureBytes, Ipc::Server::Responder r) { ++served, r.answer(bytesOf("up")); },
                       {.frameLimit = 8 << 20, .frameDeadline = 3s});
    // Each announces the largest frame the server takes and sends a few bytes of it: a reader
    // that took room for the announced length would hold 8 MiB for each of them.
    const long before = peakMemoryKiB();
    std::vector<std::unique_ptr<RawCall>> held;
    for (int i = 0; i < 20; ++i) {
        held.push_back(std::make_unique<RawCall>(socket));
        held.back()->answerChallenge();
        held.back()->write(std::string("\0\x80\0\0abc", 7));
    }
    std::this_thread::sleep_for(1s);
    EXPECT_LT(peakMemoryKiB() - before, 32 * 1024) << "KiB more at the peak";

    for (auto& call : held)
        EXPECT_TRUE(call->closedWithin(aWhile)) << "dropped once its frame is late";
    EXPECT_EQ(callThrough(endpoint, "ping").result, "up");
    EXPECT_EQ(served, 1);
}

TEST_F(ServerFixture, ConnectionsPastTheLimitAreClosedAtOnce)
{
    Ipc::Server server(socket, [](SecureBytes, Ipc::Server::Responder r) { r.answer(bytesOf("up")); },
                       {.connectionLimit = 4, .frameDeadline = aWhile});
    std::vector<std::unique_ptr<RawCall>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<RawCall>(socket));
        held.back()->answerChallenge();
        held.back()->write(std::string("\0\0\0\5he", 6));
    }
    // Well before the held ones' deadline: only a connection refused at once is closed by now.
    RawCall excess(socket);
    EXPECT_TRUE(excess.closedWithin(aWhile / 2));
    EXPECT_EQ(callThrough(endpoint, "ping").result, "failed");

    held.clear();
    // Their places come free as the server sees them go.
    const auto giveUp = std::chrono::steady_clock::now() + testing::hangLimit;
    std::string result;
    while ((result = callThrough(endpoint, "ping").result) != "up" && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(result, "up");
}

TEST_F(ServerFixture, AnOversizedRequestGetsTheOversizeAnswerUnread)
{
    Ipc::Server server(socket, [](SecureBytes request, Ipc::Server::Responder r) { r.answer(request); },
                       {.refusal = "refused", .frameLimit = 8, .oversize = "too big"});
    EXPECT_EQ(callThrough(endpoint, "12345678").result, "12345678");
    auto small = endpoint;
    small.frameLimit = 64;
    EXPECT_EQ(callThrough(small, "123456789").result, "too big");
}

// Every trick of a program that is not the app on the app's connection is turned away, on the
// identity the connection was made with; only the app asking for itself is answered.
TEST_F(ServerFixture, TricksOnTheConnectionAreTurnedAway)
{
    const testing::PeerTricks tricks;
    std::atomic<int> handled = 0;
    const auto server = trustedEchoServer(tricks, handled);
    for (const auto& trick : testing::PeerTricks::all()) {
        const bool honest = trick.mode == "call";
        const auto seen = tricks.play(trick, socket, "hello");
        if (honest)
            EXPECT_EQ(seen, "re: hello") << trick.name;
        else
            EXPECT_TRUE(seen == "refused" || seen == "closed") << trick.name << ": " << seen;
    }
    EXPECT_EQ(handled, 1);
}

// From namespaces of its own a program can forge what the kernel tells of its bytes' writer, or
// stand at the trusted program's path: such a caller is turned away at once.
TEST_F(ServerFixture, CallersFromNamespacesOfTheirOwnAreTurnedAway)
{
    const testing::PeerTricks tricks;
    std::atomic<int> handled = 0;
    const auto server = trustedEchoServer(tricks, handled);
    for (const auto& trick : testing::PeerTricks::fromOwnNamespaces()) {
        const auto seen = tricks.play(trick, socket, "hello");
        if (seen == "no namespaces")
            GTEST_SKIP() << "this system lets no process make a user namespace of its own";
        EXPECT_EQ(seen, "closed") << trick.name;
    }
    EXPECT_EQ(handled, 0);
}

// A caller that called before is known by its process; namespaces it moved into since count all
// the same.
TEST_F(ServerFixture, ACallerThatMovedIntoNamespacesOfItsOwnIsTurnedAway)
{
    const testing::PeerTricks tricks;
    std::atomic<int> handled = 0;
    const auto server = trustedEchoServer(tricks, handled);
    const auto seen = tricks.play(testing::PeerTricks::movesAfterACall(), socket, "hello");
    if (seen == "no namespaces")
        GTEST_SKIP() << "this system lets no process make a user namespace of its own";
    EXPECT_EQ(seen, "closed");
    EXPECT_EQ(handled, 1);
}

// A caller check that takes long holds up only its own caller: others are accepted, judged and
// answered meanwhile.
TEST_F(ServerFixture, ASlowCallerCheckHoldsUpOnlyItsOwnCaller)
{
    std::promise<void> judging;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<bool> first = true;
    Ipc::Server server(socket, [](SecureBytes, Ipc::Server::Responder r) { r.answer(bytesOf("up")); },
                       {.callers =
                            [&](const Ipc::Peer&) {
                                if (first.exchange(false)) {
                                    judging.set_value();
                                    released.wait();
                                }
                                return true;
                            },
                        .frameDeadline = aWhile});
    auto slow = std::async(std::launch::async, [&] { return callThrough(endpoint, "slow").result; });
    judging.get_future().wait();
    auto other = std::async(std::launch::async, [&] { return callThrough(endpoint, "other").result; });
    ASSERT_EQ(other.wait_for(testing::hangLimit), std::future_status::ready) << "held up by another's check";
    EXPECT_EQ(other.get(), "up");
    release.set_value();
    EXPECT_EQ(slow.get(), "up");
}

// The request must be whole by the deadline counted from the connection, whatever the service
// spent on its caller before it read.
TEST_F(ServerFixture, TheRequestDeadlineRunsFromTheConnection)
{
    using namespace std::chrono_literals;
    const auto deadline = 300ms;
    std::atomic<int> handled = 0;
    Ipc::Server server(socket, [&](SecureBytes, Ipc::Server::Responder r) { ++handled, r.answer(bytesOf("up")); },
                       {.callers =
                            [&](const Ipc::Peer&) {
                                // Ends once the deadline has passed, however soon the request
                                // then comes.
                                std::this_thread::sleep_for(deadline);
                                return true;
                            },
                        .frameDeadline = deadline});
    EXPECT_EQ(callThrough(endpoint, "late").result, "failed");
    EXPECT_EQ(handled, 0);
}

TEST(IpcEndpoint, AListenerOfAnotherUserIsNotTalkedTo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can start a listener as another user";
    PrivateFolder folder;
    const auto socket = folder.path() / "service";
    ASSERT_EQ(::chown(folder.path().c_str(), 65534, 65534), 0);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // As nobody: listen where the app would look, and answer anything.
        ::close(ready[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ::strcpy(address.sun_path, socket.c_str());
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0)
            ::_exit(1);
        ::close(ready[1]);
        for (;;) {
            const int call = ::accept(fd, nullptr, nullptr);
            Ipc::readFrame(call);
            Ipc::writeFrame(call, bytesOf("answered"));
            ::close(call);
        }
    }
    ::close(ready[1]);
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 0) << "the listener is up";
    ::close(ready[0]);
    // Any program would do: the user decides.
    const Exchange seen = callThrough(Ipc::Endpoint{socket, {}}, "hello");
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(seen.result, "failed");
    EXPECT_EQ(seen.event, "invalidated");
}

} // namespace
} // namespace tarvel
