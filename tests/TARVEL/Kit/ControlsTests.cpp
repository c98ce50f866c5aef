/*
 * Checks the kit's widgets from outside, through their public calls, rendered pictures and
 * simulated mouse and key input. The covered widgets include buttons, colours, the switch, rows,
 * fields, texts, the scrolling page, cards, aspect fitting, springs and fades. Each test builds
 * its widgets fresh, and the fixture makes sure the widget application exists first. Many checks
 * read pixels out of rendered images rather than asking the widgets about their state. Motion is a
 * process-wide switch: the tests that turn it on turn it off again before they end, so the other
 * tests see motion off.
 */
#include "TARVEL/Kit/Buttons.hpp"
#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/Motion.hpp"
#include "TARVEL/Kit/PageScroll.hpp"
#include "TARVEL/Kit/Pictures.hpp"
#include "TARVEL/Kit/Rows.hpp"
#include "TARVEL/Kit/Texts.hpp"

#include "TARVEL/Kit/support/KitTestSupport.hpp"
#include "TARVEL/Model/support/ModelTestSupport.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tarvel {
namespace {

using testing::render;

class Controls : public ::testing::Test {
protected:
    // Runs for every test before any widget is built, since Qt needs the application object to
    // exist first.
    Controls() { testing::widgetApp(); }

    // Clicks the middle of a widget laid out at its size; answers whether clicked() fired.
    template <typename Button>
    static bool clicks(Button& button)
    {
        // Rendering lays the button out at width 300, so rect().center() below is a point inside
        // the laid-out face.
        render(button, 300);
        // The spy is made after rendering, so only the simulated click can count; exactly one
        // emission means the click went through.
        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
        return clicked.count() == 1;
    }
};

TEST_F(Controls, PrimaryButtonStates)
{
    // Each case sets busy, own enabled state and parent enabled state, then expects whether clicks
    // are taken and whether a spinner shows.
    const struct {
        bool busy;
        bool enabled;
        bool parentEnabled;
        bool takesClicks;
        bool spinner;
    } cases[] = {
        {false, true, true, true, false},
        {true, true, true, false, true}, // busy ignores clicks even when enabled
        {false, false, true, false, false},
        {true, false, true, false, true},
        {false, true, false, false, false}, // a disabled page disables it too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "busy " << c.busy << " enabled " << c.enabled << " parent " << c.parentEnabled);
        QWidget parent;
        // Parented to the local widget, the button is deleted with it at the end of each
        // iteration, and the parent's enabled state reaches it.
        auto* button = new PrimaryButton(QStringLiteral("Send"), ButtonRole::none, &parent);
        button->setBusy(c.busy);
        button->setActionEnabled(c.enabled);
        parent.setEnabled(c.parentEnabled);
        // isEnabled() must follow all three inputs together: false whenever busy, disabled, or
        // inside a disabled parent.
        EXPECT_EQ(button->isEnabled(), c.takesClicks);
        EXPECT_EQ(button->showsSpinner(), c.spinner);
        EXPECT_EQ(clicks(*button), c.takesClicks);
    }

    // Busy over: the button works again and the spinner is gone.
    PrimaryButton button(QStringLiteral("Send"));
    // Toggling busy on and off checks that leaving the busy state restores both clicks and the
    // plain label.
    button.setBusy(true);
    button.setBusy(false);
    EXPECT_FALSE(button.showsSpinner());
    EXPECT_TRUE(clicks(button));
}

TEST_F(Controls, ButtonTints)
{
    // The middle of the left padding: the face colour, whatever the title.
    auto face = [](QWidget& button) {
        // Renders at width 300 and samples x = 6 at mid-height, a point in the padding that no
        // title text reaches.
        const QImage image = render(button, 300);
        return image.pixelColor(6, image.height() / 2);
    };
    PrimaryButton plain(QStringLiteral("Continue"));
    PrimaryButton cancel(QStringLiteral("Cancel"), ButtonRole::cancel);
    PrimaryButton destructive(QStringLiteral("Remove"), ButtonRole::destructive);
    SecondaryButton secondary(QStringLiteral("Back"), QStringLiteral("chevron.left"));

    // A cancel button keeps the accent face; only the destructive role switches to red.
    EXPECT_EQ(face(plain), Look::accent(plain));
    EXPECT_EQ(face(cancel), Look::accent(cancel));
    EXPECT_EQ(face(destructive), Look::red(destructive));
    // Alpha below 64 of 255 tells a faint tint apart from an opaque fill.
    EXPECT_LT(face(secondary).alpha(), 64) << "bordered: a faint tint, not a fill";

    // Full-width buttons stretch; the prominent one is as wide as its label.
    EXPECT_EQ(plain.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(secondary.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    // Fixed width, and its size hint is at least the label's text width plus 16 plus 8 pixels.
    ProminentButton copy(QStringLiteral("Copy"), QStringLiteral("doc.on.doc"));
    EXPECT_EQ(copy.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_GE(copy.sizeHint().width(), Look::textWidth(copy.font(), QStringLiteral("Copy")) + 16 + 8);
}

using testing::desktopColours;

TEST_F(Controls, EveryKitColourReadsOnLightAndDarkWindows)
{
    // Both desktop palettes are tried, and isDark must agree with the palette that was set.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QWidget widget;
        widget.setPalette(desktopColours(dark));
        const QColor window = Look::windowBackground(widget);
        EXPECT_EQ(Look::isDark(widget), dark);
        // A link is text: 4.5 : 1. A face, a symbol or a coloured line stands out at 3 : 1.
        EXPECT_GE(Look::contrast(Look::link(widget), window), 4.5);
        EXPECT_GE(Look::contrast(Look::accent(widget), window), 3.0);
        // Red, green and orange are checked against the dark window only.
        if (dark) {
            for (const QColor& colour : {Look::red(widget), Look::green(widget), Look::orange(widget)})
                EXPECT_GE(Look::contrast(colour, window), 3.0) << colour.name().toStdString();
        }
    }
    // Each fixed colour has its own dark value.
    QWidget light;
    light.setPalette(desktopColours(false));
    QWidget dark;
    dark.setPalette(desktopColours(true));
    // Each named colour must resolve to a different value on the light and dark palettes.
    EXPECT_NE(Look::red(light), Look::red(dark));
    EXPECT_NE(Look::green(light), Look::green(dark));
    EXPECT_NE(Look::orange(light), Look::orange(dark));
    // Pure blue on near-black, the toolkit's own link colour, is what the link must not be.
    EXPECT_LT(Look::contrast(QColor(Qt::blue), Look::windowBackground(dark)), 4.5);
}

TEST_F(Controls, ADisabledPrimaryButtonLooksDisabledInLightAndDark)
{
    // The strongest contrast between the face and any pixel of the label.
    const auto labelContrast = [](QWidget& button, const QColor& window) {
        // The image is filled with the window colour and rendered with DrawChildren only, so
        // transparent parts of the button show the window as a real page would.
        QImage image(QSize(300, button.sizeHint().height()), QImage::Format_ARGB32_Premultiplied);
        image.fill(window);
        button.resize(image.size());
        button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const QColor face = image.pixelColor(6, image.height() / 2);
        // Starts at 1, the lowest possible contrast ratio (a colour against itself); each pixel of
        // the middle row raises it if stronger.
        qreal strongest = 1;
        for (int x = 0; x < image.width(); ++x)
            strongest = std::max(strongest, Look::contrast(image.pixelColor(x, image.height() / 2), face));
        return std::pair{face, strongest};
    };
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QWidget page;
        page.setPalette(desktopColours(dark));
        auto* on = new PrimaryButton(QStringLiteral("Enter an amount"), ButtonRole::none, &page);
        auto* off = new PrimaryButton(QStringLiteral("Enter an amount"), ButtonRole::none, &page);
        off->setActionEnabled(false);
        const QColor window = Look::windowBackground(page);
        // Both buttons share one parent with the chosen palette, so they differ only in their
        // enabled state.
        const auto [onFace, onLabel] = labelContrast(*on, window);
        const auto [offFace, offLabel] = labelContrast(*off, window);
        EXPECT_EQ(onFace.rgb(), Look::accent(*on).rgb());
        // Off: the face gives up the accent for a grey, and the label is dimmed, not white.
        EXPECT_LT(offFace.hsvSaturationF(), 0.1);
        EXPECT_LT(offLabel, onLabel);
        EXPECT_LT(offLabel, 3.0);
    }
}

TEST_F(Controls, TintedSymbolsAreDrawnAtThePicturesScale)
{
    // A 16-pixel symbol in black, drawn at device pixel ratio 2 so its 16 logical pixels cover 32
    // physical ones.
    SymbolView symbol(QStringLiteral("gearshape"), 16, Qt::black);
    symbol.resize(16, 16);
    // The widget drawn into a picture at scale 2, as the screenshot mode draws the panel...
    QImage drawn(32, 32, QImage::Format_ARGB32_Premultiplied);
    drawn.setDevicePixelRatio(2);
    drawn.fill(Qt::transparent);
    symbol.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    // ...matches the drawing rendered straight at 32 pixels, edge for edge: no picture of 16 pixels
    // stretched to twice its size.
    QImage sharp(32, 32, QImage::Format_ARGB32_Premultiplied);
    sharp.fill(Qt::transparent);
    {
        QPainter painter(&sharp);
        // The reference drawing asks the symbol set for the same name straight into a 32 by 32
        // rectangle; ASSERT stops the test if the name is unknown.
        ASSERT_TRUE(Pictures::symbols().draw(painter, QStringLiteral("gearshape"), QRectF(0, 0, 32, 32)));
    }
    // Compares alpha only, allowing a difference of up to 8 per pixel, and every one of the 1024
    // pixels must fall within it.
    int differing = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (std::abs(drawn.pixelColor(x, y).alpha() - sharp.pixelColor(x, y).alpha()) > 8)
                ++differing;
    EXPECT_EQ(differing, 0);
}

TEST_F(Controls, SwitchFlipsWithAClickAndFollowsItsState)
{
    Switch toggle(QStringLiteral("Install updates automatically"));
    render(toggle, 300);
    QSignalSpy toggled(&toggle, &QAbstractButton::toggled);
    // The label is part of the switch: a click on it flips it too.
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(4, toggle.height() / 2));
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_EQ(toggled.count(), 1);
    // knob() is 1.0 fully on and 0.0 fully off; setChecked changes it at once without a click.
    EXPECT_EQ(toggle.knob(), 1.0);
    // Set from the model, it shows the new state without a click.
    toggle.setChecked(false);
    EXPECT_EQ(toggle.knob(), 0.0);
    // Off and on are told apart by the track's colour at its middle.
    const auto track = [&] {
        const QImage image = render(toggle, 300);
        // Samples a fixed point 15 pixels from the right edge and 8 above mid-height; the colour
        // there must change between off and on.
        return image.pixelColor(image.width() - 15, image.height() / 2 - 8);
    };
    const QColor off = track();
    toggle.setChecked(true);
    EXPECT_NE(track(), off);
}

TEST_F(Controls, ActionButtonTakesClicksOverItsWholeRectangle)
{
    ActionButton button(QStringLiteral("Receive"), QStringLiteral("arrow.down"));
    render(button, 90);
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    // Beside the circle, in the caption's row: still the button.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(2, button.height() - 2));
    EXPECT_EQ(clicked.count(), 1);
    // Height is 44 plus 6 plus the font's line height.
    EXPECT_EQ(button.sizeHint().height(), 44 + 6 + QFontMetrics(button.font()).height());
}

TEST_F(Controls, RowChevronAndClicks)
{
    const struct {
        bool chevron;
        bool action;
        bool showsChevron;
    } cases[] = {
        {true, true, true},
        {true, false, false}, // no action: no chevron, no reaction
        {false, true, false},
        {false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "chevron " << c.chevron << " action " << c.action);
        // rowShowsChevron and the built row must agree: a chevron shows only when it is asked for
        // and the row has an action.
        EXPECT_EQ(rowShowsChevron(c.chevron, c.action), c.showsChevron);
        Row row({QStringLiteral("Ether"), QStringLiteral("Ethereum"), QStringLiteral("0.42"), std::nullopt, c.chevron},
                c.action);
        EXPECT_EQ(row.showsChevron(), c.showsChevron);
        // A row without an action must not emit clicked when clicked.
        EXPECT_EQ(clicks(row), c.action);
    }
}

TEST_F(Controls, RowTextsStayOnOneLine)
{
    // Two hundred W characters are far wider than 380 pixels, so title and detail must be elided.
    const QString longTitle(200, QLatin1Char('W'));
    Row row({longTitle, QStringLiteral("detail ") + longTitle, QStringLiteral("1,204.50"), QStringLiteral("$1,204.50"), true},
            true);
    render(row, 380);
    // 0x2026 is the horizontal ellipsis that marks elided text.
    EXPECT_TRUE(row.title().shownText().endsWith(QChar(0x2026)));
    EXPECT_TRUE(row.detail()->shownText().endsWith(QChar(0x2026)));
    // The amounts keep their full text; the title gives way.
    EXPECT_EQ(row.trailing()->shownText(), QStringLiteral("1,204.50"));
    EXPECT_EQ(row.trailingDetail()->shownText(), QStringLiteral("$1,204.50"));
    // Even with long texts the row is as tall as a short one-line row's size hint, so nothing
    // wraps.
    EXPECT_EQ(row.height(), Row({QStringLiteral("Short"), QStringLiteral("d"), std::nullopt, std::nullopt, false}, false)
                                .sizeHint()
                                .height());
}

TEST_F(Controls, FieldTypeAndInput)
{
    Field plain(QStringLiteral("Name"), QStringLiteral("Alice"));
    Field mono(QStringLiteral("Address"), QStringLiteral("0x…"), true);
    // Plain fields use 13-pixel text; the monospaced field uses 12 pixels, fixed pitch and no
    // predictive text.
    EXPECT_EQ(plain.edit().font().pixelSize(), 13);
    EXPECT_FALSE(plain.edit().font().fixedPitch());
    EXPECT_EQ(mono.edit().font().pixelSize(), 12);
    EXPECT_TRUE(QFontInfo(mono.edit().font()).fixedPitch());
    EXPECT_TRUE(mono.edit().inputMethodHints() & Qt::ImhNoPredictiveText);
    EXPECT_EQ(mono.edit().placeholderText(), QStringLiteral("0x…"));

    QSignalSpy edited(&mono, &Field::textEdited);
    render(mono, 300);
    QTest::keyClicks(&mono.edit(), QStringLiteral("teh adress"));
    EXPECT_EQ(mono.text(), QStringLiteral("teh adress")) << "typed text is never corrected";
    // Ten characters typed, one textEdited emission each, and the text stays exactly as typed.
    EXPECT_EQ(edited.count(), 10);
}

TEST_F(Controls, TextsAreShownAsPlainText)
{
    // Markup with bold and a link, which must come out as literal characters.
    const QString markup = QStringLiteral("<b>bold</b> <a href=\"https://x.example\">link</a>");
    FinePrint fine(markup);
    SectionTitle title(QStringLiteral("Security"));
    ErrorLine error;
    error.setText(markup);
    const QLabel* errorLabel = error.findChild<QLabel*>();
    // FinePrint and SectionTitle are QLabels themselves; ErrorLine holds one, found through
    // findChild and guarded against null below.
    for (const QLabel* label : {static_cast<const QLabel*>(&fine), static_cast<const QLabel*>(&title), errorLabel}) {
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_FALSE(label->openExternalLinks());
    }
    // Section titles are shown in upper case; sectionTitleText gives the same result without a
    // widget.
    EXPECT_EQ(title.text(), QStringLiteral("SECURITY"));
    EXPECT_EQ(sectionTitleText(QStringLiteral("This wallet")), QStringLiteral("THIS WALLET"));
    EXPECT_TRUE(fine.wordWrap());
}

TEST_F(Controls, ErrorLineTakesNoSpaceWithoutText)
{
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* above = new FinePrint(QStringLiteral("Above"));
    auto* error = new ErrorLine;
    layout->addWidget(above);
    layout->addWidget(error);
    page.show();
    // Flushes pending events, drops cached layout sizes, then asks for the layout's full height at
    // width 300.
    auto height = [&] {
        QApplication::processEvents();
        layout->invalidate();
        return layout->totalHeightForWidth(300);
    };
    const int alone = height();

    // Setting text makes the error line visible and adds its height.
    error->setText(QStringLiteral("The server answered 500."));
    EXPECT_TRUE(error->isVisibleTo(&page));
    const int oneLine = height();
    EXPECT_GT(oneLine, alone);

    // A long error wraps instead of being cut.
    error->setText(QString(40, QLatin1Char(' ')).replace(QLatin1Char(' '), QStringLiteral("word ")));
    EXPECT_GT(height(), oneLine + 10);

    // Clearing with nullopt hides the line again and the total height returns exactly to its value
    // without the error.
    error->setText(std::nullopt);
    EXPECT_FALSE(error->isVisibleTo(&page));
    EXPECT_EQ(height(), alone);
}

TEST_F(Controls, AddressTextUsesAtMostTwoCentredLines)
{
    // Every expected height is a whole number of this 12-pixel monospaced line spacing.
    const int line = QFontMetrics(Look::monoFont(12)).lineSpacing();
    const struct {
        QString address;
        int lines;
    } cases[] = {
        {QStringLiteral("TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t"), 1},
        {QStringLiteral("bc1p5d7rjq7g6rdk2yhzks9smlaqtedr4dekq08ge8ztwac72sfr9rusxg3297"), 2},
        {QString(300, QLatin1Char('a')), 2},
    };
    for (const auto& c : cases) {
        AddressText text(c.address);
        // At width 388 the short case needs one line and both longer ones two, even the
        // 300-character text, which is capped.
        EXPECT_EQ(text.heightForWidth(388), c.lines * line) << c.address.toStdString();
        EXPECT_EQ(text.address(), c.address) << "no break is written into the text";
    }
    AddressText text(cases[1].address);
    EXPECT_TRUE(text.isReadOnly());
    EXPECT_TRUE(text.textInteractionFlags() & Qt::TextSelectableByMouse);
    // The text is selectable, read-only and centred; selectAll must give back the unbroken
    // address.
    EXPECT_TRUE(text.document()->defaultTextOption().alignment() & Qt::AlignHCenter);
    text.selectAll();
    EXPECT_EQ(text.textCursor().selectedText(), cases[1].address);
}

TEST_F(Controls, BreakingTextWrapsInsideAWordRatherThanWidenItsColumn)
{
    const QFont mono = Look::monoFont(12);
    const QFont plain = Look::font(13);
    const struct {
        const char* name;
        QString text;
        QFont font;
        int lines;
    } cases[] = {
        {"a short address", QStringLiteral("TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t"), mono, 2},
        {"the longest address", QStringLiteral("bc1pw508d6qejxtdg4y5r3zarvary0c5xw7kw508d6qejxtdg4y5r3zarvary0c5xw7kt5nd6y"),
         mono, 3},
        {"one long word", QString(140, QLatin1Char('w')), plain, 8},
        {"words break between words", QStringLiteral("rent for the flat in March"), plain, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A column 200 wide that would grow to whatever its content's minimum asks for.
        QWidget column;
        auto* layout = new QHBoxLayout(&column);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* text = new BreakingText(c.text, BreakingText::Style{c.font});
        layout->addWidget(text);
        column.resize(200, 400);
        column.show();
        QApplication::processEvents();
        // The column's minimum width must stay within 200: the text's minimum must not force the
        // column wider.
        EXPECT_LE(column.minimumSizeHint().width(), 200);
        EXPECT_EQ(text->width(), 200);
        // At a width of 100000 every case fits on one line, so this gives the height of one line.
        const int line = text->heightForWidth(100000);
        // The expected line counts at width 200: the short mono text 2, the longest 3, 140 w
        // characters 8, and the sentence 1.
        EXPECT_EQ(text->heightForWidth(200), c.lines * line);
        EXPECT_EQ(text->height(), c.lines * line);
        EXPECT_EQ(text->text(), c.text) << "no break is written into the text";
        EXPECT_TRUE(text->document()->defaultTextOption().alignment() & Qt::AlignLeft);
    }
}

TEST_F(Controls, PageScrollModes)
{
    // Only the exact argument --shot turns screenshot mode on; a value suffix or different case
    // does not.
    EXPECT_TRUE(screenshotModeIn({QStringLiteral("tarvel"), QStringLiteral("--shot")}));
    EXPECT_FALSE(screenshotModeIn({QStringLiteral("tarvel"), QStringLiteral("--shot=1")}));
    EXPECT_FALSE(screenshotModeIn({QStringLiteral("tarvel"), QStringLiteral("--SHOT")}));
    // In this test process the mode must come out as scrolling.
    EXPECT_EQ(PageScroll::processMode(), PageScroll::Mode::scrolling);

    // Thirty lines of fine print, more than a 300-pixel view can hold.
    auto fill = [](PageScroll& page) {
        for (int i = 0; i < 30; ++i)
            page.add(new FinePrint(QStringLiteral("Line %1").arg(i)));
    };
    PageScroll scrolling(PageScroll::Mode::scrolling);
    fill(scrolling);
    scrolling.resize(420, 300);
    scrolling.show();
    QApplication::processEvents();
    ASSERT_NE(scrolling.scrollArea(), nullptr);
    QScrollBar& bar = *scrolling.scrollArea()->verticalScrollBar();
    EXPECT_GT(bar.maximum(), 0);
    // The scrolling column has margins 16, 4, 16, 20 and spacing 14; the still mode's column has a
    // bottom margin of 0.
    EXPECT_EQ(scrolling.column().contentsMargins(), QMargins(16, 4, 16, 20));
    EXPECT_EQ(scrolling.column().spacing(), 14);
    // The scroll bar lies over the page's edge: the content keeps the whole width, and the
    // toolkit's own bar, arrows and all, never shows.
    EXPECT_EQ(scrolling.body().width(), 420);
    EXPECT_FALSE(bar.isVisible());
    OverlayScrollBar& overlay = *scrolling.overlayBar();
    ASSERT_TRUE(overlay.isVisible());
    // A 10-pixel strip on the right edge, 420 minus 10 = 410, over the full 300-pixel height.
    EXPECT_EQ(overlay.geometry(), QRect(410, 0, 10, 300));
    const QRectF thumb = overlay.thumb();
    EXPECT_LT(thumb.height(), 300 / 2) << "thirty lines in a view of 300: a short thumb";
    // Dragging the thumb to the bottom scrolls to the end; a click above it brings it back up.
    QTest::mousePress(&overlay, Qt::LeftButton, {}, thumb.center().toPoint());
    // Dragging the thumb to y = 299, the overlay's last row, must scroll to the bar's maximum.
    QTest::mouseMove(&overlay, QPoint(5, 299));
    QTest::mouseRelease(&overlay, Qt::LeftButton, {}, QPoint(5, 299));
    EXPECT_EQ(bar.value(), bar.maximum());
    // A click at y = 1, above the thumb now at the bottom, must bring the value back to 0.
    QTest::mouseClick(&overlay, Qt::LeftButton, {}, QPoint(5, 1));
    EXPECT_EQ(bar.value(), 0);
    // Nothing to scroll: no thumb.
    PageScroll shortPage(PageScroll::Mode::scrolling);
    shortPage.add(new FinePrint(QStringLiteral("One line")));
    shortPage.resize(420, 300);
    shortPage.show();
    QApplication::processEvents();
    EXPECT_FALSE(shortPage.overlayBar()->isVisible());

    // Still: no scrolling, the top of the page shown, the rest cut off at the edge.
    PageScroll still(PageScroll::Mode::still);
    fill(still);
    still.resize(420, 300);
    still.show();
    QApplication::processEvents();
    // Still mode has no scroll area, and its body starts at the top and is taller than the page.
    EXPECT_EQ(still.scrollArea(), nullptr);
    EXPECT_EQ(still.column().contentsMargins(), QMargins(16, 4, 16, 0));
    EXPECT_EQ(still.body().pos(), QPoint(0, 0));
    EXPECT_GT(still.body().height(), still.height());
    EXPECT_EQ(still.size(), QSize(420, 300));
    auto* first = still.body().findChildren<FinePrint*>().first();
    // The first line keeps its hinted height, so overflow is clipped rather than compressed.
    EXPECT_EQ(first->height(), first->sizeHint().height()) << "content is cut, not squeezed";
}

TEST_F(Controls, CardStretchesAndFillsFaintly)
{
    QWidget holder;
    auto* layout = new QVBoxLayout(&holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* content = new FinePrint(QStringLiteral("Narrow"));
    // The card gets its content and 14 as the inset; the content must sit at 14, 14 while the card
    // fills the 400-pixel width.
    auto* card = new Card(content, 14);
    layout->addWidget(card);
    holder.resize(400, 100);
    holder.show();
    QApplication::processEvents();
    EXPECT_EQ(card->width(), 400);
    EXPECT_EQ(content->x(), 14);
    EXPECT_EQ(content->y(), 14);
    QImage image(card->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    card->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    // A point at x = 200, 4 pixels down, lies inside the card's fill; its alpha must match
    // cardOpacity within 0.01.
    const QColor fill = image.pixelColor(200, 4);
    EXPECT_NEAR(fill.alphaF(), Look::cardOpacity, 0.01);
    // Pixel 0, 0 is fully transparent because the card's corners are rounded.
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "rounded corners";

    // The circle adds no padding: it is exactly its content's square.
    auto* symbol = new QWidget;
    symbol->setFixedSize(30, 30);
    Circle circle(symbol);
    // The circle renders exactly 30 by 30 with circleOpacity at the centre and a transparent
    // corner pixel.
    const QImage round = render(circle);
    EXPECT_EQ(round.size(), QSize(30, 30));
    EXPECT_NEAR(round.pixelColor(15, 15).alphaF(), Look::circleOpacity, 0.01);
    EXPECT_EQ(round.pixelColor(1, 1).alpha(), 0);
}

TEST_F(Controls, FitAspect)
{
    const struct {
        QRectF frame;
        QRectF fitted;
    } cases[] = {
        {QRectF(0, 0, 90, 160), QRectF(0, 0, 90, 160)},
        {QRectF(0, 0, 100, 100), QRectF(21.875, 0, 56.25, 100)},
        {QRectF(10, 10, 90, 400), QRectF(10, 130, 90, 160)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Look::fitAspect(c.frame, emblemAspect), c.fitted);
}

TEST_F(Controls, SpringsSettleWithoutOvershoot)
{
    // The panel spring must last longer than the quick one.
    EXPECT_GT(Motion::panelSpring().duration, Motion::quickSpring().duration);
    for (const auto* spring : {&Motion::panelSpring(), &Motion::quickSpring()}) {
        // Curves start at 0, end at 1, and across 100 steps never fall and never pass 1, which
        // rules out overshoot.
        EXPECT_DOUBLE_EQ(spring->curve.valueForProgress(0), 0.0);
        EXPECT_DOUBLE_EQ(spring->curve.valueForProgress(1), 1.0);
        qreal previous = 0;
        for (int step = 1; step <= 100; ++step) {
            const qreal value = spring->curve.valueForProgress(step / 100.0);
            EXPECT_GE(value, previous);
            EXPECT_LE(value, 1.0);
            previous = value;
        }
    }

    // With motion off a property lands at once; with it on, it gets there over time.
    QWidget target;
    target.setWindowOpacity(0.2);
    // Motion starts disabled here: animate sets the value at once and returns no animation.
    EXPECT_EQ(Motion::animate(&target, "windowOpacity", 0.8, Motion::quickSpring()), nullptr);
    EXPECT_NEAR(target.windowOpacity(), 0.8, 0.01);
    Motion::setEnabled(true);
    // Motion is switched off again at once; the animation already started keeps running until
    // stopped.
    auto* running = Motion::animate(&target, "windowOpacity", 0.3, Motion::quickSpring());
    Motion::setEnabled(false);
    ASSERT_NE(running, nullptr);
    // The animation's duration in milliseconds equals the spring duration's count.
    EXPECT_EQ(running->duration(), int(Motion::quickSpring().duration.count()));
    running->stop();
}

TEST_F(Controls, FadesLeaveNoEffectBehindAndNeverNest)
{
    QWidget window;
    window.resize(200, 200);
    auto* page = new QWidget(&window);
    page->resize(200, 200);
    auto* inner = new QWidget(page);
    window.show();
    const auto ended = [](QPropertyAnimation* fade) {
        // The QPointer becomes null once the fade's animation is deleted; the helper processes
        // events until then and reports whether that happened.
        const QPointer<QPropertyAnimation> running(fade);
        return testing::processEventsUntil([&] { return running == nullptr; });
    };

    // With motion off, fadeIn returns null and leaves no graphics effect on the page.
    EXPECT_EQ(Motion::fadeIn(*page, Motion::quickSpring()), nullptr) << "motion off: at once";
    EXPECT_EQ(page->graphicsEffect(), nullptr);

    Motion::setEnabled(true);
    QPropertyAnimation* fading = Motion::fadeIn(*page, Motion::quickSpring());
    ASSERT_NE(fading, nullptr);
    EXPECT_NE(page->graphicsEffect(), nullptr);
    // Inside a fade that runs, a fade takes its end state at once.
    EXPECT_EQ(Motion::fadeOut(*inner, Motion::quickSpring()), nullptr);
    EXPECT_TRUE(inner->isHidden());
    EXPECT_EQ(inner->graphicsEffect(), nullptr);
    ASSERT_TRUE(ended(fading));
    // When the fade ends its effect is removed, and a fade in leaves the page visible.
    EXPECT_EQ(page->graphicsEffect(), nullptr) << "the effect goes with the fade";
    EXPECT_TRUE(page->isVisible());

    // A fade of the outer widget ends the one inside it first.
    ASSERT_NE(Motion::fadeIn(*inner, Motion::quickSpring()), nullptr);
    fading = Motion::fadeOut(*page, Motion::quickSpring());
    ASSERT_NE(fading, nullptr);
    EXPECT_EQ(inner->graphicsEffect(), nullptr);
    EXPECT_TRUE(inner->isVisibleTo(page));
    ASSERT_TRUE(ended(fading));
    // Motion goes back off before the last checks so the other tests keep the disabled default.
    Motion::setEnabled(false);
    EXPECT_TRUE(page->isHidden()) << "a fade out ends hidden";
    EXPECT_EQ(page->graphicsEffect(), nullptr);
}

} // namespace
} // namespace tarvel
