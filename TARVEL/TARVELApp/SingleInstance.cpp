/*
 * Lets one running copy of the app take "show-panel" requests from later launches over a Unix
 * stream socket. askRunning is the client side: it connects, writes the message and returns
 * without waiting for any reply. listen binds the socket, and its notifier drives accept, which
 * gives each connection its own ShowRequest; that request reads up to the message's length and
 * then calls the shared onShow_ callback. listen must succeed before the destructor will unlink
 * path_.
 */
#include "TARVEL/TARVELApp/SingleInstance.hpp"

#include "Platform/Ipc/ServiceStart.hpp"

#include <QSocketNotifier>
#include <QStandardPaths>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

namespace tarvel {

namespace {

constexpr std::string_view showMessage = "show-panel\n";
constexpr int answerSeconds = 2;

// One caller's connection: it is read until it holds as many bytes as the message, then closed;
// anything longer or different is dropped, and so is a caller that hangs up first.
class ShowRequest final : public QObject {
public:
    ShowRequest(FileDescriptor fd, std::function<void()> onShow, QObject* parent)
        : QObject(parent), fd_(std::move(fd)), notifier_(fd_.get(), QSocketNotifier::Read, this), onShow_(std::move(onShow))
    {
        connect(&notifier_, &QSocketNotifier::activated, this, [this] { read(); });
    }

private:
    void read()
    {
        // recv asks only for the bytes still missing, so nothing past the message is read. With
        // the 11-byte message and 4 bytes already held, it asks for 7.
        char buffer[showMessage.size()];
        const ssize_t got = ::recv(fd_.get(), buffer, showMessage.size() - received_.size(), MSG_DONTWAIT);
        // A wakeup with no data yet, or an interrupted call, waits for the next notification.
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (got > 0)
            received_.append(buffer, std::size_t(got));
        // A partial message keeps the request open. A hang-up (0) or any other error falls through
        // and ends it.
        if (got > 0 && received_.size() < showMessage.size())
            return;
        // Disabling first stops further activations while the deletion is still pending.
        notifier_.setEnabled(false);
        deleteLater();
        if (received_ == showMessage && onShow_)
            onShow_();
    }

    FileDescriptor fd_;
    QSocketNotifier notifier_;
    std::function<void()> onShow_;
    std::string received_;
};

} // namespace

QString SingleInstance::defaultPath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // An empty result makes askRunning and listen both return false, so the app then runs without
    // this hand-over.
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/tarvel.panel");
}

bool SingleInstance::askRunning(const QString& path)
{
    if (path.isEmpty())
        return false;
    FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Both the connection (a full queue makes it wait) and the message are given up after a while.
    const timeval patience{answerSeconds, 0};
    // SO_SNDTIMEO caps each blocking connect or send at answerSeconds; a timeout makes send fail,
    // and askRunning returns false.
    if (!fd || ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience) != 0
        || !Ipc::connectTo(fd.get(), path.toStdString()))
        return false;
    std::string_view rest = showMessage;
    while (!rest.empty()) {
        // MSG_NOSIGNAL turns a listener that has closed into an error return instead of SIGPIPE.
        const ssize_t sent = ::send(fd.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        rest.remove_prefix(std::size_t(sent));
    }
    return true;
}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance()
{
    // Only an instance that bound the socket removes it, so one that never listened leaves another
    // app's socket alone.
    if (listener_)
        ::unlink(path_.c_str());
}

bool SingleInstance::listen(const QString& path, std::function<void()> onShow)
{
    // A second listen on the same object is refused.
    if (path.isEmpty() || listener_)
        return false;
    FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const std::filesystem::path socket = path.toStdString();
    if (!fd)
        return false;
    if (!Ipc::listenAt(fd.get(), socket)) {
        // Nobody answered there (askRunning came first), so what is there is a leftover.
        if (errno != EADDRINUSE || ::unlink(socket.c_str()) != 0 || !Ipc::listenAt(fd.get(), socket))
            return false;
    }
    path_ = socket;
    listener_ = std::move(fd);
    onShow_ = std::move(onShow);
    // The notifier is parented to this object, so it goes away with it.
    accepting_ = new QSocketNotifier(listener_.get(), QSocketNotifier::Read, this);
    connect(accepting_, &QSocketNotifier::activated, this, [this] { accept(); });
    return true;
}

void SingleInstance::accept()
{
    for (;;) {
        // The listener is non-blocking, so the loop drains every queued caller and stops when
        // accept4 fails.
        FileDescriptor caller(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!caller)
            return;
        // Each request is parented to this object and holds its own copy of the callback.
        new ShowRequest(std::move(caller), onShow_, this);
    }
}

} // namespace tarvel
