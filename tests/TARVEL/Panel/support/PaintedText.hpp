#pragma once

// What the user sees, judged on the painted panel rather than on what a widget was told to show.
// A label can hold the right text and never reach the screen: an opacity effect inside another is
// not repainted, a parent clips it, a scroll area keeps it below the fold. So these checks take the
// whole top-level window as the display shows it (the platform's picture of it: the offscreen
// backing store, or the X server's pixels on a real display), once every animation in it has
// ended, and look for the text's colour inside the widget's rectangle.
//
// Every page's tests use them; they run with the panel's motion on, as a user sees it.

#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/Motion.hpp"
#include "TARVEL/Kit/Texts.hpp"
#include "TARVEL/Kit/support/PixelCount.hpp"
#include "TARVEL/Model/support/ModelTestSupport.hpp"
#include "TARVEL/Panel/PanelView.hpp"

#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QDir>
#include <QGraphicsEffect>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

namespace tarvel::testing {

// The panel's motion on for the life of the object, off again after it.
class MotionOn {
public:
    MotionOn() { Motion::setEnabled(true); }
    ~MotionOn() { Motion::setEnabled(false); }
    MotionOn(const MotionOn&) = delete;
    MotionOn& operator=(const MotionOn&) = delete;
};

inline std::string describe(const QRect& rect)
{
    return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " + std::to_string(rect.width()) + "x" +
           std::to_string(rect.height());
}

inline std::string describe(const QWidget& widget)
{
    const QString name = widget.objectName().isEmpty() ? QString::fromLatin1(widget.metaObject()->className())
                                                       : widget.objectName();
    return name.toStdString();
}

// Whether anything in `window` moves: an animation runs that will end.
inline bool anythingMoves(const QWidget& window)
{
    for (const auto* animation : window.findChildren<QAbstractAnimation*>())
        if (animation->state() == QAbstractAnimation::Running && animation->totalDuration() >= 0)
            return true;
    return false;
}

// Runs the event loop until nothing in `window` moves any more (an endless animation, such as a
// busy button's spinner, does not count) and the window is on the display with its last frame
// painted. Fails when that never happens, or when a graphics effect is left on any widget once
// its animation has ended: an effect lives only as long as the fade it serves.
inline ::testing::AssertionResult settle(QWidget& window)
{
    if (!QTest::qWaitForWindowExposed(&window))
        return ::testing::AssertionFailure() << "the window never reached the display";
    if (!processEventsUntil([&] { return !anythingMoves(window); }))
        return ::testing::AssertionFailure() << "an animation never ended";
    // The last frame's paint is a posted request of its own.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    for (const auto* widget : window.findChildren<QWidget*>())
        if (widget->graphicsEffect() != nullptr)
            return ::testing::AssertionFailure() << describe(*widget) << " keeps a graphics effect after its animation";
    return ::testing::AssertionSuccess();
}

// The window as the display shows it, in device pixels.
inline QImage screenGrab(QWidget& window)
{
    const QPixmap grab = window.screen()->grabWindow(window.winId());
    QImage image = grab.toImage().convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(grab.devicePixelRatio());
    return image;
}

// The colour `picture` (a grab of the widget's window) shows at `point` of the widget.
inline QColor colourAt(const QImage& picture, const QWidget& widget, QPoint point)
{
    const QPoint inWindow = widget.mapTo(widget.window(), point);
    const qreal scale = picture.devicePixelRatio();
    return picture.pixelColor(int(inWindow.x() * scale), int(inWindow.y() * scale));
}

// Leaves the picture in the folder that TARVEL_SHOTS names, if any, to look at a failure.
inline void keepPicture(const QImage& picture, const std::string& name)
{
    if (const char* folder = std::getenv("TARVEL_SHOTS"))
        picture.save(QDir(QString::fromLocal8Bit(folder)).filePath(QString::fromStdString(name) + ".png"));
}

// The widget's rectangle in its window, unless the widget is hidden, lies outside the window or is
// cut by a parent (a scroll area's viewport, a clipped page area): then why it is not all there.
inline ::testing::AssertionResult wholeInWindow(const QWidget& widget, QRect* inWindow = nullptr)
{
    if (!widget.isVisible())
        return ::testing::AssertionFailure() << describe(widget) << " is hidden";
    QRect rect = widget.rect();
    QRect shown = rect;
    for (const QWidget* part = &widget; !part->isWindow(); part = part->parentWidget()) {
        rect.translate(part->pos());
        shown = shown.translated(part->pos()) & part->parentWidget()->rect();
    }
    if (shown != rect)
        return ::testing::AssertionFailure() << describe(widget) << " at " << describe(rect) << " is cut to "
                                             << describe(shown) << " in its " << widget.window()->width() << "x"
                                             << widget.window()->height() << " window";
    if (inWindow != nullptr)
        *inWindow = rect;
    return ::testing::AssertionSuccess();
}

// Whether `widget`'s text reached `picture` (a grab of its window): the widget lies whole inside
// the window and its parents' clips, and its rectangle holds pixels of the text's colour.
inline ::testing::AssertionResult paintedIn(const QImage& picture, const QWidget& widget, const QColor& colour)
{
    constexpr int enough = 8;
    QRect rect;
    if (auto whole = wholeInWindow(widget, &rect); !whole)
        return whole;
    const int found = pixelsOf(picture, rect, colour);
    if (found < enough)
        return ::testing::AssertionFailure() << describe(widget) << " at " << describe(rect) << " shows " << found
                                             << " pixels of " << colour.name().toStdString() << " on screen";
    return ::testing::AssertionSuccess();
}

// Whether `widget`'s text reached `picture` (a grab of its window) so that it can be read: whole in
// the window, and its glyphs at a contrast of at least `ratio` with what they are drawn on. The
// background is the commonest colour of the widget's rectangle; the glyphs are the colour, shared
// by enough pixels to be their cores, that stands out most from it.
inline ::testing::AssertionResult readableIn(const QImage& picture, const QWidget& widget, qreal ratio)
{
    constexpr int enough = 8;
    QRect rect;
    if (auto whole = wholeInWindow(widget, &rect); !whole)
        return whole;
    const qreal scale = picture.devicePixelRatio();
    const QRect area = QRect(QPoint(int(rect.left() * scale), int(rect.top() * scale)), rect.size() * scale) & picture.rect();
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[picture.pixel(x, y)];
    if (counts.empty())
        return ::testing::AssertionFailure() << describe(widget) << " has no pixels on screen";
    const auto background = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                                return a.second < b.second;
                            })->first;
    qreal best = 1;
    QRgb glyphs = background;
    for (const auto& [colour, count] : counts) {
        const qreal against = Look::contrast(QColor(colour), QColor(background));
        if (count >= enough && against > best) {
            best = against;
            glyphs = colour;
        }
    }
    if (best < ratio)
        return ::testing::AssertionFailure() << describe(widget) << " reads at " << best << " : 1 (" << QColor(glyphs).name().toStdString()
                                             << " on " << QColor(background).name().toStdString() << "), below " << ratio;
    return ::testing::AssertionSuccess();
}

// The label inside `within` that holds `text`; none when there is no such label.
inline QLabel* labelHolding(const QWidget& within, const QString& text)
{
    for (auto* label : within.findChildren<QLabel*>())
        if (label->text() == text)
            return label;
    return nullptr;
}

// The colour a text drawn in `colour` (its alpha included) takes on the window's background.
inline QColor onBackground(const QWidget& widget, const QColor& colour)
{
    const QColor back = Look::windowBackground(widget);
    const auto mix = [a = colour.alphaF()](int over, int under) { return int(over * a + under * (1 - a) + 0.5); };
    return QColor(mix(colour.red(), back.red()), mix(colour.green(), back.green()), mix(colour.blue(), back.blue()));
}

// Settles the widget's window, grabs it and tells whether the widget's text is on screen.
inline ::testing::AssertionResult isPainted(const QWidget& widget, const QColor& colour)
{
    QWidget& window = *widget.window();
    if (auto still = settle(window); !still)
        return still;
    const QImage picture = screenGrab(window);
    auto painted = paintedIn(picture, widget, colour);
    if (!painted)
        keepPicture(picture, ::testing::UnitTest::GetInstance()->current_test_info()->name());
    return painted;
}

// The sentence is on screen: a shown error line in the window holds it, and paints it in red.
inline ::testing::AssertionResult errorPainted(QWidget& window, const QString& sentence)
{
    if (auto still = settle(window); !still)
        return still;
    std::string shown;
    for (const auto* line : window.findChildren<ErrorLine*>()) {
        if (line->isVisible() && line->text() == sentence)
            return isPainted(*line, Look::red(*line));
        if (line->isVisible())
            shown += " \"" + line->text().value_or(QString()).toStdString() + "\"";
    }
    return ::testing::AssertionFailure() << "no shown error line holds \"" << sentence.toStdString()
                                         << "\"; shown:" << (shown.empty() ? std::string(" none") : shown);
}

// The panel's root view as a top-level window of its own, shown, with motion on: pages come in
// with their transitions and messages with their fades, as they do for a user.
class ShownPanel {
public:
    explicit ShownPanel(WalletModel& model, Updates* updates = nullptr) : view(model, updates) { view.show(); }

    QWidget& page() const { return *view.shownPage(); }

    MotionOn motion;
    PanelView view;
};

} // namespace tarvel::testing
