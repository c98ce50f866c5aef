/*
 * Checks that Pasteboard puts text on the system clipboard together with marker formats, and that
 * text copied with auto-clear is wiped a minute later unless the clipboard changed in the
 * meantime. Every Pasteboard here works on the shared Qt clipboard and on ManualTimers, so the
 * minute passes only when a test advances those timers. clearIfUnchanged is also called directly,
 * which shows that clearing needs both the change count and the text to match.
 */
#include "TARVEL/Kit/Pasteboard.hpp"

#include "TARVEL/Kit/support/KitTestSupport.hpp"
#include "TARVEL/Model/support/ModelTestSupport.hpp"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace tarvel {
namespace {

using namespace std::chrono_literals;

const QString words = QStringLiteral("abandon ability able about above absent absorb abstract absurd abuse access accident");
const QString address = QStringLiteral("0x52908400098527886E0F7030069857D2E4169EE7");
const QString elsewhere = QStringLiteral("copied in another program");

class PasteboardTest : public ::testing::Test {
protected:
    // Members are initialised before this body runs, so the widget application already exists
    // here; clearing keeps one test's text from leaking into the next.
    PasteboardTest() { clipboard().clear(); }

    static QClipboard& clipboard() { return *QGuiApplication::clipboard(); }
    static QString onClipboard() { return clipboard().text(); }

    QApplication& app = testing::widgetApp(); // before anything reaches the clipboard
    std::shared_ptr<testing::ManualTimers> timers = std::make_shared<testing::ManualTimers>();
    // The timers are shared with the test, so the test can move the clock that the pasteboard
    // schedules its clearing on.
    Pasteboard pasteboard{clipboard(), timers};
};

TEST_F(PasteboardTest, EveryCopyCarriesTheMarkers)
{
    // Both modes are checked because the markers go with every copy, not only with those that will
    // be cleared.
    for (bool autoClear : {false, true}) {
        pasteboard.copy(address, autoClear);
        const QMimeData* data = clipboard().mimeData();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->text(), address);
        const QStringList formats = data->formats();
        EXPECT_TRUE(formats.contains(QStringLiteral("text/plain")));
        for (const char* marker : {"org.nspasteboard.TransientType", "org.nspasteboard.ConcealedType"}) {
            EXPECT_TRUE(formats.contains(QString::fromLatin1(marker))) << marker;
            // The marker formats carry empty data; only their presence counts.
            EXPECT_TRUE(data->data(QString::fromLatin1(marker)).isEmpty()) << marker;
        }
        EXPECT_EQ(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArrayLiteral("secret"));
    }
}

TEST_F(PasteboardTest, RecoveryWordsAreClearedAfterAMinuteUnlessSomethingWasCopiedSince)
{
    // Each case is a list of timed actions and a list of timed checks, replayed in time order; the
    // times in both lists must never decrease, because moveTo advances by the difference.
    enum class Step { copyWords, copyAddress, otherProgram };
    struct Action {
        std::chrono::seconds at;
        Step step;
    };
    struct Check {
        std::chrono::seconds at;
        QString expected;
    };
    const struct {
        const char* name;
        std::vector<Action> actions;
        std::vector<Check> checks;
    } cases[] = {
        {"words alone", {{0s, Step::copyWords}}, {{59s, words}, {60s, QString()}}},
        {"an address copied since", {{0s, Step::copyWords}, {10s, Step::copyAddress}}, {{60s, address}, {300s, address}}},
        {"words copied again", {{0s, Step::copyWords}, {30s, Step::copyWords}}, {{60s, words}, {89s, words}, {90s, QString()}}},
        {"another program copied", {{0s, Step::copyWords}, {20s, Step::otherProgram}}, {{60s, elsewhere}, {300s, elsewhere}}},
        {"an address never clears", {{0s, Step::copyAddress}}, {{300s, address}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh board and fresh timers, so a clear still pending from an earlier
        // case can't fire here.
        clipboard().clear();
        auto manual = std::make_shared<testing::ManualTimers>();
        Pasteboard board(clipboard(), manual);
        std::chrono::seconds now{0};
        auto moveTo = [&](std::chrono::seconds at) {
            manual->advance(at - now);
            now = at;
        };
        std::size_t next = 0;
        for (const auto& check : c.checks) {
            // Every action due at or before the next check runs first. In "words copied again" the
            // copy at 30 s restarts the minute, so the words survive at 89 s and are gone at 90 s
            // (30 + 60).
            for (; next < c.actions.size() && c.actions[next].at <= check.at; ++next) {
                moveTo(c.actions[next].at);
                switch (c.actions[next].step) {
                case Step::copyWords: board.copy(words, true); break;
                case Step::copyAddress: board.copy(address, false); break;
                // This writes through QClipboard itself and bypasses Pasteboard, the way a change
                // made by another program would arrive.
                case Step::otherProgram: clipboard().setText(elsewhere); break;
                }
            }
            moveTo(check.at);
            EXPECT_EQ(onClipboard(), check.expected) << "at " << check.at.count() << " s";
        }
    }
}

TEST_F(PasteboardTest, ClearingLeavesTextItDidNotPutThere)
{
    pasteboard.copy(words, true);
    // This is the count that a pending auto-clear from this copy would compare against.
    const long count = pasteboard.changeCount();
    // A change the desktop never reported: the count matches, the text does not.
    pasteboard.clearIfUnchanged(count, address);
    EXPECT_EQ(onClipboard(), words);
    // An older count stands for a change since the copy, so the text stays even though it matches.
    pasteboard.clearIfUnchanged(count - 1, words);
    EXPECT_EQ(onClipboard(), words);
    // Only a matching count together with matching text clears.
    pasteboard.clearIfUnchanged(count, words);
    EXPECT_EQ(onClipboard(), QString());
}

} // namespace
} // namespace tarvel
