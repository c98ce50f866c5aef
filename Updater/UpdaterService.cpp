/*
 * Decodes each request and answers a bad or unknown one at once. "relaunch" goes through the
 * Relaunch callback, and "install" goes to a detached thread. That thread runs the installer;
 * after a swap it reopens the caller and calls Replaced, and only then sends the reply.
 * installsRunning_, guarded by lock_, counts those threads, and the destructor waits on
 * installsEnded_ until the count is zero.
 */
#include "Updater/UpdaterService.hpp"

#include "Updater/RelaunchWaiter.hpp"

#include <thread>
#include <utility>

namespace tarvel {
namespace {

const char* const badRequest = "Bad request.";
const char* const unknownRequest = "Unknown request.";
const char* const updateFailed = "Update failed.";
const char* const relaunchFailed = "The app couldn't be reopened.";

UpdateReply failure(std::string sentence)
{
    return UpdateReply{.v = 1, .ok = false, .error = std::move(sentence), .path = std::nullopt};
}

void send(const UpdateReply& reply, const UpdaterService::Reply& to)
{
    // The string stays alive for the whole call, because the span only views its bytes.
    const std::string text = reply.wireText();
    to(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

} // namespace

UpdaterService::UpdaterService(Installer& installer, Relaunch relaunch, Replaced replaced)
    : installer_(installer), relaunch_(std::move(relaunch)), replaced_(std::move(replaced))
{
}

UpdaterService::~UpdaterService()
{
    std::unique_lock guard(lock_);
    // The predicate covers installs that ended before the wait began, as well as spurious wakeups.
    installsEnded_.wait(guard, [&] { return installsRunning_ == 0; });
}

void UpdaterService::handle(std::span<const std::uint8_t> bytes, pid_t caller, Reply reply)
{
    if (bytes.size() >= UpdaterXPC::requestLimit)
        return send(failure(badRequest), reply);
    std::optional<UpdateRequest> request;
    try {
        // Any decoding exception, whether bad JSON, a wrong field type or an out-of-range pid,
        // becomes "Bad request.".
        request = UpdateRequest::fromWireText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const std::exception&) {
        return send(failure(badRequest), reply);
    }
    if (request->kind == "install")
        return startInstall(std::move(*request), caller, std::move(reply));
    if (request->kind == "relaunch") {
        // Ids 0 and 1 are the kernel's and init's: never the app's.
        if (!request->pid || *request->pid < 2)
            return send(failure(badRequest), reply);
        if (!relaunch_(*request->pid))
            return send(failure(relaunchFailed), reply);
        // A successful relaunch answers ok with no error and no path.
        return send(UpdateReply{.v = 1, .ok = true, .error = std::nullopt, .path = std::nullopt}, reply);
    }
    send(failure(unknownRequest), reply);
}

void UpdaterService::startInstall(UpdateRequest request, pid_t caller, Reply reply)
{
    {
        std::lock_guard guard(lock_);
        // The count rises before the thread exists, so the destructor cannot return while a
        // just-spawned install has yet to run.
        ++installsRunning_;
    }
    try {
        // The request is moved into the thread and the reply is copied. The captured this stays
        // valid because the destructor waits for the count to reach zero.
        std::thread([this, request = std::move(request), caller, reply] {
            runInstall(request, caller, reply);
            std::lock_guard guard(lock_);
            // The count drops only after runInstall, reply included, has finished.
            --installsRunning_;
            installsEnded_.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        {
            std::lock_guard guard(lock_);
            // std::thread throws system_error when it cannot start a thread. The count is then
            // undone and the failure is answered here.
            --installsRunning_;
        }
        send(failure(updateFailed), reply);
    }
}

void UpdaterService::runInstall(const UpdateRequest& request, pid_t caller, const Reply& reply)
{
    UpdateReply answer;
    try {
        const auto path = installer_.install(request);
        answer = UpdateReply{.v = 1, .ok = true, .error = std::nullopt, .path = path.string()};
    } catch (const Installer::Problem& problem) {
        // Only a Problem's own sentence reaches the app. Any other exception is reported as
        // "Update failed.".
        answer = failure(problem.what());
    } catch (...) {
        answer = failure(updateFailed);
    }
    if (answer.ok)
        afterSwap(caller, answer);
    try {
        send(answer, reply);
    } catch (...) {
        // A reply that cannot be sent leaves the call unanswered, which the app sees as the
        // service going away; nothing may escape this thread.
    }
}

// The app's program is the old bundle's now, in the Trash, and a call from it would not be let in:
// the caller is reopened on the install's own request, taken before the swap.
void UpdaterService::afterSwap(pid_t caller, UpdateReply& answer) const
{
    bool reopens = false;
    try {
        // A caller below 2 is not reopened. A failed reopening leaves ok true and only sets the
        // error.
        reopens = caller >= 2 && relaunch_(caller);
    } catch (...) {
    }
    if (!reopens)
        answer.error = relaunchFailed;
    try {
        // replaced_ may be empty, because the constructor defaults it to {}.
        if (replaced_)
            replaced_();
    } catch (...) {
    }
}

UpdaterService::Relaunch UpdaterService::relaunchApp(std::filesystem::path appProgram)
{
    return [appProgram = std::move(appProgram)](pid_t pid) {
        // The program path is also passed as the argument list's first entry.
        return RelaunchWaiter::start(pid, appProgram, {appProgram.string()});
    };
}

} // namespace tarvel
