#pragma once

#include "Platform/Ipc/IpcEndpoint.hpp"
#include "Platform/Ipc/ServiceStart.hpp"
#include "Platform/support/PrivateFolder.hpp"
#include "support/HangLimit.hpp"
#include "support/Spawned.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tarvel::testing {

// The real tarvel-signer program, run with its wallet, device key and socket in a private
// folder of its own (or its wallet and device key in the data folder given), and stopped
// (SIGTERM) when the object goes.
class SignerProcess {
public:
    explicit SignerProcess(std::optional<std::filesystem::path> dataHome = std::nullopt)
        : dataHome_(std::move(dataHome))
    {
        const auto started = spawn(TARVEL_SIGNER_PROGRAM, arguments(), {{"XDG_DATA_HOME", this->dataHome().string()}});
        if (!started)
            throw std::runtime_error("tarvel-signer did not start");
        pid_ = *started;
        waitForSocket();
    }

    ~SignerProcess()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }

    // Kills the program outright, as a crash would: its socket file stays behind.
    void killHard()
    {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = 0;
    }

    SignerProcess(const SignerProcess&) = delete;
    SignerProcess& operator=(const SignerProcess&) = delete;

    pid_t pid() const { return pid_; }
    std::filesystem::path socket() const { return folder_.path() / "signer"; }
    // Where its device key lives: $XDG_DATA_HOME/tarvel.
    std::filesystem::path dataHome() const { return dataHome_.value_or(folder_.path() / "data"); }
    // Its options, after argv[0]. Few rounds keep each password check quick; the count is the
    // Signer's own setting.
    std::vector<std::string> arguments() const
    {
        return {"--socket", socket().string(), "--wallet", walletFile().string(), "--password-rounds", "1000"};
    }
    Ipc::Endpoint endpoint() const { return {socket(), TARVEL_SIGNER_PROGRAM}; }
    std::filesystem::path walletFile() const { return dataHome() / "signer" / "wallet.sealed"; }

private:
    // Generous: the program only has to start and listen. The socket file comes a moment before
    // the listening, and a call made in between would find nobody there.
    void waitForSocket() const
    {
        const auto giveUp = std::chrono::steady_clock::now() + hangLimit;
        while (std::chrono::steady_clock::now() < giveUp) {
            if (Ipc::answers(socket()))
                return;
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_)
                throw std::runtime_error("tarvel-signer stopped at start");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        throw std::runtime_error("tarvel-signer never listened");
    }

    PrivateFolder folder_;
    std::optional<std::filesystem::path> dataHome_;
    pid_t pid_ = 0;
};

} // namespace tarvel::testing
