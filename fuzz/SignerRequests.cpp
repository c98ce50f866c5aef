// The Signer's request reader over a real socket pair, as its server runs it on a connection:
// the frame is read from the caller's bytes, decoded and served by the Signer on a wallet of its
// own. Whatever arrives behind the challenge written back, the Signer answers with at most one
// frame, and any answer is a reply record of version 1. The first input byte picks how the rest
// arrives: as it is (any stream, broken frames included), or as the payload of one well-formed
// frame.
#include "Platform/DeviceKey/DeviceKey.hpp"
#include "Platform/Ipc/IpcChallenge.hpp"
#include "Platform/Ipc/IpcServer.hpp"
#include "Platform/Presence/LinuxPresence.hpp"
#include "Signer/SignerServer.hpp"
#include "fuzz/FuzzCheck.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

using namespace tarvel;

namespace {

// One private folder for the run; each input starts without a wallet.
const std::filesystem::path& home()
{
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarvel-fuzz-XXXXXX").string();
        fuzz::require(::mkdtemp(pattern.data()) != nullptr, "a private folder");
        return std::filesystem::path(pattern);
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > 8192)
        return 0;
    const bool framed = (data[0] & 1) != 0;
    ++data;
    --size;

    std::error_code ignored;
    std::filesystem::remove_all(home() / "signer", ignored);
    const DeviceKey deviceKey(home() / "device");
    const LinuxPresence presence;
    SignerService service(SignerSettings{home() / "signer" / "wallet.sealed", "fuzz.salt", 1, 15}, deviceKey,
                          presence);

    int ends[2];
    fuzz::require(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0, "socketpair");
    const int on = 1;
    fuzz::require(::setsockopt(ends[1], SOL_SOCKET, SO_PASSCRED, &on, sizeof on) == 0, "credentials");
    // Any caller of this user is heard: the reader and the Signer are what is under test.
    std::thread signer(
        [&] { Ipc::Server::serveConnection(ends[1], SignerServer::handler(service), Ipc::ServerRules{}); });

    // The caller's side: the challenge written back, then the input. The Signer may close before
    // all of it is written, when what it read already failed.
    const auto challenge = Ipc::readFrame(ends[0], Ipc::challengeSize);
    fuzz::require(challenge.payload && challenge.payload->size() == Ipc::challengeSize, "a challenge");
    const std::span<const std::uint8_t> input(data, size);
    if (framed)
        Ipc::writeFrames(ends[0], {*challenge.payload, input});
    else if (Ipc::writeFrame(ends[0], *challenge.payload)) {
        [[maybe_unused]] const auto sent = ::send(ends[0], data, size, MSG_NOSIGNAL);
    }
    ::shutdown(ends[0], SHUT_WR);

    const auto reply = Ipc::readFrame(ends[0]);
    if (reply.payload) {
        try {
            const auto record = SignerReply::fromWireText(
                {reinterpret_cast<const char*>(reply.payload->data()), reply.payload->size()});
            fuzz::require(record.v == 1, "a reply of version 1");
        } catch (const std::exception&) {
            fuzz::require(false, "the reply is a reply record");
        }
        fuzz::require(!Ipc::readFrame(ends[0]).payload, "one reply at most");
    }
    signer.join();
    ::close(ends[0]);
    return 0;
}
