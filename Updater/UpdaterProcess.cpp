#include "Updater/UpdaterProcess.hpp"

#include "Platform/Ipc/IpcEndpoint.hpp"
#include "Updater/UpdateProtocol.hpp"
#include "Updater/UpdaterServer.hpp"
#include "Updater/UpdaterService.hpp"

#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>
#include <pthread.h>
#include <unistd.h>

namespace tarvel::UpdaterProcess {

int run(const LinuxCodeSigning& signing, const SettingsFor& settingsFor)
{
    // Blocked before any thread starts, so only the wait below sees them.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGTERM);
    sigaddset(&endSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        std::fputs("tarvel-updater: cannot tell where its bundle is.\n", stderr);
        return 1;
    }
    // The Updater sits in the app's bundle folder, next to the app's program.
    const auto bundle = self.parent_path();
    const auto appProgram = bundle / "tarvel";
    const auto endpoint = Ipc::Endpoint::forService(UpdaterXPC::serviceName, self);
    if (!endpoint) {
        std::fputs("tarvel-updater: no private runtime directory ($XDG_RUNTIME_DIR).\n", stderr);
        return 1;
    }
    try {
        UpdateInstaller installer(settingsFor(bundle), signing);
        installer.sweepLeftovers();
        std::optional<UpdaterServer> server;
        // Requests come through the server, so it is there by the time an install ends.
        UpdaterService service(installer, UpdaterService::relaunchApp(appProgram), [&server] {
            server->stop();
            ::kill(::getpid(), SIGTERM);
        });
        server.emplace(endpoint->socket, service, signedAppCaller(signing, appProgram));
        int received = 0;
        sigwait(&endSignals, &received);
        server->stop();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "tarvel-updater: %s\n", failure.what());
        return 1;
    }
    return 0;
}

} // namespace tarvel::UpdaterProcess
