/*
 * Checks the order in which AppStart::run makes and starts the app's parts, and which delayed
 * steps it schedules. RecordingParts writes each call as a step and keeps every call given to
 * after until the test runs them. A normal start makes and starts everything at once and shows
 * nothing; the panel and the update notice come only from delayed calls. A screenshot run makes
 * only the model, updates and panel, shows the panel at once, and leaves the screenshot for later.
 */
#include "TARVEL/TARVELApp/AppStart.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace tarvel {
namespace {

using namespace std::chrono_literals;

// Records each step; delayed calls wait until the test runs them.
class RecordingParts final : public AppParts {
public:
    void installKeyMonitor() override { steps.push_back("keys"); }
    void makeModel() override { steps.push_back("model"); }
    void makeUpdates() override { steps.push_back("updates"); }
    void makePanel() override { steps.push_back("panel"); }
    void pollStatus() override { steps.push_back("poll status"); }
    void startStatusTimer() override { steps.push_back("status timer"); }
    void startUpdates() override { steps.push_back("start updates"); }
    std::optional<std::string> consumeUpdatedTo() override
    {
        // Recorded as a step, so the tests also see when the start asks whether an update just
        // happened.
        steps.push_back("consume updatedTo");
        return updatedTo;
    }
    // Reading the tray's availability is not a step and is not recorded.
    bool trayAvailable() const override { return tray; }
    void showPanel() override { steps.push_back("show panel"); }
    void showToast(const QString& text) override { steps.push_back("toast " + text.toStdString()); }
    void runScreenshot(bool dark) override { steps.push_back(dark ? "screenshot dark" : "screenshot light"); }
    void after(std::chrono::milliseconds delay, std::function<void()> call) override
    {
        // The call is stored rather than scheduled, so nothing delayed runs inside AppStart::run.
        delayed.emplace_back(delay, std::move(call));
    }

    // Runs the delayed calls in the order they fall due.
    void runDelayed()
    {
        // The stable sort keeps calls with the same delay in the order they were scheduled; each
        // call is preceded by an "at N ms" step.
        std::stable_sort(delayed.begin(), delayed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [delay, call] : delayed) {
            steps.push_back("at " + std::to_string(delay.count()) + " ms");
            call();
        }
        delayed.clear();
    }

    std::optional<std::string> updatedTo;
    bool tray = true;
    std::vector<std::string> steps;
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> delayed;
};

// A normal start's steps in order, before any delay has run.
const std::vector<std::string> startSteps = {"keys",         "model",         "updates",          "panel",
                                             "poll status", "status timer", "start updates", "consume updatedTo"};

// Takes steps by value and returns it with more appended.
std::vector<std::string> plus(std::vector<std::string> steps, const std::vector<std::string>& more)
{
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

TEST(AppStart, MakesAndStartsEverythingInOrderAndOpensThePanelOnlyWhenAsked)
{
    struct Case {
        const char* name;
        QStringList arguments;
        std::optional<std::string> updatedTo;
        bool tray;
        std::vector<std::string> after;
    };
    // --show-panel opens the panel at 400 ms, an update shows it at 500 ms with its toast, no tray
    // opens it as if asked, and only the exact argument counts.
    const std::vector<Case> cases = {
        {"plain start", {"tarvel"}, std::nullopt, true, {}},
        {"--show-panel", {"tarvel", "--show-panel"}, std::nullopt, true, {"at 400 ms", "show panel"}},
        {"just updated", {"tarvel"}, "1.4.0", true, {"at 500 ms", "show panel", "toast Updated to 1.4.0"}},
        // The panel opens at 0.4 s; the notice's second show then does nothing in the controller.
        {"both",
         {"tarvel", "--show-panel"},
         "1.4.0",
         true,
         {"at 400 ms", "show panel", "at 500 ms", "show panel", "toast Updated to 1.4.0"}},
        {"no tray", {"tarvel"}, std::nullopt, false, {"at 400 ms", "show panel"}},
        {"a lookalike argument", {"tarvel", "--show-panel=no"}, std::nullopt, true, {}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        // Fresh parts for each case, so steps never carry over.
        RecordingParts parts;
        parts.updatedTo = item.updatedTo;
        parts.tray = item.tray;

        AppStart::run(parts, item.arguments);
        EXPECT_EQ(parts.steps, startSteps) << "nothing is shown before the delay";

        parts.runDelayed();
        EXPECT_EQ(parts.steps, plus(startSteps, item.after));
    }
}

TEST(AppStart, TheScreenshotModeShowsThePanelAndRunsLaterWithNothingElseStarted)
{
    struct Case {
        const char* name;
        QStringList arguments;
        std::vector<std::string> after;
    };
    // The screenshot waits 600 ms, and --dark picks the dark one whatever the argument order;
    // --page adds no step.
    const std::vector<Case> cases = {
        {"--shot", {"tarvel", "--shot"}, {"at 600 ms", "screenshot light"}},
        {"--shot --dark", {"tarvel", "--dark", "--shot", "--page=receive"}, {"at 600 ms", "screenshot dark"}},
        // Neither the notice nor "--show-panel" has a part in a screenshot run.
        {"with --show-panel", {"tarvel", "--shot", "--show-panel"}, {"at 600 ms", "screenshot light"}},
    };
    // No key monitor, polling, timer, update start or updatedTo read in a screenshot run.
    const std::vector<std::string> shotSteps = {"model", "updates", "panel", "show panel"};
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        RecordingParts parts;
        // Both would show the panel in a normal start; here neither adds a step.
        parts.updatedTo = "1.4.0";
        parts.tray = false;

        AppStart::run(parts, item.arguments);
        EXPECT_EQ(parts.steps, shotSteps);

        parts.runDelayed();
        EXPECT_EQ(parts.steps, plus(shotSteps, item.after));
    }
}

} // namespace
} // namespace tarvel
