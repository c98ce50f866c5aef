#pragma once

#include "Updater/UpdateProtocol.hpp"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <span>
#include <stdexcept>
#include <sys/types.h>

namespace tarvel {

// Carries out one "install" request. Runs on a thread of its own and may block it for as long
// as the download and the checks take.
class Installer {
public:
    // A refusal whose what() is the sentence the app shows.
    struct Problem : std::runtime_error {
        explicit Problem(const std::string& sentence) : std::runtime_error(sentence) {}
    };

    virtual ~Installer() = default;
    // The installed app's path. Throws Problem for a refusal; any other exception is a failure
    // without a sentence of its own.
    virtual std::filesystem::path install(const UpdateRequest& request) = 0;
};

// Serves the Updater's requests: "install" through the installer on a thread of its own, and
// once an install has succeeded, the reopening of the app that asked for it; "relaunch" by
// starting a waiter that reopens the app once it has ended. Keeps no state between requests.
// Which peer may call is decided before a request gets here.
class UpdaterService {
public:
    // Gets the reply's JSON bytes; called exactly once per request, from any thread.
    using Reply = std::function<void(std::span<const std::uint8_t> reply)>;
    // Starts the relaunch waiter for a pid; true only when it runs.
    using Relaunch = std::function<bool(pid_t pid)>;
    // Called once an install has swapped the new app in, before its reply goes out: the bundle
    // the Updater runs from is then the old one.
    using Replaced = std::function<void()>;

    UpdaterService(Installer& installer, Relaunch relaunch, Replaced replaced = {});
    // Waits for installs still running, so none outlives the installer it uses.
    ~UpdaterService();
    UpdaterService(const UpdaterService&) = delete;
    UpdaterService& operator=(const UpdaterService&) = delete;

    // Returns at once: an install answers from its own thread when it ends. `caller` is the
    // process that sent the request, as its connection was taken: after a successful install
    // it is reopened once it has ended, so the app makes no call from its replaced program. An
    // install whose app can't be reopened answers ok with the relaunch's failure as its error.
    void handle(std::span<const std::uint8_t> request, pid_t caller, Reply reply);

    // Relaunch by the waiter that runs the app's program from its bundle.
    static Relaunch relaunchApp(std::filesystem::path appProgram);

private:
    void startInstall(UpdateRequest request, pid_t caller, Reply reply);
    void runInstall(const UpdateRequest& request, pid_t caller, const Reply& reply);
    void afterSwap(pid_t caller, UpdateReply& answer) const;

    Installer& installer_;
    Relaunch relaunch_;
    Replaced replaced_;
    std::mutex lock_;
    std::condition_variable installsEnded_;
    int installsRunning_ = 0;
};

} // namespace tarvel
