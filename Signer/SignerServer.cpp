#include "Signer/SignerServer.hpp"

#include "Platform/CodeSign/LinuxCodeSigning.hpp"
#include "TarvelKit/Signing/CallerCheck.hpp"

#include <string_view>

namespace tarvel {
namespace {

constexpr std::string_view notAllowed = R"({"v":1,"ok":false,"error":"This program may not use the Signer."})";

bool isInside(const std::filesystem::path& file, const std::filesystem::path& folder)
{
    std::error_code error;
    const auto canonicalFolder = std::filesystem::canonical(folder, error);
    if (error || file.empty())
        return false;
    const auto relative = file.lexically_relative(canonicalFolder);
    return !relative.empty() && *relative.begin() != "..";
}

} // namespace

std::filesystem::path CallerPolicy::runningBundle()
{
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

bool CallerPolicy::allows(const Ipc::Peer& peer) const
{
    if (trustedBuildTree && isInside(peer.program, *trustedBuildTree))
        return true;
    // Only a program of our own bundle is worth a signature check: no other bundle is read.
    const bool ours = isInside(peer.program, runningBundle()) || (startedFrom && isInside(peer.program, *startedFrom));
    // The program checked is the one the connection was accepted with: the token names that
    // process running that program file, and nothing once it runs another.
    return ours && codeSigning && CallerCheck::allows(*codeSigning, LinuxCodeSigning::auditToken(peer));
}

Ipc::ServerRules SignerServer::rules(CallerPolicy callers)
{
    Ipc::ServerRules rules;
    rules.callers = [callers = std::move(callers)](const Ipc::Peer& peer) { return callers.allows(peer); };
    rules.refusal = notAllowed;
    return rules;
}

Ipc::Server::Handler SignerServer::handler(SignerService& service)
{
    return [&service](SecureBytes request, Ipc::Server::Responder responder) {
        const SecureBytes reply = service.handle(request);
        responder.answer(reply);
    };
}

SignerServer::SignerServer(std::filesystem::path socket, SignerService& service, CallerPolicy callers)
    : server_(std::move(socket), handler(service), rules(std::move(callers)))
{
}

} // namespace tarvel
