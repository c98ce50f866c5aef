// tarvel-updater: installs published updates and reopens the app after one, for the app alone.
#include "Platform/CodeSign/LinuxCodeSigning.hpp"
#include "Platform/Ipc/IpcEndpoint.hpp"
#include "Updater/Trash.hpp"
#include "Updater/UpdateInstaller.hpp"
#include "Updater/UpdateProtocol.hpp"
#include "Updater/UpdaterServer.hpp"
#include "Updater/UpdaterService.hpp"

#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <pthread.h>

int main()
{
    using namespace tarvel;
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
        const LinuxCodeSigning signing;
        UpdateInstaller installer({.installedApp = bundle,
                                   .temporaryFolder = std::filesystem::temp_directory_path(),
                                   .trash = Trash::homeTrash(),
                                   .download = {}},
                                  signing);
        installer.sweepLeftovers();
        UpdaterService service(installer, UpdaterService::relaunchApp(appProgram));
        UpdaterServer server(endpoint->socket, service, signedAppCaller(signing, appProgram));
        int received = 0;
        sigwait(&endSignals, &received);
        server.stop();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "tarvel-updater: %s\n", failure.what());
        return 1;
    }
    return 0;
}
