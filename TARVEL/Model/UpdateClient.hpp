#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tarvel {

// What start-up and the panel controller ask of the app's update client: checking the feed,
// the version just installed, and whether the panel is open (no automatic install then).
class UpdateClient {
public:
    virtual ~UpdateClient() = default;

    // A check now and every 6 hours.
    virtual void start() = 0;
    // Reads the feed; without `force`, at most once an hour.
    virtual void check(bool force) = 0;
    // The version recorded by the last install when it is the running one; the record goes
    // either way.
    virtual std::optional<std::string> consumeUpdatedTo() = 0;
    // How the client learns whether the panel is shown.
    virtual void setPanelOpen(std::function<bool()> panelOpen) = 0;
};

// Checks nothing and knows of no install: for start-up without an update client.
class NoUpdateClient final : public UpdateClient {
public:
    void start() override {}
    void check(bool) override {}
    std::optional<std::string> consumeUpdatedTo() override { return std::nullopt; }
    void setPanelOpen(std::function<bool()>) override {}
};

} // namespace tarvel
