#include "TARVEL/Kit/Buttons.hpp"
#include "TARVEL/Kit/Keyboard.hpp"
#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/Rows.hpp"
#include "TARVEL/Kit/SegmentedControl.hpp"

#include "TARVEL/Kit/support/KitTestSupport.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvel {
namespace {

using testing::markedPixels;
using testing::visibleMark;

// A window of its own around one control, in a desktop's light or dark colours.
class ControlWindow {
public:
    ControlWindow(bool dark, const std::function<QWidget*()>& make)
    {
        window.setPalette(testing::desktopColours(dark));
        window.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->addWidget(make());
        window.resize(320, window.sizeHint().height());
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Shown, a window hands its focus to its first control: taken back, to start from none.
        if (QWidget* focus = window.focusWidget())
            focus->clearFocus();
    }

    // The window as the platform holds it, once every pending paint is done.
    QImage painted()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }

    QWidget window;
};

TEST(Keyboard, EveryControlOfTheKitShowsFocusThatTheKeyboardBroughtLightAndDark)
{
    testing::widgetApp();
    const QFont linkFont = Look::font(12);
    const std::vector<std::pair<std::string, std::function<QWidget*()>>> controls = {
        {"action button", [] { return new ActionButton(QStringLiteral("Send"), QStringLiteral("arrow.up")); }},
        {"primary button", [] { return new PrimaryButton(QStringLiteral("Continue")); }},
        {"destructive primary button",
         [] { return new PrimaryButton(QStringLiteral("Remove"), ButtonRole::destructive); }},
        {"secondary button", [] { return new SecondaryButton(QStringLiteral("Import a phrase")); }},
        {"prominent button", [] { return new ProminentButton(QStringLiteral("Copy"), QStringLiteral("doc.on.doc")); }},
        {"small button", [] { return new SmallButton(QStringLiteral("Paste")); }},
        {"switch", [] { return new Switch(QStringLiteral("Install updates automatically")); }},
        {"header symbol", [] { return new SymbolButton(QStringLiteral("xmark"), 11, true, QStringLiteral("Close")); }},
        {"link", [&linkFont] { return new LinkButton(QStringLiteral("Show all"), linkFont); }},
        {"row", [] { return new Row({QStringLiteral("Lock now"), std::nullopt, std::nullopt, std::nullopt, false}, true); }},
        {"segment",
         [] { return new SegmentedControl({QStringLiteral("Tarvel"), QStringLiteral("Other networks")}, 0); }},
        {"field", [] { return new Field(QStringLiteral("Recipient"), QStringLiteral("0x…")); }},
    };
    for (const bool dark : {false, true}) {
        for (const auto& [name, make] : controls) {
            SCOPED_TRACE(name + (dark ? ", dark" : ", light"));
            ControlWindow shown(dark, make);
            const QImage unfocused = shown.painted();

            // Tab brings the keyboard to the window's one control: its ring shows.
            QTest::keyClick(&shown.window, Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            EXPECT_GE(markedPixels(unfocused, shown.painted(), shown.window.rect()), visibleMark);

            // A click anywhere puts the ring away, and focus that a click gives shows none.
            QTest::mouseClick(&shown.window, Qt::LeftButton, {}, QPoint(2, 2));
            focused->clearFocus();
            focused->setFocus(Qt::MouseFocusReason);
            EXPECT_LT(markedPixels(unfocused, shown.painted(), shown.window.rect()), visibleMark);
        }
    }
}

// Records the keys that reach it: the page around a button, whose default action Return starts.
class KeysSeen : public QWidget {
public:
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

TEST(Keyboard, EnterPressesAFocusedButtonAsSpaceDoesAndGoesNoFurther)
{
    testing::widgetApp();
    const struct {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
        {"Space", Qt::Key_Space, Qt::NoModifier},
    };
    const std::vector<std::pair<std::string, std::function<QAbstractButton*()>>> buttons = {
        {"primary button", [] { return new PrimaryButton(QStringLiteral("Review")); }},
        {"action button", [] { return new ActionButton(QStringLiteral("Send"), QStringLiteral("arrow.up")); }},
        {"row", [] { return new Row({QStringLiteral("Contacts"), std::nullopt, std::nullopt, std::nullopt, true}, true); }},
        {"link", [] { return new LinkButton(QStringLiteral("Show all"), Look::font(12)); }},
    };
    for (const auto& [name, make] : buttons) {
        for (const auto& key : keys) {
            SCOPED_TRACE(name + ", " + key.name);
            KeysSeen page;
            auto* layout = new QVBoxLayout(&page);
            QAbstractButton* button = make();
            layout->addWidget(button);
            page.show();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
            button->setFocus(Qt::TabFocusReason);
            QSignalSpy clicked(button, &QAbstractButton::clicked);
            QTest::keyClick(button, Qt::Key(key.key), key.modifiers);
            EXPECT_EQ(clicked.count(), 1);
            EXPECT_TRUE(page.keys.empty()) << "the page's own Return went off too";

            // Held down, Return presses once: its repeats send nothing more.
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(button, &repeat);
            EXPECT_EQ(clicked.count(), 1);
        }
    }
}

TEST(Keyboard, ReadingOrderGoesByLineThenAcross)
{
    const struct {
        const char* name;
        std::vector<QRect> rects;
        std::vector<std::size_t> order;
    } cases[] = {
        {"a column made bottom up", {{0, 200, 100, 30}, {0, 100, 100, 30}, {0, 0, 100, 30}}, {2, 1, 0}},
        // A field and the small button inside its box: centred on one line, a few pixels apart.
        {"field and its button", {{300, 5, 50, 20}, {10, 8, 280, 16}, {0, 40, 100, 30}}, {1, 0, 2}},
        {"the header over the page", {{380, 12, 26, 26}, {14, 12, 26, 26}, {16, 60, 380, 40}}, {1, 0, 2}},
        // What sits above a tall card's middle reads first; what sits beside its lower half, after it.
        {"beside a tall card", {{0, 0, 100, 200}, {120, 150, 50, 30}, {120, 0, 50, 30}}, {2, 0, 1}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readingOrder(c.rects), c.order);
    }
}

// A panel in small: Tab and Backtab move in reading order, as the panel's root view has them.
class ReadingRoot : public QWidget {
protected:
    bool focusNextPrevChild(bool next) override { return focusInReadingOrder(*this, next); }
};

TEST(Keyboard, TabGoesInReadingOrderSkipsWhatIsOffAndScrollsToWhatItReaches)
{
    testing::widgetApp();
    ReadingRoot root;
    auto* layout = new QVBoxLayout(&root);
    auto* header = new QPushButton(QStringLiteral("header"));
    auto* scroll = new QScrollArea;
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(120);
    layout->addWidget(header);
    layout->addWidget(scroll);
    // The page's controls are made last first, as a page that fills itself in later does.
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* bottom = new QPushButton(QStringLiteral("bottom"));
    auto* off = new QPushButton(QStringLiteral("disabled"));
    auto* hidden = new QPushButton(QStringLiteral("hidden"));
    auto* middle = new QPushButton(QStringLiteral("middle"));
    auto* top = new QPushButton(QStringLiteral("top"));
    column->addWidget(top);
    column->addWidget(middle);
    column->addWidget(hidden);
    column->addWidget(off);
    column->addSpacing(600);
    column->addWidget(bottom);
    off->setEnabled(false);
    hidden->hide();
    scroll->setWidget(page);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));

    header->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> reached;
    for (int step = 0; step < 4; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(reached, (std::vector<QWidget*>{top, middle, bottom, header}));

    // Backtab from the header wraps to the page's last control, far below: the page scrolls to it.
    QTest::keyClick(header, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), bottom);
    const QRect shown = scroll->viewport()->rect();
    EXPECT_TRUE(shown.contains(QRect(bottom->mapTo(scroll->viewport(), QPoint(0, 0)), bottom->size())));
    // Scrolled to the bottom, the page still reads from its top.
    QTest::keyClick(bottom, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), middle);
}

TEST(Keyboard, EscapeClosesTheLastThingOpenedThatIsStillShown)
{
    testing::widgetApp();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    std::vector<std::string> closed;
    const auto opened = [&](const std::string& name) {
        auto* widget = new QWidget;
        widget->setMinimumSize(10, 10);
        layout->addWidget(widget);
        Escape::whileOpen(*widget, [&closed, name, widget] {
            closed.push_back(name);
            widget->hide();
        });
        return widget;
    };
    QWidget* picker = opened("picker");
    QWidget* prompt = opened("prompt");
    QWidget* hidden = opened("hidden");
    QWidget* disabled = opened("disabled");
    QWidget* gone = opened("gone");
    QWidget* unmarked = opened("unmarked");
    window.show();
    hidden->hide();
    disabled->setEnabled(false);
    delete gone;
    Escape::closed(*unmarked);

    EXPECT_TRUE(Escape::closeInnermost());
    EXPECT_TRUE(Escape::closeInnermost());
    EXPECT_FALSE(Escape::closeInnermost()) << "nothing shown is open any more: the panel's turn";
    EXPECT_EQ(closed, (std::vector<std::string>{"prompt", "picker"}));
    EXPECT_FALSE(prompt->isVisible());
    EXPECT_FALSE(picker->isVisible());

    // Shown again, what was open and out of sight is closed in its turn.
    hidden->show();
    EXPECT_TRUE(Escape::closeInnermost());
    EXPECT_EQ(closed.back(), "hidden");
    Escape::closed(*disabled);
}

} // namespace
} // namespace tarvel
