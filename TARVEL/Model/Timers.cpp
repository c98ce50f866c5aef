/*
 * Implements Timers on Qt. Each Pending owns a QTimer whose timeout runs the call, so destroying
 * the handle stops and frees the timer, and the call cannot fire afterward. after makes a
 * single-shot timer, every a repeating one.
 */
#include "TARVEL/Model/Timers.hpp"

#include <QTimer>

namespace tarvel {
namespace {

class QtPending final : public Timers::Pending {
public:
    QtPending(std::chrono::milliseconds delay, std::function<void()> call, bool repeats = false)
    {
        timer_.setSingleShot(!repeats);
        // The connection has no receiver context. Its lifetime is bound to timer_, which dies with
        // this handle.
        QObject::connect(&timer_, &QTimer::timeout, std::move(call));
        timer_.start(delay);
    }
    ~QtPending() override { timer_.stop(); }

private:
    QTimer timer_;
};

class QtTimers final : public Timers {
public:
    std::unique_ptr<Pending> after(std::chrono::milliseconds delay, std::function<void()> call) override
    {
        return std::make_unique<QtPending>(delay, std::move(call));
    }
    std::unique_ptr<Pending> every(std::chrono::milliseconds interval, std::function<void()> call) override
    {
        return std::make_unique<QtPending>(interval, std::move(call), /*repeats=*/true);
    }
};

} // namespace

std::shared_ptr<Timers> Timers::qt()
{
    return std::make_shared<QtTimers>();
}

} // namespace tarvel
