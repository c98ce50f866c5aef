#pragma once

#include "Platform/Ipc/IpcServer.hpp"
#include "TarvelKit/Signing/CodeSigningServices.hpp"
#include "Updater/UpdaterService.hpp"

#include <filesystem>
#include <functional>

namespace tarvel {

// Who may call the Updater: true for the app only.
using CallerTest = std::function<bool(const Ipc::Peer& peer)>;

// The app's own program, `appProgram` of the Updater's bundle, in a bundle signed by the
// product's team under the app's identifier, as the caller check sees it. No other program is
// looked at: the bundle's others, signed with it, never call the Updater.
CallerTest signedAppCaller(const CodeSigningServices& services, std::filesystem::path appProgram);

// The Updater on its socket. A caller that fails `isApp` on the identity its connection was made
// with gets no reply and no look at its bytes, which closes its call; the app's requests go to
// the service. Requests of 8192 bytes or more are answered "Bad request." unread.
class UpdaterServer {
public:
    UpdaterServer(std::filesystem::path socket, UpdaterService& service, CallerTest isApp);

    void stop() { server_.stop(); }

    static Ipc::ServerRules rules(CallerTest isApp);
    static Ipc::Server::Handler handler(UpdaterService& service);

private:
    Ipc::Server server_;
};

} // namespace tarvel
