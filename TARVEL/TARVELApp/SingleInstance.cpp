#include "TARVEL/TARVELApp/SingleInstance.hpp"

#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace tarvel {

namespace {

const QByteArray showMessage = QByteArrayLiteral("show-panel\n");
constexpr int answerMilliseconds = 2000;

} // namespace

QString SingleInstance::defaultPath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/tarvel.panel");
}

bool SingleInstance::askRunning(const QString& path)
{
    if (path.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(answerMilliseconds))
        return false;
    socket.write(showMessage);
    return socket.waitForBytesWritten(answerMilliseconds);
}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent), server_(new QLocalServer(this))
{
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        }
    });
}

bool SingleInstance::listen(const QString& path, std::function<void()> onShow)
{
    if (path.isEmpty())
        return false;
    onShow_ = std::move(onShow);
    if (server_->listen(path))
        return true;
    // Nobody answered there (askRunning came first), so the socket is a leftover.
    QLocalServer::removeServer(path);
    return server_->listen(path);
}

void SingleInstance::read(QLocalSocket* socket)
{
    // One short message per connection; anything longer or different is dropped.
    if (socket->bytesAvailable() < showMessage.size())
        return;
    const QByteArray message = socket->read(showMessage.size());
    socket->disconnectFromServer();
    if (message == showMessage && onShow_)
        onShow_();
}

} // namespace tarvel
