#include "Updater/UpdaterServer.hpp"

#include "Platform/CodeSign/BundleSignature.hpp"
#include "Platform/CodeSign/LinuxCodeSigning.hpp"
#include "Platform/Ipc/IpcConnection.hpp"
#include "Platform/CodeSign/support/TestPKI.hpp"
#include "Platform/support/PeerTricks.hpp"
#include "Platform/support/PrivateFolder.hpp"
#include "TarvelKit/Wallet/BuildSettings.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string_view>

namespace tarvel {
namespace {

struct CountingInstaller : Installer {
    std::filesystem::path install(const UpdateRequest&) override { return "/opt/Tarvel"; }
};

// What one call through the Updater's socket gets back: the reply, or "no reply".
std::string callUpdater(const Ipc::Endpoint& endpoint, std::string_view request)
{
    std::string result;
    Ipc::Connection connection(endpoint, {});
    connection.send(
        SecureBytes(request.begin(), request.end()),
        [&](std::optional<SecureBytes> reply) { result = reply ? std::string(reply->begin(), reply->end()) : "refused"; },
        [&] { result = "no reply"; });
    return result;
}

struct UpdaterPeers : ::testing::Test {
    testing::PrivateFolder folder;
    std::filesystem::path socket = folder.path() / "updater";
    Ipc::Endpoint endpoint{socket, testing::thisProgram()};
    CountingInstaller installer;
    std::atomic<int> relaunches = 0;
    UpdaterService service{installer, [this](pid_t) { return ++relaunches, true; }};
    const std::string relaunch = R"({"v":1,"kind":"relaunch","pid":4242})";
};

TEST_F(UpdaterPeers, OnlyTheAppGetsAnAnswer)
{
    const testing::TestPKI pki;
    const LinuxCodeSigning signing(pki.anchorPEM());
    const struct {
        const char* name;
        CallerTest isApp;
        std::string reply;
    } cases[] = {
        // This test program is signed by nobody: the real caller check turns it away.
        {"unsigned program of the bundle", signedAppCaller(signing, testing::thisProgram()), "no reply"},
        {"a program outside the bundle", signedAppCaller(signing, folder.path() / "tarvel"), "no reply"},
        {"a peer the check refuses", [](const Ipc::Peer&) { return false; }, "no reply"},
        {"the app", [](const Ipc::Peer& peer) { return peer.pid == ::getpid(); }, R"({"ok":true,"v":1})"},
    };
    for (const auto& c : cases) {
        UpdaterServer server(socket, service, c.isApp);
        EXPECT_EQ(callUpdater(endpoint, relaunch), c.reply) << c.name;
    }
    EXPECT_EQ(relaunches, 1);
}

// Every program of a signed bundle passes the signature check, the Signer and the Updater too;
// of them only the app calls the Updater, and only it is heard.
TEST_F(UpdaterPeers, OfTheSignedBundleOnlyTheAppIsHeard)
{
    const testing::TestPKI pki;
    const LinuxCodeSigning signing(pki.anchorPEM());
    const auto bundle = folder.path() / "Tarvel";
    const char* const programs[] = {"tarvel", "tarvel-signer", "tarvel-updater"};
    std::filesystem::create_directory(bundle);
    for (const auto* program : programs)
        std::filesystem::copy_file(TARVEL_IPC_PEER, bundle / program);
    BundleSignature::sign(bundle, std::string(BuildSettings::bundleIdentifier),
                          pki.identity(std::string(BuildSettings::teamIdentifier)));
    UpdaterServer server(socket, service, signedAppCaller(signing, bundle / "tarvel"));
    for (const auto* program : programs) {
        const std::string expected = std::string_view(program) == "tarvel" ? R"({"ok":true,"v":1})" : "closed";
        EXPECT_EQ(testing::PeerTricks::call(bundle / program, socket, relaunch), expected) << program;
    }
    EXPECT_EQ(relaunches, 1);
}

TEST_F(UpdaterPeers, RequestsOf8KiBOrMoreAreRefusedUnreadAndOnlyTheAppHearsIt)
{
    auto big = endpoint;
    big.frameLimit = 1 << 20;
    // A request padded with blanks is still a relaunch request as long as it is under 8 KiB.
    const std::string under = relaunch + std::string(8191 - relaunch.size(), ' ');
    const std::string at = under + " ";
    const std::string badRequest = R"({"error":"Bad request.","ok":false,"v":1})";
    {
        UpdaterServer server(socket, service, [](const Ipc::Peer& peer) { return peer.pid == ::getpid(); });
        EXPECT_EQ(callUpdater(big, under), R"({"ok":true,"v":1})");
        EXPECT_EQ(callUpdater(big, at), badRequest);
        EXPECT_EQ(callUpdater(big, std::string(1 << 20, 'x')), badRequest);
    }
    UpdaterServer server(socket, service, [](const Ipc::Peer&) { return false; });
    EXPECT_EQ(callUpdater(big, at), "no reply");
    EXPECT_EQ(relaunches, 1);
}

TEST_F(UpdaterPeers, AFakeAppIsNotHeard)
{
    const testing::PeerTricks tricks;
    UpdaterServer server(socket, service, [&](const Ipc::Peer& peer) { return peer.program == tricks.trusted(); });
    for (const auto& trick : testing::PeerTricks::all()) {
        const auto seen = tricks.play(trick, socket, relaunch);
        EXPECT_EQ(seen, trick.mode == "call" ? R"({"ok":true,"v":1})" : "closed") << trick.name;
    }
    EXPECT_EQ(relaunches, 1);
}

// Connections of a program that is not the app, each sending only a frame header, keep coming
// while the app calls: none of them holds a place the app's call needs.
TEST_F(UpdaterPeers, AFloodOfStalledCallersLeavesTheAppItsAnswer)
{
    const testing::PeerTricks tricks;
    UpdaterServer server(socket, service, [](const Ipc::Peer& peer) { return peer.pid == ::getpid(); });
    const testing::PeerTricks::Flood flood(tricks, socket, 600);
    EXPECT_EQ(callUpdater(endpoint, relaunch), R"({"ok":true,"v":1})");
    EXPECT_EQ(relaunches, 1);
}

} // namespace
} // namespace tarvel
