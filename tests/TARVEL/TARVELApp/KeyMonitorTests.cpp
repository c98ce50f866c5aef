/*
 * Tests the key monitor's two free functions and its event filter, then the order in which Escape
 * closes things on a shown panel. editingAction maps a key, its modifiers and the key's scan code
 * to an edit action, and performEdit applies one to a widget and reports whether it could. The
 * EscapeOrder fixture installs the monitor on the whole application, shows a panel over a staged
 * model and sends Escape to the panel's window. Each test checks that the innermost open thing
 * closes first and hands focus back to its opener, and that a later Escape hides the panel.
 */
#include "TARVEL/TARVELApp/KeyMonitor.hpp"

#include "TARVEL/Kit/support/KitTestSupport.hpp"
#include "TARVEL/Panel/PanelController.hpp"
#include "TARVEL/Panel/PanelView.hpp"
#include "TARVEL/Panel/support/StagedModel.hpp"
#include "TARVEL/Screens/Picker/AssetPicker.hpp"
#include "TARVEL/Screens/Receive/ReceiveView.hpp"
#include "TARVEL/Screens/Send/SendView.hpp"
#include "TARVEL/Screens/Swap/SwapView.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace tarvel {
namespace {

// A scan code of zero gives no key place, so the key code alone decides.
constexpr quint32 noPlace = 0;

TEST(KeyMonitor, MapsTheEditingShortcutsWithCtrlAndNothingElse)
{
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers shiftCtrl = Qt::ControlModifier | Qt::ShiftModifier;
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 scanCode;
        std::optional<EditAction> action;
    };
    // Only Ctrl maps, or Ctrl with Shift for redo; Alt or Meta spoil it and the keypad flag does
    // not. A non-Latin key code falls back to the key's place, while a Latin letter decides even
    // on another key's place.
    const std::vector<Case> cases = {
        {"Ctrl-C", Qt::Key_C, ctrl, noPlace, EditAction::copy},
        {"Ctrl-V", Qt::Key_V, ctrl, noPlace, EditAction::paste},
        {"Ctrl-X", Qt::Key_X, ctrl, noPlace, EditAction::cut},
        {"Ctrl-A", Qt::Key_A, ctrl, noPlace, EditAction::selectAll},
        {"Ctrl-Z", Qt::Key_Z, ctrl, noPlace, EditAction::undo},
        {"Shift-Ctrl-Z", Qt::Key_Z, shiftCtrl, noPlace, EditAction::redo},
        {"Shift-Ctrl-C", Qt::Key_C, shiftCtrl, noPlace, std::nullopt},
        {"Alt-Ctrl-C", Qt::Key_C, ctrl | Qt::AltModifier, noPlace, std::nullopt},
        {"Meta-Ctrl-C", Qt::Key_C, ctrl | Qt::MetaModifier, noPlace, std::nullopt},
        {"plain C", Qt::Key_C, Qt::NoModifier, noPlace, std::nullopt},
        {"Ctrl-B", Qt::Key_B, ctrl, noPlace, std::nullopt},
        {"keypad flag ignored", Qt::Key_C, ctrl | Qt::KeypadModifier, noPlace, EditAction::copy},
        // A layout whose C key types a Cyrillic letter: the key's place decides.
        {"Cyrillic layout, C place", 0x0441, ctrl, 54, EditAction::copy},
        {"Cyrillic layout, Z place", 0x044f, shiftCtrl, 52, EditAction::redo},
        // A layout whose C key types another Latin letter: that letter decides.
        {"AZERTY A on the Q place", Qt::Key_A, ctrl, 24, EditAction::selectAll},
        {"Latin letter elsewhere", Qt::Key_J, ctrl, 54, std::nullopt},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(editingAction(item.key, item.modifiers, item.scanCode), item.action);
    }
}

TEST(KeyMonitor, TheActionReachesTheFocusedFieldOnlyWhereItCanTakeIt)
{
    testing::widgetApp();
    QLineEdit field(QStringLiteral("hello"));
    field.selectAll();
    // Cut empties the selected field and undo brings the text back, both through performEdit.
    EXPECT_TRUE(performEdit(&field, EditAction::cut));
    EXPECT_EQ(field.text(), "");
    EXPECT_TRUE(performEdit(&field, EditAction::undo));
    EXPECT_EQ(field.text(), "hello");

    QLineEdit readOnly(QStringLiteral("fixed"));
    readOnly.setReadOnly(true);
    // A read-only field refuses paste but still allows select all.
    EXPECT_FALSE(performEdit(&readOnly, EditAction::paste));
    EXPECT_TRUE(performEdit(&readOnly, EditAction::selectAll));
    EXPECT_EQ(readOnly.selectedText(), "fixed");

    QLabel label(QStringLiteral("not a field"));
    // A widget that is not a field, or null, gives false.
    EXPECT_FALSE(performEdit(&label, EditAction::copy));
    EXPECT_FALSE(performEdit(nullptr, EditAction::copy));
}

TEST(KeyMonitor, EscapeClosesAShownPanelWhateverTheModifiersAndPassesThroughOtherwise)
{
    testing::widgetApp();
    KeyMonitor monitor;
    QLineEdit field;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::ShiftModifier | Qt::ControlModifier);
    // Without a panel controller the filter lets Escape pass on.
    EXPECT_FALSE(monitor.eventFilter(&field, &escape)) << "no panel controller";

    testing::TempSettings files;
    testing::StagedModel model(files, std::make_shared<testing::ManualTimers>());
    testing::RecordingUpdates updates;
    PanelController panel(model, updates);
    EXPECT_FALSE(monitor.eventFilter(&field, &escape)) << "panel hidden";

    panel.show();
    {
        QMenu menu;
        menu.addAction(QStringLiteral("Manage contacts…"));
        // An open popup menu gets Escape first: the filter passes it on and the panel stays shown.
        menu.popup(QPoint(10, 10));
        ASSERT_EQ(QApplication::activePopupWidget(), &menu);
        EXPECT_FALSE(monitor.eventFilter(&field, &escape)) << "the open menu takes it";
        EXPECT_TRUE(panel.isShown());
    }
    // With the menu gone at the end of its scope, Escape is taken and hides the panel, Shift and
    // Ctrl notwithstanding.
    EXPECT_TRUE(monitor.eventFilter(&field, &escape));
    EXPECT_FALSE(panel.isShown());
}

// The panel shown, with the monitor on the whole application as the app has it; keys come the way
// the desktop's do, to the panel's window.
class EscapeOrder : public ::testing::Test {
protected:
    EscapeOrder()
    {
        // On the application, the monitor sees every key event before the widget it is sent to.
        QApplication::instance()->installEventFilter(&monitor);
        // The staged model's Signer can't be reached: the status read of the panel's opening
        // ends first, and the open wallet is staged after it.
        panel.show();
        EXPECT_TRUE(testing::processEventsUntil([this] { return model.errorMessage().has_value(); }));
        model.openWallet();
        // Keys go to the panel's window, so the test waits until that window is active.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&panel.window()));
    }
    // Removed so the member monitor no longer filters once the fixture is gone.
    ~EscapeOrder() override { QApplication::instance()->removeEventFilter(&monitor); }

    // Sent to the window handle, the way desktop keys arrive, not to a chosen widget.
    void escape() { QTest::keyClick(panel.window().windowHandle(), Qt::Key_Escape); }
    QWidget& page() const { return *panel.view().shownPage(); }

    // Declared first, so the application exists before the monitor and the panel are built.
    QApplication& app = testing::widgetApp();
    KeyMonitor monitor;
    testing::TempSettings files;
    testing::StagedModel model{files, std::make_shared<testing::ManualTimers>()};
    testing::RecordingUpdates updates;
    PanelController panel{model, updates};
};

TEST_F(EscapeOrder, AnOpenListClosesBeforeThePanel)
{
    model.go(WalletModel::Page::Kind::settings);
    auto* lockAfter = page().findChild<QComboBox*>(QStringLiteral("lockAfter"));
    ASSERT_NE(lockAfter, nullptr);
    // The settings page's lockAfter list pops up, and the first Escape closes only the list.
    lockAfter->showPopup();
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    escape();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(panel.isShown()) << "the list's Escape closed the panel too";
    escape();
    EXPECT_FALSE(panel.isShown());
}

TEST_F(EscapeOrder, TheSwapPickerClosesBeforeThePanelAndHandsTheKeyboardBack)
{
    model.go(WalletModel::Page::Kind::swap);
    auto* swap = qobject_cast<SwapView*>(&page());
    ASSERT_NE(swap, nullptr);
    auto* toCoin = page().findChild<QAbstractButton*>(QStringLiteral("toCoin"));
    toCoin->setFocus(Qt::TabFocusReason);
    // Return on the focused coin button opens the picker.
    QTest::keyClick(toCoin, Qt::Key_Return);
    ASSERT_NE(swap->picker(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(swap->picker()->isAncestorOf(QApplication::focusWidget())) << "Tab goes on into the open picker";

    escape();
    EXPECT_EQ(swap->picker(), nullptr);
    EXPECT_TRUE(panel.isShown());
    // Focus goes back to the coin button that opened the picker.
    EXPECT_EQ(QApplication::focusWidget(), toCoin);
    escape();
    EXPECT_FALSE(panel.isShown());
}

TEST_F(EscapeOrder, ThePasswordCardThenTheRemoveBlockThenThePanel)
{
    model.go(WalletModel::Page::Kind::settings);
    page().findChild<QAbstractButton*>(QStringLiteral("removeOpener"))->click();
    auto* removing = page().findChild<QWidget*>(QStringLiteral("removeWord"));
    ASSERT_TRUE(removing != nullptr && removing->isVisible());
    // A password card asked on top of the open remove block.
    model.setPasswordAsk(QStringLiteral("remove this wallet from this computer"));

    escape();
    EXPECT_FALSE(model.passwordAsk().has_value()) << "Escape answers the card: cancelled";
    EXPECT_TRUE(removing->isVisible());
    EXPECT_TRUE(panel.isShown());
    escape();
    EXPECT_FALSE(removing->isVisible());
    EXPECT_TRUE(panel.isShown());
    escape();
    EXPECT_FALSE(panel.isShown());
}

// A list or a row that a page opens in place, opened by the keyboard and entered with Tab.
struct OpenedInPlace {
    const char* name;
    // Puts the staged model on the page, and in the state, the case needs.
    std::function<void(testing::StagedModel&)> go;
    // The widget that is focused and pressed with Return.
    std::function<QWidget*(QWidget& page)> opener;
    // What opened, which Tab goes on into.
    std::function<QWidget*(QWidget& page)> opened;
    // Reads the page's own state to tell whether the thing is open.
    std::function<bool(QWidget& page)> isOpen;
};

// Names each parameter by its name in gtest's failure output.
void PrintTo(const OpenedInPlace& item, std::ostream* out) { *out << item.name; }

// Each parameter runs on the same shown-panel setup as EscapeOrder.
class EscapeInPlace : public EscapeOrder, public ::testing::WithParamInterface<OpenedInPlace> {};

// It closes on the first Escape, with the panel still shown, and the keyboard goes from inside it
// back to what opened it; the second Escape closes the panel.
TEST_P(EscapeInPlace, ClosesBeforeThePanelAndHandsTheKeyboardBack)
{
    const OpenedInPlace& item = GetParam();
    item.go(model);
    QWidget* opener = item.opener(page());
    ASSERT_NE(opener, nullptr);
    opener->setFocus(Qt::TabFocusReason);
    QTest::keyClick(opener, Qt::Key_Return);
    ASSERT_TRUE(item.isOpen(page()));
    QWidget* opened = item.opened(page());
    // Up to four Tab presses are allowed to bring focus inside what opened.
    for (int tab = 0; tab < 4 && !opened->isAncestorOf(QApplication::focusWidget()); ++tab)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(opened->isAncestorOf(QApplication::focusWidget())) << "Tab goes on into what opened";

    escape();
    EXPECT_FALSE(item.isOpen(page()));
    EXPECT_TRUE(panel.isShown()) << "Escape closed the panel with it";
    EXPECT_EQ(QApplication::focusWidget(), item.opener(page()));
    escape();
    EXPECT_FALSE(panel.isShown());
}

// Row index 1 of the receive view; a dynamic_cast to a reference throws if the page is not a
// ReceiveView.
ReceiveNetworkRow& ethereumRow(QWidget& page) { return *dynamic_cast<ReceiveView&>(page).rows().at(1); }

INSTANTIATE_TEST_SUITE_P(
    PageParts, EscapeInPlace,
    ::testing::Values(
        OpenedInPlace{"SendCoinList",
                      [](testing::StagedModel& model) {
                          // With the bridge's vaults known, the form reads nothing from the network.
                          model.setBridgeVaults({Bridge::Vault{"solana", "Solana", "vault", Decimal(1), Decimal(0), Decimal(1)}});
                          model.go(WalletModel::Page::Kind::send);
                      },
                      [](QWidget& page) { return page.findChild<QWidget*>(QStringLiteral("coinHeader")); },
                      [](QWidget& page) { return page.findChild<QWidget*>(QStringLiteral("coinMenu")); },
                      [](QWidget& page) { return dynamic_cast<SendView&>(page).picking(); }},
        OpenedInPlace{"ReceiveNetworkRow",
                      [](testing::StagedModel& model) {
                          // The wallet's address on every network, for the rows.
                          model.setStatus(SignerStatus(false, std::string("password"),
                                                       std::string("0x9858effd232b4033e47d90003d41ec34ecaeda94"),
                                                       std::string("TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t"),
                                                       std::string("EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v"),
                                                       std::string("bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq")));
                          // Receive tab 1 is selected before the page is shown.
                          model.setReceiveTab(1);
                          model.go(WalletModel::Page::Kind::receive);
                      },
                      [](QWidget& page) { return &ethereumRow(page).mainButton(); },
                      [](QWidget& page) { return ethereumRow(page).content(); },
                      [](QWidget& page) { return ethereumRow(page).isOpen(); }}),
    [](const ::testing::TestParamInfo<OpenedInPlace>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tarvel
