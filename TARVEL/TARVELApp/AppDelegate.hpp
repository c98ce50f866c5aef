#pragma once

// Owns the app's objects for its whole run: the key monitor, the wallet model, the update client
// and the panel controller.

#include "TARVEL/Model/UpdateClient.hpp"
#include "TARVEL/Model/WalletModel.hpp"
#include "TARVEL/Panel/PanelController.hpp"
#include "TARVEL/TARVELApp/AppStart.hpp"
#include "TARVEL/TARVELApp/KeyMonitor.hpp"
#include "TARVEL/TARVELApp/ScreenshotRun.hpp"

#include <functional>
#include <memory>

namespace tarvel {

class AppDelegate final : public AppParts {
public:
    // `makeUpdates` gives the update client; none: one that checks nothing.
    explicit AppDelegate(std::function<std::unique_ptr<UpdateClient>()> makeUpdates = {});
    ~AppDelegate() override;

    PanelController* panel() const { return panel_.get(); }

    void installKeyMonitor() override;
    void makeModel() override;
    void makeUpdates() override;
    void makePanel() override;
    void pollStatus() override;
    void startStatusTimer() override;
    void startUpdates() override;
    std::optional<std::string> consumeUpdatedTo() override;
    bool trayAvailable() const override;
    void showPanel() override;
    void showToast(const QString& text) override;
    void after(std::chrono::milliseconds delay, std::function<void()> call) override;
    void runScreenshot(bool dark) override;

    // The screenshot mode's run on `model`, options from the command line, writing to
    // screenshotFolder(); it ends the event loop with the run's exit status.
    void runScreenshot(WalletModel& model, bool dark);

private:
    // Destroyed bottom up: the panel (whose views read the model) before the model.
    std::function<std::unique_ptr<UpdateClient>()> updatesMaker_;
    std::unique_ptr<KeyMonitor> keys_;
    std::unique_ptr<WalletModel> model_;
    std::unique_ptr<UpdateClient> updates_;
    std::unique_ptr<PanelController> panel_;
    std::unique_ptr<ScreenshotRun> shot_;
};

} // namespace tarvel
