#include "TARVEL/TARVELApp/AppStart.hpp"

#include "TARVEL/Kit/Look.hpp"

namespace tarvel::AppStart {

namespace {

// No key monitor, no status timer, no update checks and no notices: the run reads what it needs.
void startScreenshot(AppParts& parts, const QStringList& arguments)
{
    parts.makeModel();
    parts.makeUpdates();
    parts.makePanel();
    parts.showPanel();
    const bool dark = arguments.contains(QStringLiteral("--dark"));
    parts.after(screenshotDelay, [&parts, dark] { parts.runScreenshot(dark); });
}

} // namespace

void run(AppParts& parts, const QStringList& arguments)
{
    if (screenshotModeIn(arguments)) {
        startScreenshot(parts, arguments);
        return;
    }
    parts.installKeyMonitor();
    parts.makeModel();
    parts.makeUpdates();
    parts.makePanel();
    parts.pollStatus();
    parts.startStatusTimer();
    parts.startUpdates();
    if (const auto version = parts.consumeUpdatedTo()) {
        const QString text = QStringLiteral("Updated to ") + QString::fromStdString(*version);
        parts.after(updatedNoticeDelay, [&parts, text] {
            parts.showPanel();
            parts.showToast(text);
        });
    }
    // Without a tray icon nothing else could open the panel.
    if (arguments.contains(QStringLiteral("--show-panel")) || !parts.trayAvailable())
        parts.after(showPanelDelay, [&parts] { parts.showPanel(); });
}

} // namespace tarvel::AppStart
