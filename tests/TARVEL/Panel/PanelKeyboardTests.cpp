/*
 * Walks the panel with the keyboard. For each screen in a fixed list, in the light palette and
 * then the dark one, a staged model is put in that state, a view is built, shown and settled, and
 * Tab is pressed until the focus comes back to its first stop. Each stop must change the pixels
 * around it when it takes the focus, and must not stand above the stop before it. While a password
 * prompt is up, every stop must lie inside it. A second test checks that Return and keypad Enter
 * press the focused button.
 */
#include "TARVEL/Kit/Buttons.hpp"
#include "TARVEL/Panel/PanelSnapshot.hpp"
#include "TARVEL/Panel/PanelView.hpp"

#include "TARVEL/Kit/support/KitTestSupport.hpp"
#include "support/PaintedText.hpp"
#include "support/StagedModel.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

namespace tarvel {
namespace {

using Kind = WalletModel::Page::Kind;

// The desktop's palette, light or dark, for the life of the object: views take their colours as
// they are made.
class DesktopPalette {
public:
    // The application palette is saved before it is replaced, and the destructor puts it back, so
    // one screen's palette never reaches the next. Copying is deleted so the palette is restored
    // only once.
    explicit DesktopPalette(bool dark) : saved_(QApplication::palette()) { QApplication::setPalette(PanelSnapshot::palette(dark)); }
    ~DesktopPalette() { QApplication::setPalette(saved_); }
    DesktopPalette(const DesktopPalette&) = delete;
    DesktopPalette& operator=(const DesktopPalette&) = delete;

private:
    QPalette saved_;
};

// Finds the first child button with this object name, or null when there is none.
QAbstractButton* button(const QWidget& within, const QString& name)
{
    return within.findChild<QAbstractButton*>(name);
}

// The name labels the trace and any kept picture. The state is set on the model before the view is
// made.
struct Screen {
    const char* name;
    std::function<void(testing::StagedModel&)> state;
    // What the user opens on it before walking it.
    std::function<void(PanelView&)> open = [](PanelView&) {};
};

// An open wallet on `page`.
std::function<void(testing::StagedModel&)> onPage(WalletModel::Page page)
{
    // The page is captured by value, and the wallet is opened before the model moves to the page.
    return [page](testing::StagedModel& model) {
        model.openWallet();
        model.go(page);
    };
}

std::function<void(testing::StagedModel&)> onboarding(WalletModel::Onboard step)
{
    // The model first answers that there is no wallet, then moves to the onboarding step.
    return [step](testing::StagedModel& model) {
        model.answerWithoutWallet();
        model.setOnboard(step);
    };
}

const std::vector<Screen>& screens()
{
    // Built once and reused for both palettes.
    static const std::vector<Screen> list = {
        {"welcome", onboarding(WalletModel::Onboard::welcome)},
        {"restore", onboarding(WalletModel::Onboard::restore)},
        {"new password", onboarding(WalletModel::Onboard::newPassword)},
        {"locked", [](auto& model) { model.openWallet(true); }},
        {"backup",
         [](auto& model) {
             // Twelve backup words are handed to the model for the backup screen.
             model.openWallet();
             std::vector<SecureString> words;
             for (const char* word : {"legal", "winner", "thank", "year", "wave", "sausage", "worth", "useful", "legal",
                                      "winner", "thank", "yellow"})
                 words.emplace_back(word);
             model.setBackupWords(std::move(words));
         }},
        {"home", onPage(Kind::home)},
        {"receive", onPage(Kind::receive)},
        // With the bridge's vaults known, the send form reads nothing from the network.
        {"send",
         [](auto& model) {
             model.setBridgeVaults({Bridge::Vault{"solana", "Solana", "vault", Decimal(1), Decimal(0), Decimal(1)}});
             onPage(Kind::send)(model);
         }},
        {"settings", onPage(Kind::settings)},
        {"settings, removing", onPage(Kind::settings),
         [](PanelView& view) { button(view, QStringLiteral("removeOpener"))->click(); }},
        {"swap", onPage(Kind::swap)},
        {"swap, picking", onPage(Kind::swap), [](PanelView& view) { button(view, QStringLiteral("toCoin"))->click(); }},
        {"activity", onPage(Kind::activity)},
        {"contacts", onPage(Kind::contacts)},
        {"password prompt",
         [](auto& model) {
             // The password prompt is raised over the settings page.
             onPage(Kind::settings)(model);
             model.setPasswordAsk(QStringLiteral("show your recovery phrase"));
         }},
    };
    return list;
}

// Where a stop lies in the panel with every page scrolled back to its top.
QRect readingPlace(const QWidget& stop, const QWidget& view)
{
    // Finds the nearest scroll area above the stop and takes the stop's place in that area's
    // content, set at the viewport's place in the view. For example, a stop 500 pixels down the
    // content of an area whose viewport starts 80 pixels down the view reads as 580, however far
    // the area is scrolled. Only the nearest area is undone this way.
    for (const QWidget* parent = stop.parentWidget(); parent != nullptr; parent = parent->parentWidget())
        if (const auto* area = qobject_cast<const QScrollArea*>(parent); area != nullptr && area->widget() != nullptr)
            return {area->viewport()->mapTo(&view, stop.mapTo(area->widget(), QPoint(0, 0))), stop.size()};
    // A stop in no scroll area keeps its place in the view.
    return {stop.mapTo(&view, QPoint(0, 0)), stop.size()};
}

// Every control that Tab reaches, on every screen, light and dark, shows that it has the focus on
// the painted panel: the grab with the focus there and the grab without differ by a ring. Tab goes
// through them in the order they read, top to bottom, and round again.
TEST(PanelKeyboard, EveryStopOfTabShowsItsFocusInTheOrderThePanelReads)
{
    testing::widgetApp();
    for (const bool dark : {false, true}) {
        for (const auto& screen : screens()) {
            SCOPED_TRACE(std::string(screen.name) + (dark ? ", dark" : ", light"));
            // The palette is declared before the model and the view, so it is restored only after
            // they are destroyed.
            const DesktopPalette palette(dark);
            testing::TempSettings files;
            testing::StagedModel model(files, std::make_shared<testing::ManualTimers>());
            screen.state(model);
            PanelView view(model);
            view.show();
            // A failed assertion here ends the whole test, not only this screen.
            ASSERT_TRUE(testing::settle(view));
            screen.open(view);
            ASSERT_TRUE(testing::settle(view));
            // With nothing focused, the first Tab below goes to the view itself, so the walk
            // starts at the beginning of the chain.
            if (QWidget* focus = QApplication::focusWidget())
                focus->clearFocus();

            std::vector<QWidget*> stops;
            // Sixty presses are the most a screen can take. The walk ends when the focus returns
            // to the first stop.
            for (int step = 0; step < 60; ++step) {
                QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &view, Qt::Key_Tab);
                QWidget* stop = QApplication::focusWidget();
                ASSERT_NE(stop, nullptr);
                if (!stops.empty() && stop == stops.front())
                    break;
                stops.push_back(stop);
                ASSERT_TRUE(testing::settle(view));
                const QImage focused = testing::screenGrab(view);
                // The two grabs differ only in whether this stop has the focus. Giving the focus
                // back afterwards with the Tab reason lets the next Tab carry on from this stop.
                stop->clearFocus();
                ASSERT_TRUE(testing::settle(view));
                const QImage unfocused = testing::screenGrab(view);
                stop->setFocus(Qt::TabFocusReason);
                // The area is widened by 12 pixels on each side, so a ring drawn just outside the
                // control still counts.
                const QRect around = QRect(stop->mapTo(&view, QPoint(0, 0)), stop->size()).adjusted(-12, -12, 12, 12);
                const int marked = testing::markedPixels(unfocused, focused, around);
                // The focused grab is kept only when the mark is too faint, and it is named after
                // the screen.
                if (marked < testing::visibleMark)
                    testing::keepPicture(focused, std::string("focus-") + screen.name);
                EXPECT_GE(marked, testing::visibleMark) << testing::describe(*stop) << " shows no focus";
            }
            ASSERT_FALSE(stops.empty());
            // A stop passes when its centre is not above the top of the stop before it, so stops
            // side by side on one row pass. For example, a previous top of 100 and a centre of 110
            // pass, while a centre of 90 fails.
            for (std::size_t i = 1; i < stops.size(); ++i) {
                const QRect before = readingPlace(*stops[i - 1], view);
                const QRect now = readingPlace(*stops[i], view);
                EXPECT_GE(now.center().y(), before.top())
                    << testing::describe(*stops[i]) << " comes after " << testing::describe(*stops[i - 1])
                    << " but stands above it";
            }
            // While a password is asked for, every stop must lie within the overlay, so Tab never
            // reaches controls beneath the prompt.
            if (model.passwordAsk()) {
                auto* prompt = view.passwordOverlay();
                for (const QWidget* stop : stops)
                    EXPECT_TRUE(prompt->isAncestorOf(stop)) << testing::describe(*stop) << " lies under the prompt";
            }
        }
    }
}

TEST(PanelKeyboard, EnterPressesTheFocusedButtonOfThePanel)
{
    testing::widgetApp();
    testing::TempSettings files;
    testing::StagedModel model(files, std::make_shared<testing::ManualTimers>());
    model.openWallet();
    PanelView view(model);
    view.show();
    ASSERT_TRUE(testing::settle(view));
    // The header's gear, then the settings page's first row.
    QAbstractButton* gear = nullptr;
    // The gear is found by its accessible name among the symbol buttons; when several match, the
    // last one wins.
    for (auto* button : view.findChildren<SymbolButton*>())
        if (button->accessibleName() == QStringLiteral("Settings"))
            gear = button;
    ASSERT_NE(gear, nullptr);
    gear->setFocus(Qt::TabFocusReason);
    // Return on the gear opens settings as the first page pushed.
    QTest::keyClick(gear, Qt::Key_Return);
    EXPECT_EQ(view.pageID(), "page-1-settings");
    auto* contacts = button(view, QStringLiteral("contacts"));
    ASSERT_NE(contacts, nullptr);
    contacts->setFocus(Qt::TabFocusReason);
    // Keypad Enter carries the keypad modifier, which sets it apart from Return above. It opens
    // contacts as the second page.
    QTest::keyClick(contacts, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(view.pageID(), "page-2-contacts");
}

} // namespace
} // namespace tarvel
