/*
 * Checks an update feed and asks a separate Updater process to install over an IPC socket. check
 * throttles unforced reads, then fetches and validates the feed on a worker. offer compares
 * versions, sets the State and, with auto-update on and the panel closed, starts an install once
 * per version, recording that version in settings. install sends the request through UpdaterLink.
 * installed records the version and quits so the Updater can reopen the app, and consumeUpdatedTo
 * reads that record on the next start.
 */
#include "TARVEL/Model/Updates.hpp"

#include "Platform/Ipc/IpcConnection.hpp"
#include "TARVEL/Chain/Net/BundleInfo.hpp"
#include "TARVEL/Chain/Net/HTTP.hpp"
#include "TARVEL/Chain/Net/JSONReaders.hpp"
#include "TARVEL/Model/Async.hpp"
#include "TarvelKit/Encoding/ASCII.hpp"
#include "TarvelKit/Encoding/Unicode.hpp"

#include <QCoreApplication>
#include <QSettings>
#include <QSysInfo>

#include <algorithm>
#include <array>
#include <utility>

namespace tarvel {
namespace {

const QString autoUpdateKey = QStringLiteral("autoUpdate");
const QString autoTriedKey = QStringLiteral("autoTried");
const QString updatedToKey = QStringLiteral("updatedTo");

// Local failures are given the same shape as the Updater's replies, so installed handles both the
// same way.
UpdateReply failure(std::string sentence)
{
    return UpdateReply{.v = 1, .ok = false, .error = std::move(sentence), .path = std::nullopt};
}

class SocketUpdaterLink final : public UpdaterLink {
public:
    SocketUpdaterLink(std::optional<Ipc::Endpoint> endpoint, std::optional<Ipc::ServiceLaunch> launch)
        : endpoint_(std::move(endpoint)), launch_(std::move(launch))
    {
    }

    UpdateReply callUpdater(const UpdateRequest& request) override
    {
        if (!endpoint_)
            return failure(Updates::notRunning);
        std::string text;
        try {
            // wireText can throw; that case is reported as a bad request without opening a
            // connection.
            text = request.wireText();
        } catch (const std::exception&) {
            return failure("Bad request.");
        }
        // A connection of its own for each call, dropped when the call ends.
        Ipc::Connection connection(*endpoint_, {}, launch_);
        // If the reply callback never sets it, the call reports notRunning. offer relies on
        // exactly this sentence to hand the automatic try back.
        UpdateReply reply = failure(Updates::notRunning);
        connection.send(
            SecureBytes(text.begin(), text.end()),
            [&reply](std::optional<SecureBytes> bytes) { reply = decode(bytes); }, [] {});
        return reply;
    }

private:
    static UpdateReply decode(const std::optional<SecureBytes>& bytes)
    {
        // A connection that answered with nothing counts as a failed update, not as notRunning, so
        // the automatic try stays recorded.
        if (!bytes)
            return failure(Updates::updateFailed);
        try {
            return UpdateReply::fromWireText({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
        } catch (const std::exception&) {
            return failure(Updates::updateFailed);
        }
    }

    std::optional<Ipc::Endpoint> endpoint_;
    std::optional<Ipc::ServiceLaunch> launch_;
};

// Three groups of ASCII digits joined by dots, nothing else.
bool isPlainVersion(std::string_view text)
{
    for (int group = 0; group < 3; ++group) {
        const auto dot = text.find('.');
        const bool last = group == 2;
        if (last != (dot == std::string_view::npos))
            return false;
        const auto digits = text.substr(0, dot);
        if (digits.empty() || !ASCII::allDigits(digits))
            return false;
        // The last group clears the rest of the text; earlier groups drop their digits and the
        // dot.
        text.remove_prefix(last ? text.size() : dot + 1);
    }
    return true;
}

// Major, minor and patch; missing pieces are 0 and pieces past the third do not count.
std::array<std::int64_t, 3> majorMinorPatch(std::string_view version)
{
    const auto pieces = versionPieces(version);
    std::array<std::int64_t, 3> numbers{};
    // At most three pieces are copied; the rest stay 0. For example, "6.1" gives {6, 1, 0}.
    std::copy_n(pieces.begin(), std::min(pieces.size(), numbers.size()), numbers.begin());
    return numbers;
}

// The kernel's release up to its first character that is neither a digit nor a dot:
// "6.1.0-18-amd64" reads as "6.1.0".
std::string kernelVersion()
{
    const std::string release = QSysInfo::kernelVersion().toStdString();
    const auto end = std::find_if(release.begin(), release.end(), [](char c) { return !ASCII::isDigit(c) && c != '.'; });
    return std::string(release.begin(), end);
}

// Run `then` when there is one.
void finish(const std::function<void()>& then)
{
    if (then)
        then();
}

} // namespace

std::shared_ptr<UpdaterLink> UpdaterLink::socket(std::optional<Ipc::Endpoint> endpoint,
                                                 std::optional<Ipc::ServiceLaunch> launch)
{
    return std::make_shared<SocketUpdaterLink>(std::move(endpoint), std::move(launch));
}

std::shared_ptr<UpdaterLink> UpdaterLink::standard()
{
    // The same program path names both the service endpoint and the program launched when nothing
    // answers.
    const auto program = mainBundle() / "tarvel-updater";
    return socket(Ipc::Endpoint::forService(UpdaterXPC::serviceName, program), Ipc::ServiceLaunch{program, {}});
}

UpdateServices UpdateServices::standard()
{
    UpdateServices services;
    services.settings = std::make_shared<QSettings>();
    services.timers = Timers::qt();
    services.updater = UpdaterLink::standard();
    // A missing TARVELUpdateURL entry leaves the URL empty, which checksForUpdates treats as no
    // update checks at all.
    services.feedURL = bundleInfoString(mainBundle(), "TARVELUpdateURL").value_or("");
    services.runningVersion = bundleVersion(mainBundle());
    services.systemVersion = kernelVersion();
    // fetchFeed is called on the worker inside check, never on the GUI thread.
    services.fetchFeed = [](const std::string& url) { return HTTP::json(url); };
    services.now = [] { return std::chrono::system_clock::now(); };
    services.quit = [] { QCoreApplication::quit(); };
    return services;
}

Updates::State Updates::State::available(Latest latest)
{
    State state;
    state.kind_ = Kind::available;
    state.latest_ = std::move(latest);
    return state;
}

Updates::State Updates::State::failed(std::string sentence)
{
    State state;
    state.kind_ = Kind::failed;
    state.failure_ = std::move(sentence);
    return state;
}

Updates::State Updates::State::installing()
{
    State state;
    state.kind_ = Kind::installing;
    return state;
}

QString Updates::State::sentence() const
{
    switch (kind_) {
    case Kind::available:
        // Only available sets latest_, so this case always has it.
        return QStringLiteral("Tarvel %1 is available").arg(QString::fromStdString(latest_->version));
    case Kind::failed:
        return QString::fromStdString(failure_);
    case Kind::installing:
        return QStringLiteral("Checking and installing the update\u2026");
    case Kind::idle:
        break;
    }
    return {};
}

Updates::Updates(UpdateServices services, QObject* parent)
    : QObject(parent), services_(std::move(services))
{
    // Stored as a Boolean, or as its text "true"/"false" in a settings file; anything else is
    // not a choice the user made.
    const QVariant stored = services_.settings->value(autoUpdateKey);
    // A stored string other than "false", such as "no", reads as on. A value of any other type
    // leaves autoUpdate_ at its initial value.
    if (stored.typeId() == QMetaType::Bool)
        autoUpdate_ = stored.toBool();
    else if (stored.typeId() == QMetaType::QString)
        autoUpdate_ = stored.toString() != QStringLiteral("false");
}

Updates::~Updates() = default;

void Updates::setAutoUpdate(bool on)
{
    const bool changed = on != autoUpdate_;
    autoUpdate_ = on;
    // The value is written even when unchanged, but the signal is emitted only on a change.
    services_.settings->setValue(autoUpdateKey, on);
    if (changed)
        emit autoUpdateChanged();
}

void Updates::setPanelOpen(std::function<bool()> panelOpen)
{
    panelOpen_ = std::move(panelOpen);
}

void Updates::start()
{
    // The first check is unforced and obeys the pause. The periodic ones are forced and bypass it.
    check(false);
    timer_ = services_.timers->every(std::chrono::duration_cast<std::chrono::milliseconds>(checkInterval),
                                     [this] { check(true); });
}

void Updates::check(bool force, std::function<void()> then)
{
    const auto now = services_.now();
    // A clock set back since the last request counts as within the pause.
    if (!force && checkedAt_ && now - *checkedAt_ < checkPause)
        return finish(then);
    if (!checksForUpdates())
        return finish(then);
    // The time is recorded before the fetch, so a failed fetch still starts the pause.
    checkedAt_ = now;
    Async::run(
        this,
        [fetch = services_.fetchFeed, url = services_.feedURL, system = services_.systemVersion] {
            return readFeed(fetch(url), system);
        },
        [this, then = std::move(then)](Async::Outcome<std::optional<Latest>> outcome) {
            // An unreachable or broken feed shows nothing; the next unforced check waits out the
            // pause from this attempt.
            if (!outcome.ok() || !outcome.get())
                return finish(then);
            offer(*outcome.get(), then);
        });
}

bool Updates::checksForUpdates() const
{
    return !services_.feedURL.empty() && isTrustedUpdateURL(services_.feedURL);
}

void Updates::offer(const Latest& latest, const std::function<void()>& then)
{
    // A feed that is not newer clears only an available offer. A failed or installing state stays.
    if (!isNewerVersion(latest.version, services_.runningVersion)) {
        if (state_.is(State::Kind::available))
            setState(State());
        return finish(then);
    }
    // An offer that arrives mid-install does not replace the installing state. A failed state is
    // replaced.
    if (!state_.is(State::Kind::installing))
        setState(State::available(latest));
    // With no panelOpen function set, the panel counts as closed.
    const bool panelOpen = panelOpen_ && panelOpen_();
    if (!autoUpdate_ || panelOpen)
        return finish(then);
    // Recorded before the install starts, so a version whose install fails (or never answers)
    // is not tried again by itself; "Update" still is. An Updater that could not be reached or
    // started (or went away during the call: the app cannot tell the two apart) gave no answer,
    // so that try is handed back for the next check.
    const QVariant tried = services_.settings->value(autoTriedKey);
    // The comparison is on the text, so a version already tried never installs by itself again.
    if (tried.toString().toStdString() == latest.version)
        return finish(then);
    services_.settings->setValue(autoTriedKey, QString::fromStdString(latest.version));
    // tried holds the value from before this try, so a notRunning answer restores it, or removes
    // the key when there was none.
    install([this, tried, then] {
        // This matches only a failed state carrying exactly the notRunning sentence.
        if (state_ == State::failed(notRunning)) {
            if (tried.isValid())
                services_.settings->setValue(autoTriedKey, tried);
            else
                services_.settings->remove(autoTriedKey);
        }
        finish(then);
    });
}

void Updates::install(std::function<void()> then)
{
    // Installing starts only from an offer. From any other state, only then runs.
    if (!state_.is(State::Kind::available))
        return finish(then);
    // Copied before setState replaces state_ and its latest.
    const Latest latest = *state_.latest();
    setState(State::installing());
    UpdateRequest request{.v = 1,
                          .kind = "install",
                          .url = latest.url,
                          .sha256 = latest.sha256,
                          .version = latest.version,
                          .size = latest.size,
                          .pid = std::nullopt};
    Async::run(
        this, [link = services_.updater, request] { return link->callUpdater(request); },
        [this, version = latest.version, then = std::move(then)](Async::Outcome<UpdateReply> outcome) {
            // If callUpdater throws, the result is the generic updateFailed sentence.
            installed(outcome.ok() ? outcome.get() : failure(updateFailed), version, then);
        });
}

void Updates::installed(const UpdateReply& reply, const std::string& version, const std::function<void()>& then)
{
    if (!reply.ok) {
        // A failure with an empty sentence shows updateFailed instead.
        const bool hasSentence = reply.error && !reply.error->empty();
        setState(State::failed(hasSentence ? *reply.error : updateFailed));
        return finish(then);
    }
    // Written through before the app goes, so the next start finds it.
    services_.settings->setValue(updatedToKey, QString::fromStdString(version));
    services_.settings->sync();
    // The Updater reopens the app once it has ended. Quitting with nobody to reopen it would
    // leave the user without it: it stays open and says how to finish instead.
    if (reply.error) {
        setState(State::failed(notReopened));
        return finish(then);
    }
    // On this path then is never run.
    services_.quit();
}

void Updates::dismiss()
{
    setState(State());
}

std::optional<std::string> Updates::consumeUpdatedTo()
{
    if (!services_.settings->contains(updatedToKey))
        return std::nullopt;
    const std::string version = services_.settings->value(updatedToKey).toString().toStdString();
    // The record is removed even when it does not match. For example, a record of "2.0.0" while
    // "1.9.0" runs returns nothing, and nothing is left behind.
    services_.settings->remove(updatedToKey);
    if (version != services_.runningVersion)
        return std::nullopt;
    return version;
}

void Updates::setState(State state)
{
    // Setting an equal state emits nothing.
    if (state == state_)
        return;
    state_ = std::move(state);
    emit stateChanged();
}

std::optional<Updates::Latest> Updates::readFeed(const JSONValue& feed, std::string_view systemVersion)
{
    if (!feed.isObject())
        return std::nullopt;
    const auto version = jsonString(feed, "version", 20);
    if (!version || !isPlainVersion(*version))
        return std::nullopt;
    const auto url = jsonString(feed, "url", 300);
    if (!url || !isTrustedUpdateURL(*url))
        return std::nullopt;
    const auto sha256 = jsonString(feed, "sha256", 64);
    // Exactly 64 characters are required; the characters themselves are not checked here.
    if (!sha256 || Unicode::characterCount(*sha256) != 64)
        return std::nullopt;
    // Only a notarized field that reads as false rejects the feed. A missing field passes.
    if (const JSONValue* notarized = feed.find("notarized"); notarized && notarized->boolean() == false)
        return std::nullopt;
    // A feed without minOS suits every system.
    if (const auto minOS = jsonString(feed, "minOS", 10); minOS && !meetsMinOS(*minOS, systemVersion))
        return std::nullopt;
    // A missing size becomes 0, and missing notes become empty.
    return Latest{.version = *version,
                  .url = *url,
                  .sha256 = *sha256,
                  .size = jsonInt(feed, "size").value_or(0),
                  .notes = jsonString(feed, "notes", 400).value_or("")};
}

bool Updates::meetsMinOS(std::string_view minOS, std::string_view systemVersion)
{
    // The arrays compare piece by piece from the left. Kernel "6.1.0" against minOS "5.15"
    // compares {6,1,0} with {5,15,0} and passes, because 6 is greater than 5.
    return majorMinorPatch(systemVersion) >= majorMinorPatch(minOS);
}

} // namespace tarvel
