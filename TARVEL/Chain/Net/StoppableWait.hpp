#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace tarvel {

// Blocks the calling thread for `duration`, or until a stop is requested through `stop`,
// whichever comes first; a stop requested before the call ends it at once. True when the whole
// time passed, false when a stop ended it.
inline bool waitUnlessStopped(std::chrono::milliseconds duration, std::stop_token stop)
{
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    // Nothing but a stop request wakes the wait early.
    woken.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

} // namespace tarvel
