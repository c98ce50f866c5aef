#include "Signer/SignerServer.hpp"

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

bool CallerPolicy::allows(const Ipc::Peer& peer) const
{
    if (trustedBuildTree && isInside(peer.program, *trustedBuildTree))
        return true;
    return codeSigning && CallerCheck::allows(*codeSigning, static_cast<std::int32_t>(peer.pid));
}

SignerServer::SignerServer(std::filesystem::path socket, SignerService& service, CallerPolicy callers)
    : service_(service)
    , callers_(std::move(callers))
    , server_(std::move(socket), [this](SecureBytes request, Ipc::Server::Responder responder) {
        serve(std::move(request), responder);
    })
{
}

void SignerServer::serve(SecureBytes request, const Ipc::Server::Responder& responder)
{
    if (!callers_.allows(responder.peer())) {
        responder.answer({reinterpret_cast<const std::uint8_t*>(notAllowed.data()), notAllowed.size()});
        return;
    }
    const SecureBytes reply = service_.handle(request);
    responder.answer(reply);
}

} // namespace tarvel
