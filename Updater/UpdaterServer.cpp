/*
 * Builds the Updater's Ipc server from three pieces: a caller test, the server rules and a handler
 * that passes each request, with the caller's pid, to the UpdaterService.
 */
#include "Updater/UpdaterServer.hpp"

#include "Platform/CodeSign/LinuxCodeSigning.hpp"
#include "TarvelKit/Signing/CallerCheck.hpp"

namespace tarvel {

CallerTest signedAppCaller(const CodeSigningServices& services, std::filesystem::path appProgram)
{
    // services is captured by reference, so it must outlive the test. An empty appProgram refuses
    // every peer. The signing check runs only for a peer whose program matches.
    return [&services, appProgram = std::move(appProgram)](const Ipc::Peer& peer) {
        return !appProgram.empty() && peer.program == appProgram
            && CallerCheck::allows(services, LinuxCodeSigning::auditToken(peer));
    };
}

Ipc::ServerRules UpdaterServer::rules(CallerTest isApp)
{
    Ipc::ServerRules rules;
    rules.callers = std::move(isApp);
    // One below requestLimit, so 8191 for a limit of 8192, in step with handle's own refusal at
    // 8192 or more.
    rules.frameLimit = UpdaterXPC::requestLimit - 1;
    rules.oversize = UpdateReply{.v = 1, .ok = false, .error = "Bad request.", .path = std::nullopt}.wireText();
    return rules;
}

Ipc::Server::Handler UpdaterServer::handler(UpdaterService& service)
{
    // The responder is copied into the Reply, so an install can answer from its own thread after
    // this handler has returned.
    return [&service](SecureBytes request, Ipc::Server::Responder responder) {
        service.handle(request, responder.peer().pid,
                       [responder](std::span<const std::uint8_t> reply) { responder.answer(reply); });
    };
}

UpdaterServer::UpdaterServer(std::filesystem::path socket, UpdaterService& service, CallerTest isApp)
    : server_(std::move(socket), handler(service), rules(std::move(isApp)))
{
}

} // namespace tarvel
