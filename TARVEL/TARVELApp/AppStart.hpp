#pragma once

// The app's start-up, in its one order. The pieces it makes and starts sit behind AppParts, so
// the order and the delayed steps are tested with a recording fake.

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace tarvel {

class AppParts {
public:
    virtual ~AppParts() = default;

    virtual void installKeyMonitor() = 0;
    virtual void makeModel() = 0;
    virtual void makeUpdates() = 0;
    // The panel controller, with the model and the update client; the panel stays closed.
    virtual void makePanel() = 0;
    // The first reading of the Signer's status, which marks the model loaded.
    virtual void pollStatus() = 0;
    virtual void startStatusTimer() = 0;
    virtual void startUpdates() = 0;
    virtual std::optional<std::string> consumeUpdatedTo() = 0;
    virtual bool trayAvailable() const = 0;

    virtual void showPanel() = 0;
    virtual void showToast(const QString& text) = 0;
    // The screenshot mode's run, which ends the process.
    virtual void runScreenshot(bool dark) = 0;
    // Runs `call` once on the GUI thread's event loop, `delay` from now.
    virtual void after(std::chrono::milliseconds delay, std::function<void()> call) = 0;
};

namespace AppStart {

inline constexpr std::chrono::milliseconds showPanelDelay{400};
inline constexpr std::chrono::milliseconds updatedNoticeDelay{500};
inline constexpr std::chrono::milliseconds screenshotDelay{600};

// Makes and starts everything; shows the "Updated to" notice after an update, and the panel
// when asked for with "--show-panel" or when there is no tray to open it from. With "--shot" it
// makes the model, the update client and the panel, shows the panel and, a moment later, runs the
// screenshot mode instead; nothing else starts.
void run(AppParts& parts, const QStringList& arguments);

} // namespace AppStart

} // namespace tarvel
