#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace tarvel {

// Delayed calls on the GUI thread. Models take their timers from here so that tests can move
// time by hand instead of waiting for it.
class Timers {
public:
    // A call waiting for its time; destroying it cancels the call. Never destroy one from inside
    // its own call.
    class Pending {
    public:
        virtual ~Pending() = default;
    };

    virtual ~Timers() = default;

    // Runs `call` once, `delay` from now, on the calling (GUI) thread's event loop.
    virtual std::unique_ptr<Pending> after(std::chrono::milliseconds delay, std::function<void()> call) = 0;
    // Runs `call` every `interval`, the first time one interval from now, until the returned
    // handle is destroyed.
    virtual std::unique_ptr<Pending> every(std::chrono::milliseconds interval, std::function<void()> call) = 0;

    // The real clock, through single-shot QTimers.
    static std::shared_ptr<Timers> qt();
};

} // namespace tarvel
