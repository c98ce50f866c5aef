// tarvel-signer: holds the wallet's sealed recovery phrase and signs only what the app's user
// confirmed, for callers that pass the caller check.
#include "Platform/CodeSign/LinuxCodeSigning.hpp"
#include "Platform/DeviceKey/DeviceKey.hpp"
#include "Platform/Ipc/IpcEndpoint.hpp"
#include "Platform/Presence/LinuxPresence.hpp"
#include "Signer/SignerServer.hpp"
#include "TarvelKit/Encoding/ASCII.hpp"
#include "TarvelKit/Signing/SignerXPC.hpp"

#include <sys/prctl.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <exception>
#include <stdexcept>
#include <string_view>

namespace {

using namespace tarvel;

struct Options {
    std::filesystem::path socket;
    SignerSettings settings;
};

// A development build has no product signature, so its Signer may accept callers by where they
// live instead: every program inside the build tree it was built in. Only a build configured for
// it says so (TARVEL_SIGNER_TRUST_BUILD_TREE), and the tests' own Signer.
#ifdef TARVEL_SIGNER_TRUSTED_TREE
constexpr std::string_view trustedBuildTree = TARVEL_SIGNER_TRUSTED_TREE;
#else
constexpr std::string_view trustedBuildTree;
#endif

// The longest an unlocked wallet goes without a look: besides its auto-lock time, a wallet file
// that went away locks it.
constexpr std::chrono::milliseconds idleCheck = std::chrono::seconds(10);

void usage()
{
    std::fputs("usage: tarvel-signer [--socket PATH] [--wallet FILE] [--password-rounds N] [--vault-salt TEXT]\n",
               stderr);
}

// The options as given; a wallet and a socket that are not given are settled afterwards.
std::optional<Options> parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--socket")
            options.socket = value;
        else if (name == "--wallet")
            options.settings.walletFile = value;
        else if (name == "--vault-salt")
            options.settings.vaultSalt = value;
        else if (name == "--password-rounds") {
            auto rounds = ASCII::decimalUInt64(value);
            if (!rounds || *rounds == 0 || *rounds > 0xffffffffu)
                return std::nullopt;
            options.settings.passwordRounds = static_cast<std::int64_t>(*rounds);
        } else
            return std::nullopt;
    }
    if (argc % 2 == 0)
        return std::nullopt;
    return options;
}

// The wallet under the user's data folder unless one was given, and the socket of that wallet's
// own Signer in the user's runtime folder unless one was given. Throws when either can't be had.
void settle(Options& options)
{
    if (options.settings.walletFile.empty())
        options.settings.walletFile = SignerSettings::defaultWalletFile();
    if (!options.socket.empty())
        return;
    const auto endpoint = Ipc::Endpoint::forService(SignerXPC::serviceFor(options.settings.walletFile), {});
    if (!endpoint)
        throw std::runtime_error("no private runtime directory ($XDG_RUNTIME_DIR).");
    options.socket = endpoint->socket;
}

CallerPolicy callers(const CodeSigningServices& codeSigning)
{
    CallerPolicy policy{&codeSigning, std::nullopt, CallerPolicy::runningBundle()};
    if (trustedBuildTree.empty())
        return policy;
    policy.trustedBuildTree = std::filesystem::path(trustedBuildTree);
    std::fprintf(stderr, "tarvel-signer: development build, accepting every caller in %.*s\n",
                 static_cast<int>(trustedBuildTree.size()), trustedBuildTree.data());
    return policy;
}

// Waits for SIGTERM or SIGINT, locking an idle wallet in between: when its auto-lock time is up,
// not at the next look after it.
void serveUntilStopped(SignerService& service)
{
    using std::chrono::milliseconds;
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    for (;;) {
        milliseconds wait = idleCheck;
        if (const auto left = service.lockIfIdle())
            wait = std::clamp(std::chrono::ceil<milliseconds>(*left), milliseconds(1), idleCheck);
        const timespec pause{static_cast<std::time_t>(wait.count() / 1000),
                             static_cast<long>(wait.count() % 1000) * 1000000L};
        if (sigtimedwait(&stops, nullptr, &pause) >= 0)
            return;
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Before anything is read or made: no other process of the user may read this one's memory
    // (the unlocked phrase is in it) or attach to it, and it leaves no core dump. Its program
    // can't be read through /proc by them either, so the app checks who listens by user.
    if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
        std::fputs("tarvel-signer: can't close itself to other processes.\n", stderr);
        return 1;
    }
    // Blocked before any thread starts so that only sigtimedwait takes them.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    auto options = parse(argc, argv);
    if (!options) {
        usage();
        return 2;
    }
    try {
        settle(*options);
        const DeviceKey deviceKey(DeviceKey::defaultFolder());
        const LinuxPresence presence;
        const LinuxCodeSigning codeSigning;
        SignerService service(options->settings, deviceKey, presence);
        SignerServer server(options->socket, service, callers(codeSigning));
        serveUntilStopped(service);
        server.stop();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tarvel-signer: %s\n", error.what());
        return 1;
    }
    return 0;
}
