#pragma once

#include "Platform/Ipc/IpcServer.hpp"
#include "TarvelKit/Signing/CodeSigningServices.hpp"
#include "Updater/UpdaterService.hpp"

#include <functional>

namespace tarvel {

// Who may call the Updater: true for the app only.
using CallerTest = std::function<bool(const Ipc::Peer& peer)>;

// The app signed by the product's team under the app's identifier, as the caller check sees it.
CallerTest signedAppCaller(const CodeSigningServices& services);

// The socket handler of the Updater: a request from a peer that fails `isApp` is dropped without
// a reply or a look at its bytes, which closes the caller's call; the app's go to the service.
Ipc::Server::Handler appOnlyHandler(UpdaterService& service, CallerTest isApp);

} // namespace tarvel
