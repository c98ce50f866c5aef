#pragma once

#include "Platform/Ipc/IpcEndpoint.hpp"
#include "Platform/Ipc/ServiceStart.hpp"
#include "TARVEL/Chain/Net/JSONValue.hpp"
#include "TARVEL/Model/Timers.hpp"
#include "TARVEL/Model/UpdateClient.hpp"
#include "Updater/UpdateProtocol.hpp"

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QSettings;

namespace tarvel {

// The road to the Updater service: one request, one reply. Blocks the calling thread (a worker,
// never the GUI thread) until the Updater answers or is found unreachable; there is no time-out,
// as an install takes as long as the download does. Never throws: a service that cannot be
// reached answers "The updater isn't running.", a missing or unreadable reply "Update failed.".
class UpdaterLink {
public:
    virtual ~UpdaterLink() = default;
    virtual UpdateReply callUpdater(const UpdateRequest& request) = 0;

    // The Updater at `endpoint`, a new connection for each call, started with `launch` when
    // nothing answers there; none: never reachable.
    static std::shared_ptr<UpdaterLink> socket(std::optional<Ipc::Endpoint> endpoint,
                                               std::optional<Ipc::ServiceLaunch> launch = std::nullopt);
    // The app's own: the Updater's socket in the user's runtime directory, served by the
    // bundle's own tarvel-updater program and nothing else, which the first call starts when
    // nothing answers there.
    static std::shared_ptr<UpdaterLink> standard();
};

// What the update client needs from the world outside it. Tests give it temporary settings, a
// clock and timers they move by hand, a loopback feed and a fake Updater.
struct UpdateServices {
    std::shared_ptr<QSettings> settings;
    std::shared_ptr<Timers> timers;
    std::shared_ptr<UpdaterLink> updater;
    // The feed's address, from the bundle's information key "TARVELUpdateURL"; empty when the
    // bundle names none. Checked before every request.
    std::string feedURL;
    // The running app's version ("0" when the bundle has none) and the operating system's, as
    // dotted numbers.
    std::string runningVersion;
    std::string systemVersion;
    // Reads the feed; throws on any failure. Runs on a worker.
    std::function<JSONValue(const std::string& url)> fetchFeed;
    // Wall-clock time, for the once-an-hour limit.
    std::function<std::chrono::system_clock::time_point()> now;
    // Ends the app the ordinary way (the event loop quits).
    std::function<void()> quit;

    // The app's own: the user's settings, real timers and clock, the bundle's feed and version,
    // the kernel's version, the HTTPS client, the Updater's socket.
    static UpdateServices standard();
};

// The app's update client. It reads the update feed, publishes an update on offer, installs it
// through the Updater when the user asks or, once per version, by itself while the panel is
// closed, and after a successful install records the new version under "updatedTo" and quits:
// the Updater reopens the app, the install's caller, once it has ended. Lives on the GUI thread
// for the life of the app; feed reads and Updater calls run on workers.
//
// How the app drives it:
//   - start-up: construct it, call consumeUpdatedTo() once (a version means "Updated to
//     <version>"), then start() (not in the screenshot mode);
//   - the panel controller: setPanelOpen() once, and check(false) each time the panel opens;
//   - the settings page: autoUpdate()/setAutoUpdate() for "Install updates automatically", and
//     check(true) for "Check now";
//   - the update card: state() and its sentence(), install() for "Update", dismiss() to close a
//     failure.
class Updates : public QObject, public UpdateClient {
    Q_OBJECT

public:
    // The update on offer, as the feed gave it.
    struct Latest {
        std::string version;
        std::string url;
        std::string sha256;
        std::int64_t size = 0; // 0 when the feed gives none
        std::string notes;     // empty when the feed gives none
        friend bool operator==(const Latest&, const Latest&) = default;
    };

    // What the screens show: nothing (idle), an update on offer, an install running, or the
    // sentence of the last failed install.
    class State {
    public:
        enum class Kind { available, failed, idle, installing };

        State() = default;
        static State available(Latest latest);
        static State failed(std::string sentence);
        static State installing();

        Kind kind() const { return kind_; }
        bool is(Kind kind) const { return kind_ == kind; }
        // The update on offer; none unless available.
        const std::optional<Latest>& latest() const { return latest_; }
        // The line the update card shows: "Tarvel <version> is available", "Checking and
        // installing the update…", the failure's sentence, or nothing while idle.
        QString sentence() const;

        friend bool operator==(const State&, const State&) = default;

    private:
        Kind kind_ = Kind::idle;
        std::optional<Latest> latest_;
        std::string failure_;
    };

    Q_PROPERTY(tarvel::Updates::State state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool autoUpdate READ autoUpdate WRITE setAutoUpdate NOTIFY autoUpdateChanged)

    // Starts idle, with autoUpdate from the setting "autoUpdate" (true unless it holds false).
    explicit Updates(UpdateServices services, QObject* parent = nullptr);
    ~Updates() override;

    static constexpr std::chrono::seconds checkPause{3600};
    static constexpr std::chrono::seconds checkInterval{21600};

    static constexpr const char* updateFailed = "Update failed.";
    static constexpr const char* notRunning = "The updater isn't running.";
    static constexpr const char* notReopened =
        "The update is installed, but Tarvel couldn't reopen itself. Quit Tarvel and open it again.";

    State state() const { return state_; }
    // Whether this build checks for updates at all: its bundle names a feed, on the product's own
    // site. Without one nothing is ever asked for or offered.
    bool checksForUpdates() const;
    bool autoUpdate() const { return autoUpdate_; }
    // Stores every assignment under "autoUpdate".
    void setAutoUpdate(bool on);
    // Answers whether the panel is shown; until set, it never is. Automatic installs wait for
    // the panel to be closed.
    void setPanelOpen(std::function<bool()> panelOpen) override;
    // When the feed was last requested.
    std::optional<std::chrono::system_clock::time_point> checkedAt() const { return checkedAt_; }

    // Checks now, unforced, and forced every checkInterval from now on.
    void start() override;
    // Reads the feed and publishes what it offers. Unforced, it does nothing within checkPause
    // of the last request. A feed that cannot be read or breaks a rule changes nothing. A newer
    // version is offered (unless an install runs) and, with autoUpdate on and the panel closed,
    // installed once per version. `then` runs on the GUI thread when the check (and an install
    // it started) is over.
    void check(bool force, std::function<void()> then);
    void check(bool force) override { check(force, {}); }
    // Installs the update on offer; does nothing unless one is. On success the app quits, to be
    // reopened by the Updater, or stays open saying it couldn't be; a failure shows as `failed`.
    // `then` runs when it is over (unless the app is quitting).
    void install(std::function<void()> then = {});
    // Closes a failure (the update card's dismiss).
    void dismiss();

    // The version just installed, once: reads "updatedTo" and removes it; the version only when it
    // is the one running now (an install that did not take gives nothing).
    std::optional<std::string> consumeUpdatedTo() override;

    // The update a feed offers, or none when it breaks a rule. `systemVersion` is checked
    // against the feed's "minOS".
    static std::optional<Latest> readFeed(const JSONValue& feed, std::string_view systemVersion);
    // True when the system's major.minor.patch is at least the one `minOS` names.
    static bool meetsMinOS(std::string_view minOS, std::string_view systemVersion);

signals:
    void stateChanged();
    void autoUpdateChanged();

private:
    void setState(State state);
    void offer(const Latest& latest, const std::function<void()>& then);
    void installed(const UpdateReply& reply, const std::string& version, const std::function<void()>& then);

    UpdateServices services_;
    State state_;
    bool autoUpdate_ = true;
    std::function<bool()> panelOpen_;
    std::optional<std::chrono::system_clock::time_point> checkedAt_;
    std::unique_ptr<Timers::Pending> timer_;
};

} // namespace tarvel
