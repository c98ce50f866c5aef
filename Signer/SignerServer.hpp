#pragma once

#include "Platform/Ipc/IpcServer.hpp"
#include "Signer/SignerService.hpp"
#include "TarvelKit/Signing/CodeSigningServices.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace tarvel {

// Who may talk to the Signer: a program of the Signer's own bundle, the bundle it runs from now
// or the one it was started from (an update swaps the two while it runs), that passes the caller
// check, which verifies that bundle. A development build, whose programs carry no product
// signature, may name its own build tree, and then any program of that tree passes too. Release
// builds leave it unset.
struct CallerPolicy {
    const CodeSigningServices* codeSigning = nullptr;
    std::optional<std::filesystem::path> trustedBuildTree;
    // The bundle the Signer was started from.
    std::optional<std::filesystem::path> startedFrom = std::nullopt;

    bool allows(const Ipc::Peer& peer) const;

    // The folder of the program this process runs now.
    static std::filesystem::path runningBundle();
};

// The Signer on its socket: each caller is checked on the identity its connection was made
// with, before its request reaches the service; a caller that fails the check gets a refusal
// and nothing else.
class SignerServer {
public:
    SignerServer(std::filesystem::path socket, SignerService& service, CallerPolicy callers);

    void stop() { server_.stop(); }

    // How the Signer hears callers that pass the policy.
    static Ipc::ServerRules rules(CallerPolicy callers);
    // Hands a request that was let in to the service and answers it.
    static Ipc::Server::Handler handler(SignerService& service);

private:
    Ipc::Server server_;
};

} // namespace tarvel
