/*
 * Builds and holds the app's parts in the order AppStart drives: makeModel and makeUpdates before
 * makePanel, which reads both. The forwarding calls dereference those objects, so each needs its
 * part made first. The screenshot run is kept as a member because its callbacks capture it and run
 * long after runScreenshot returns.
 */
#include "TARVEL/TARVELApp/AppDelegate.hpp"

#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Model/Updates.hpp"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTimer>

#include <iostream>

namespace tarvel {

AppDelegate::AppDelegate(std::function<std::unique_ptr<UpdateClient>()> makeUpdates)
    : updatesMaker_(std::move(makeUpdates))
{
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::installKeyMonitor()
{
    keys_ = std::make_unique<KeyMonitor>();
    qApp->installEventFilter(keys_.get());
}

void AppDelegate::makeModel()
{
    WalletServices services = WalletServices::standard();
    // PanelController::current() is looked up at call time, so a request made before makePanel, or
    // while no panel exists, does nothing.
    services.showPanel = [] {
        if (auto* panel = PanelController::current())
            panel->show();
    };
    services.screenshotMode = isScreenshotMode();
    model_ = std::make_unique<WalletModel>(std::move(services));
}

void AppDelegate::makeUpdates()
{
    // An empty std::function tests false, so the default-constructed delegate falls back to the
    // client that checks nothing.
    updates_ = updatesMaker_ ? updatesMaker_() : std::make_unique<NoUpdateClient>();
}

void AppDelegate::makePanel()
{
    // The pages show the real client's state; a stand-in client has none to show.
    panel_ = std::make_unique<PanelController>(*model_, *updates_, dynamic_cast<Updates*>(updates_.get()));
}
void AppDelegate::pollStatus() { model_->pollStatus(); }
void AppDelegate::startStatusTimer() { model_->startStatusTimer(); }
void AppDelegate::startUpdates() { updates_->start(); }
std::optional<std::string> AppDelegate::consumeUpdatedTo() { return updates_->consumeUpdatedTo(); }
// A null tray icon means the desktop offers no tray; AppStart then shows the panel itself.
bool AppDelegate::trayAvailable() const { return panel_->trayIcon() != nullptr; }
void AppDelegate::showPanel() { panel_->show(); }
void AppDelegate::showToast(const QString& text) { model_->showToast(text); }

void AppDelegate::after(std::chrono::milliseconds delay, std::function<void()> call)
{
    // With qApp as the context, the call is dropped if the application object is gone before the
    // delay ends.
    QTimer::singleShot(delay, qApp, std::move(call));
}

void AppDelegate::runScreenshot(bool dark) { runScreenshot(*model_, dark); }

void AppDelegate::runScreenshot(WalletModel& model, bool dark)
{
    ScreenshotRun::Setup setup;
    setup.options = ScreenshotOptions::from(QCoreApplication::arguments());
    setup.options.dark = dark;
    setup.folder = screenshotFolder();
    setup.out = &std::cout;
    setup.finish = [](int status) { QCoreApplication::exit(status); };
    // Replaces any earlier run; the finish callback ends the event loop with the run's status.
    shot_ = std::make_unique<ScreenshotRun>(model, std::move(setup));
    shot_->start();
}

} // namespace tarvel
