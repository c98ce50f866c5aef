#include "Updater/AppOnlyHandler.hpp"

#include "Platform/CodeSign/LinuxCodeSigning.hpp"
#include "Platform/Ipc/IpcConnection.hpp"
#include "Platform/CodeSign/support/TestPKI.hpp"
#include "Platform/support/PrivateFolder.hpp"

#include <gtest/gtest.h>

#include <atomic>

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

TEST(UpdaterPeers, OnlyTheAppGetsAnAnswer)
{
    testing::PrivateFolder folder;
    const auto socket = folder.path() / "updater";
    const Ipc::Endpoint endpoint{socket, testing::thisProgram()};
    const testing::TestPKI pki;
    const LinuxCodeSigning signing(pki.anchorPEM());
    CountingInstaller installer;
    std::atomic<int> relaunches = 0;
    UpdaterService service(installer, [&](pid_t) { return ++relaunches, true; });
    const std::string relaunch = R"({"v":1,"kind":"relaunch","pid":4242})";

    const struct {
        const char* name;
        CallerTest isApp;
        std::string reply;
    } cases[] = {
        // This test program is signed by nobody: the real caller check turns it away.
        {"unsigned program", signedAppCaller(signing), "no reply"},
        {"a peer the check refuses", [](const Ipc::Peer&) { return false; }, "no reply"},
        {"the app", [](const Ipc::Peer& peer) { return peer.pid == ::getpid(); }, R"({"ok":true,"v":1})"},
    };
    for (const auto& c : cases) {
        Ipc::Server server(socket, appOnlyHandler(service, c.isApp));
        EXPECT_EQ(callUpdater(endpoint, relaunch), c.reply) << c.name;
    }
    EXPECT_EQ(relaunches, 1);
}

} // namespace
} // namespace tarvel
