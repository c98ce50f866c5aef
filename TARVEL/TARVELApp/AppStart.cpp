#include "TARVEL/TARVELApp/AppStart.hpp"

namespace tarvel::AppStart {

void run(AppParts& parts, const QStringList& arguments)
{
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
