#include "Updater/AppOnlyHandler.hpp"

#include "TarvelKit/Signing/CallerCheck.hpp"

namespace tarvel {

CallerTest signedAppCaller(const CodeSigningServices& services)
{
    return [&services](const Ipc::Peer& peer) { return CallerCheck::allows(services, peer.pid); };
}

Ipc::Server::Handler appOnlyHandler(UpdaterService& service, CallerTest isApp)
{
    return [&service, isApp = std::move(isApp)](SecureBytes request, Ipc::Server::Responder responder) {
        if (!isApp(responder.peer()))
            return;
        service.handle(request, [responder](std::span<const std::uint8_t> reply) { responder.answer(reply); });
    };
}

} // namespace tarvel
