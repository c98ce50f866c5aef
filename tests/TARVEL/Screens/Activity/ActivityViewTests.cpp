/*
 * Tests ActivityView against an ActivityModel: the waiting, empty, no-match and sectioned states,
 * the filter pills, the account-read error line, the sliding mark on the chosen pill, and CSV
 * export. The fixture builds pages whose file chooser records each suggested name and then returns
 * either a fixed path or nullopt, which the view treats as a cancel. Tests change the model and
 * read the result back from the widget tree by object name or child type. Some tests also paint
 * the page inside a ShownPanel and sample its pixels.
 */
#include "TARVEL/Screens/Activity/ActivityView.hpp"

#include "TARVEL/Kit/Texts.hpp"
#include "TARVEL/Kit/support/KitTestSupport.hpp"
#include "TARVEL/Panel/support/PaintedText.hpp"
#include "TARVEL/Screens/Activity/ActivityTestSupport.hpp"
#include "TARVEL/Screens/Activity/HistoryParts.hpp"
#include "support/FileText.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>

namespace tarvel {
namespace {

using namespace testing;
namespace fs = std::filesystem;

class ActivityViewTest : public ::testing::Test {
protected:
    // Makes sure an application object exists for the widgets each test builds.
    ActivityViewTest() { widgetApp(); }

    // The page with a chooser that answers `answer` and records the name it was offered.
    std::unique_ptr<ActivityView> page(std::optional<fs::path> answer = std::nullopt)
    {
        // The lambda captures this, so every page built in one test appends to the same offered
        // list, and the list keeps earlier pages' requests.
        return std::make_unique<ActivityView>(model, nullptr, [this, answer](const QString& name) {
            offered.push_back(name);
            return answer;
        });
    }

    QStringList sectionTitles(const QWidget& view) const
    {
        QStringList titles;
        for (auto* title : view.findChildren<SectionTitle*>())
            titles << title->text();
        return titles;
    }

    static QString emptyNote(const QWidget& view)
    {
        auto* note = view.findChild<QLabel*>(QStringLiteral("emptyNote"));
        // Gives an empty string when no label named emptyNote exists, so the waiting state reads
        // the same as a blank note.
        return note ? note->text() : QString();
    }

    static bool exportShown(const QWidget& view)
    {
        // Needs a child named export to exist. It counts as shown unless it was hidden explicitly,
        // whatever the state of its parents.
        return !view.findChild<QWidget*>(QStringLiteral("export"))->isHidden();
    }

    TempSettings files;
    std::shared_ptr<ManualTimers> timers = std::make_shared<ManualTimers>();
    // Declared after files and timers because members are initialised in declaration order and the
    // model takes both.
    ActivityModel model{files, timers};
    std::vector<QString> offered;
    QTemporaryDir dir;
};

TEST_F(ActivityViewTest, showsWaitingEmptyNothingMatchesAndSections)
{
    // With no account yet there is no note, no rows and no export, which keeps the waiting state
    // apart from an empty account.
    auto view = page();
    EXPECT_FALSE(exportShown(*view));
    EXPECT_TRUE(emptyNote(*view).isEmpty());
    EXPECT_TRUE(view->findChildren<TxRow*>().isEmpty());

    model.setTransactions({});
    EXPECT_EQ(emptyNote(*view), "No activity yet. Receive dollars to get started.");
    EXPECT_FALSE(exportShown(*view));

    model.setTransactions(sampleTransactions(model.network().bridge));
    EXPECT_TRUE(exportShown(*view));
    EXPECT_EQ(view->findChildren<TxRow*>().size(), 5);
    // Three sections because the sample transactions fall on three different days.
    EXPECT_EQ(sectionTitles(*view).size(), 3);

    view->findChild<SearchField*>()->edit().setText(QStringLiteral("no such thing"));
    EXPECT_EQ(emptyNote(*view), "Nothing matches.");
    // Export stays available while the search hides every row, because export writes the account
    // and not the filtered list.
    EXPECT_TRUE(exportShown(*view));
    EXPECT_FALSE(view->findChild<SearchField*>()->clearButton().isHidden());
    QTest::mouseClick(&view->findChild<SearchField*>()->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(view->findChild<SearchField*>()->clearButton().isHidden());
    EXPECT_EQ(view->findChildren<TxRow*>().size(), 5);

    // A pill's index is its Activity::Kind cast to int. The bridge kind keeps 2 rows: the
    // bridge_in deposit and the withdrawal sent to the bridge address.
    QTest::mouseClick(view->findChild<FilterPills*>()->pill(static_cast<int>(Activity::Kind::bridge)), Qt::LeftButton);
    EXPECT_EQ(view->kind(), Activity::Kind::bridge);
    EXPECT_EQ(view->findChildren<TxRow*>().size(), 2);
}

TEST_F(ActivityViewTest, aFailedAccountReadStopsTheSpinnerAndSaysWhy)
{
    auto view = page();
    const auto failure = [&]() -> std::optional<QString> {
        auto* line = view->findChild<ErrorLine*>();
        // nullopt while no ErrorLine exists, which is how the test tells that a read is still
        // running.
        return line ? line->text() : std::nullopt;
    };
    EXPECT_EQ(failure(), std::nullopt) << "still reading";

    model.setAccountProblem(QStringLiteral("Could not connect to the server."));
    EXPECT_EQ(failure(), QStringLiteral("Couldn't read the activity: Could not connect to the server."));
    EXPECT_FALSE(exportShown(*view)) << "nothing to export";

    // The account arrives before the problem is cleared, and the error line has to go once both
    // have happened.
    model.setTransactions(sampleTransactions(model.network().bridge));
    model.setAccountProblem(std::nullopt);
    EXPECT_EQ(failure(), std::nullopt);
    EXPECT_EQ(view->findChildren<TxRow*>().size(), 5);
    EXPECT_TRUE(exportShown(*view));
}

TEST_F(ActivityViewTest, aFailedAccountReadIsPaintedOnThePage)
{
    // The problem is set before the panel exists, so the page must show it when it is first built,
    // not only when the model changes.
    model.setAccountProblem(QStringLiteral("Could not connect to the server."));
    ShownPanel panel(model);
    model.go(WalletModel::Page::Kind::activity);
    EXPECT_TRUE(errorPainted(panel.view, QStringLiteral("Couldn't read the activity: Could not connect to the server.")));
}

// The chosen pill's mark moves to the pill the user chose: once it rests, the new pill wears the
// face the first one wore, and the first one the plain face.
TEST_F(ActivityViewTest, theMarkMovesToTheChosenPill)
{
    model.setTransactions(sampleTransactions(model.network().bridge));
    ShownPanel panel(model);
    model.go(WalletModel::Page::Kind::activity);
    // Settling first means the colours are sampled from a resting frame and not from the middle of
    // an animation.
    ASSERT_TRUE(settle(panel.view));
    auto& pills = *panel.page().findChild<FilterPills*>();
    QWidget& all = *pills.pill(static_cast<int>(Activity::Kind::all));
    QWidget& bridge = *pills.pill(static_cast<int>(Activity::Kind::bridge));
    // Inside the capsule, left of its label.
    const auto face = [](const QImage& picture, const QWidget& pill) {
        // 3 px in from the pill's left edge at half its height, a point inside the capsule's fill.
        return colourAt(picture, pill, QPoint(3, pill.height() / 2));
    };
    const QImage before = screenGrab(panel.view);
    const QColor chosen = face(before, all);
    const QColor plain = face(before, bridge);
    // The swap checked after the click only means something if the two faces differ to begin with.
    ASSERT_NE(chosen, plain);

    QTest::mouseClick(&bridge, Qt::LeftButton);
    // The click has to start an animation before the mark comes to rest on the new pill.
    EXPECT_TRUE(anythingMoves(panel.view));
    ASSERT_TRUE(settle(panel.view));
    const QImage after = screenGrab(panel.view);
    EXPECT_EQ(face(after, bridge), chosen);
    EXPECT_EQ(face(after, all), plain);
}

TEST_F(ActivityViewTest, exportWritesEveryTransactionWhateverTheFilter)
{
    const fs::path target = dir.filePath(QStringLiteral("out.csv")).toStdString();
    // The file starts out with longer text, so an exact match with csvText afterwards shows the
    // file was replaced whole, with no old tail left behind.
    std::ofstream(target) << "an older and much longer file that must be replaced whole\n";
    model.setTransactions(sampleTransactions(model.network().bridge));
    auto view = page(target);
    // A sent filter and a query that matches nothing; all five transactions must still be written.
    view->setKind(Activity::Kind::sent);
    view->setQuery(QStringLiteral("zzz"));

    view->exportCSV();
    EXPECT_EQ(offered, std::vector<QString>{"tarvel-activity-tarvel-1.csv"});
    const auto written = readFile(target);
    EXPECT_EQ(written, Activity::csvText(model.account()->transactions, ownAddress).toStdString());
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 5); // the header and five lines
    // With no trailing newline, the five newlines separate six lines: the header and five
    // transactions.
    EXPECT_NE(written.back(), '\n');
    EXPECT_EQ(model.toast(), QStringLiteral("Activity exported"));
}

TEST_F(ActivityViewTest, exportCancelWritesNothingAndAFailureIsTold)
{
    model.setTransactions(sampleTransactions(model.network().bridge));

    // nullopt acts as a cancel: the chooser is asked once, no toast appears and the folder stays
    // empty.
    page(std::nullopt)->exportCSV();
    EXPECT_EQ(offered.size(), 1U);
    EXPECT_FALSE(model.toast());
    EXPECT_TRUE(fs::is_empty(dir.path().toStdString()));

    // The parent folder does not exist, so the write fails; the failure shows in a toast and
    // leaves no file behind.
    const fs::path missingFolder = dir.filePath(QStringLiteral("gone/out.csv")).toStdString();
    page(missingFolder)->exportCSV();
    ASSERT_TRUE(model.toast());
    EXPECT_TRUE(model.toast()->startsWith("Export failed: ")) << model.toast()->toStdString();
    EXPECT_FALSE(fs::exists(missingFolder));
}

TEST_F(ActivityViewTest, exportReplacesALinkInsteadOfWritingThroughIt)
{
    const fs::path elsewhere = dir.filePath(QStringLiteral("elsewhere.txt")).toStdString();
    const fs::path link = dir.filePath(QStringLiteral("link.csv")).toStdString();
    std::ofstream(elsewhere) << "keep";
    // link.csv points at elsewhere.txt. Export must replace the link with a regular file and leave
    // the target's text alone.
    fs::create_symlink(elsewhere, link);
    model.setTransactions(sampleTransactions(model.network().bridge));

    page(link)->exportCSV();
    EXPECT_EQ(readFile(elsewhere), "keep");
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_TRUE(readFile(link).starts_with("date,type,amount,fee,from,to,memo,hash\n"));
}

TEST_F(ActivityViewTest, exportWithoutAccountDoesNothing)
{
    // No setTransactions call, so the model has no account: the chooser is never asked and nothing
    // is reported.
    page(dir.filePath(QStringLiteral("out.csv")).toStdString())->exportCSV();
    EXPECT_TRUE(offered.empty());
    EXPECT_FALSE(model.toast());
}

TEST_F(ActivityViewTest, rowShowsFailureWhateverTheDirection)
{
    // Fields in order: incoming, title, detail, amount, sub, failed. Failed takes priority over
    // direction for the icon.
    TxRowTexts texts{true, "Received", "From 0x1111…1111", "+1.00 USD₮", std::nullopt, true};
    TxRow row(texts);
    EXPECT_EQ(row.iconSymbol(), "exclamationmark");
    texts.failed = false;
    EXPECT_EQ(TxRow(texts).iconSymbol(), "arrow.down");
    texts.incoming = false;
    EXPECT_EQ(TxRow(texts).iconSymbol(), "arrow.up");
}

TEST_F(ActivityViewTest, pillsWithAnUnknownSelectionShowNoneSelected)
{
    // 7 matches no pill, so none starts checked; clicking pill 2 both selects it and checks it.
    FilterPills pills({{1, "One"}, {2, "Two"}}, 7);
    EXPECT_FALSE(pills.pill(1)->isChecked());
    EXPECT_FALSE(pills.pill(2)->isChecked());
    QTest::mouseClick(pills.pill(2), Qt::LeftButton);
    EXPECT_EQ(pills.selection(), 2);
    EXPECT_TRUE(pills.pill(2)->isChecked());
}

} // namespace
} // namespace tarvel
