#pragma once

#include "TARVEL/Model/Timers.hpp"
#include "support/HangLimit.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace tarvel::testing {

// The one application object of a model test program, made on first use.
inline QCoreApplication& qtApp()
{
    static int argc = 1;
    static char name[] = "ModelTests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the event loop until `done` holds. The deadline only keeps a broken test from hanging.
inline bool processEventsUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(hangLimit);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// A clock moved by hand: delayed calls run only inside advance(), in the order they fall due.
class ManualTimers final : public Timers {
public:
    std::unique_ptr<Pending> after(std::chrono::milliseconds delay, std::function<void()> call) override
    {
        const int id = nextID_++;
        calls_[id] = Entry{now_ + delay, std::move(call)};
        return std::make_unique<ManualPending>(*this, id);
    }
    std::unique_ptr<Pending> every(std::chrono::milliseconds interval, std::function<void()> call) override
    {
        const int id = nextID_++;
        calls_[id] = Entry{now_ + interval, std::move(call), interval};
        return std::make_unique<ManualPending>(*this, id);
    }

    void advance(std::chrono::milliseconds by)
    {
        const auto end = now_ + by;
        for (;;) {
            auto due = std::min_element(calls_.begin(), calls_.end(),
                                        [](const auto& a, const auto& b) { return a.second.at < b.second.at; });
            if (due == calls_.end() || due->second.at > end)
                break;
            now_ = due->second.at;
            std::function<void()> call;
            if (due->second.every > std::chrono::milliseconds::zero()) {
                due->second.at += due->second.every;
                call = due->second.call; // the call may stop its own repetition
            } else {
                call = std::move(due->second.call);
                calls_.erase(due);
            }
            call();
        }
        now_ = end;
    }

    std::size_t waiting() const { return calls_.size(); }

private:
    struct Entry {
        std::chrono::milliseconds at;
        std::function<void()> call;
        std::chrono::milliseconds every{0}; // zero for a single call
    };
    class ManualPending final : public Pending {
    public:
        ManualPending(ManualTimers& timers, int id) : timers_(timers), id_(id) {}
        ~ManualPending() override { timers_.calls_.erase(id_); }

    private:
        ManualTimers& timers_;
        int id_;
    };

    std::chrono::milliseconds now_{0};
    int nextID_ = 0;
    std::map<int, Entry> calls_;
};

// A settings file of its own in a temporary folder, removed with it.
class TempSettings {
public:
    TempSettings() : settings_(std::make_shared<QSettings>(path(), QSettings::IniFormat)) {}

    std::shared_ptr<QSettings> settings() const { return settings_; }
    // A second reader of the same file, as the next start of the app would see it.
    std::unique_ptr<QSettings> reopen() const
    {
        settings_->sync();
        return std::make_unique<QSettings>(path(), QSettings::IniFormat);
    }
    QString path() const { return dir_.filePath(QStringLiteral("settings.ini")); }

private:
    QTemporaryDir dir_;
    std::shared_ptr<QSettings> settings_;
};

} // namespace tarvel::testing
