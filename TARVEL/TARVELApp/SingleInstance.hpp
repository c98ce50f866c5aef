#pragma once

// One app per user: the first one listens on a socket in the user's private runtime folder; a
// later launch hands it "show-panel" and ends.

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;
class QLocalSocket;

namespace tarvel {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    // The socket in the user's runtime folder (which Qt makes sure is private); empty without one.
    static QString defaultPath();

    // Asks the app listening at `path` to show its panel; false when none answered.
    static bool askRunning(const QString& path);

    explicit SingleInstance(QObject* parent = nullptr);
    // Listens at `path`, taking over a socket left by an app that ended; each "show-panel"
    // message then calls `onShow`. False when it cannot listen.
    bool listen(const QString& path, std::function<void()> onShow);

private:
    void read(QLocalSocket* socket);

    QLocalServer* server_;
    std::function<void()> onShow_;
};

} // namespace tarvel
