#include "TARVEL/TARVELApp/SingleInstance.hpp"

#include "TARVEL/Kit/support/KitTestSupport.hpp"
#include "TARVEL/Model/support/ModelTestSupport.hpp"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <future>

namespace tarvel {
namespace {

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
