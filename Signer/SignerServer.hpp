#pragma once

#include "Platform/Ipc/IpcServer.hpp"
#include "Signer/SignerService.hpp"
#include "TarvelKit/Signing/CodeSigningServices.hpp"

#include <filesystem>
#include <functional>
#include <optional>

namespace tarvel {

// Who may talk to the Signer. The app signed by the product passes the caller check; a
// development build, whose programs carry no product signature, may name its own build tree,
// and then any program of that tree passes too. Release builds leave it unset.
struct CallerPolicy {
    const CodeSigningServices* codeSigning = nullptr;
    std::optional<std::filesystem::path> trustedBuildTree;

    bool allows(const Ipc::Peer& peer) const;
};

// The Signer on its socket: every connection's caller is checked before its request is read
// into the service; a caller that fails the check gets a refusal and nothing else.
class SignerServer {
public:
    SignerServer(std::filesystem::path socket, SignerService& service, CallerPolicy callers);

    void stop() { server_.stop(); }

private:
    void serve(SecureBytes request, const Ipc::Server::Responder& responder);

    SignerService& service_;
    CallerPolicy callers_;
    Ipc::Server server_;
};

} // namespace tarvel
