#include "TARVEL/TARVELApp/SingleInstance.hpp"

#include "Platform/FileDescriptor.hpp"
#include "Platform/Ipc/ServiceStart.hpp"
#include "TARVEL/Kit/support/KitTestSupport.hpp"
#include "TARVEL/Model/support/ModelTestSupport.hpp"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

namespace tarvel {
namespace {

// A caller that writes its message in pieces, each one only once the app has read the one before,
// then hangs up and waits until the app has closed the connection. False when it couldn't connect.
bool sendInPieces(const QString& path, const std::vector<std::string>& pieces)
{
    FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd || !Ipc::connectTo(fd.get(), path.toStdString()))
        return false;
    for (const std::string& piece : pieces) {
        if (::send(fd.get(), piece.data(), piece.size(), MSG_NOSIGNAL) != ssize_t(piece.size()))
            return false;
        int unread = 0;
        while (::ioctl(fd.get(), SIOCOUTQ, &unread) == 0 && unread > 0)
            std::this_thread::yield();
    }
    ::shutdown(fd.get(), SHUT_WR);
    char byte = 0;
    return ::recv(fd.get(), &byte, 1, 0) == 0;
}

TEST(SingleInstance, ASecondLaunchShowsTheFirstOnesPanel)
{
    testing::widgetApp();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("tarvel.panel"));
    EXPECT_FALSE(SingleInstance::askRunning(path)) << "nobody listens yet";

    int shown = 0;
    SingleInstance first;
    ASSERT_TRUE(first.listen(path, [&] { ++shown; }));
    // Only the user may connect.
    EXPECT_EQ(QFile::permissions(path) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());

    // The second launch blocks while it asks, so it runs beside the first one's event loop.
    auto asked = std::async(std::launch::async, [&] { return SingleInstance::askRunning(path); });
    ASSERT_TRUE(testing::processEventsUntil([&] { return shown == 1; }));
    EXPECT_TRUE(asked.get());
}

// The app reads each caller's message as it comes, however it is cut, and shows its panel for
// exactly "show-panel" and nothing else.
TEST(SingleInstance, ShowsThePanelForTheWholeMessageOnly)
{
    testing::widgetApp();
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        int shown;
    };
    for (const Case& c : {Case{"in one piece", {"show-panel\n"}, 1},
                          Case{"a byte at a time", {"s", "h", "o", "w", "-", "p", "a", "n", "e", "l", "\n"}, 1},
                          Case{"another message", {"hide-panel\n"}, 0},
                          Case{"hung up halfway", {"show-"}, 0},
                          Case{"nothing at all", {}, 0}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("tarvel.panel"));
        int shown = 0;
        SingleInstance app;
        ASSERT_TRUE(app.listen(path, [&] { ++shown; }));
        auto caller = std::async(std::launch::async, [&] { return sendInPieces(path, c.pieces); });
        ASSERT_TRUE(testing::processEventsUntil(
            [&] { return caller.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        EXPECT_TRUE(caller.get());
        EXPECT_EQ(shown, c.shown);
    }
}

TEST(SingleInstance, TakesOverASocketLeftBehind)
{
    testing::widgetApp();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("tarvel.panel"));
    {
        SingleInstance ended;
        ASSERT_TRUE(ended.listen(path, [] {}));
    }
    QFile leftover(path);
    leftover.open(QIODevice::WriteOnly); // a stale file where the socket was
    leftover.close();
    SingleInstance next;
    EXPECT_TRUE(next.listen(path, [] {}));
}

} // namespace
} // namespace tarvel
