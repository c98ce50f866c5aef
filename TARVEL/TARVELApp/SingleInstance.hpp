#pragma once

// One app per user: the first one listens on a socket in the user's private runtime folder; a
// later launch hands it "show-panel" and ends. A plain socket watched by the event loop: the
// network module's local sockets would cost every start the loading of a dozen libraries.

#include "Platform/FileDescriptor.hpp"

#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>

class QSocketNotifier;

namespace tarvel {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    // The socket in the user's runtime folder (which Qt makes sure is private); empty without one.
    static QString defaultPath();

    // Asks the app listening at `path` to show its panel; false when none answered.
    static bool askRunning(const QString& path);

    explicit SingleInstance(QObject* parent = nullptr);
    // Stops listening and removes the socket.
    ~SingleInstance() override;
    // Listens at `path`, taking over a socket left by an app that ended; each "show-panel"
    // message then calls `onShow`. False when it cannot listen.
    bool listen(const QString& path, std::function<void()> onShow);

private:
    void accept();

    std::filesystem::path path_;
    FileDescriptor listener_;
    QSocketNotifier* accepting_ = nullptr;
    std::function<void()> onShow_;
};

} // namespace tarvel
