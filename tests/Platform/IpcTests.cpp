#include "Platform/Ipc/IpcConnection.hpp"
#include "Platform/Ipc/IpcServer.hpp"

#include "Platform/support/PrivateFolder.hpp"
#include "support/EnvironmentValue.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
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

TEST(IpcFrame, WriterRefusesOversizedPayloadsAndGonePeers)
{
    SocketPair pair;
    EXPECT_FALSE(Ipc::writeFrame(pair.ends[0], bytesOf("hello"), 4));
    ::close(pair.ends[1]);
    pair.ends[1] = -1;
    EXPECT_FALSE(Ipc::writeFrame(pair.ends[0], bytesOf("hello")));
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

TEST(IpcEndpoint, AcceptsOnlyThisUserRunningTheExpectedProgram)
{
    Ipc::Endpoint endpoint{"/unused", thisProgram()};
    Ipc::Peer self{::getpid(), ::geteuid(), thisProgram()};
    EXPECT_TRUE(endpoint.accepts(self));

    Ipc::Peer otherUser = self;
    otherUser.uid = ::geteuid() + 1;
    Ipc::Peer otherProgram = self;
    otherProgram.program = "/usr/bin/env";
    Ipc::Peer unknownProgram = self;
    unknownProgram.program.clear();
    for (const auto& peer : {otherUser, otherProgram, unknownProgram})
        EXPECT_FALSE(endpoint.accepts(peer)) << peer.program << " " << peer.uid;
}

TEST(IpcEndpoint, PeerOfASocketIsTheProcessBehindIt)
{
    SocketPair pair;
    auto peer = Ipc::peerOf(pair.ends[0]);
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->pid, ::getpid());
    EXPECT_EQ(peer->uid, ::geteuid());
    EXPECT_EQ(peer->program, thisProgram());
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
        64);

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

} // namespace
} // namespace tarvel
