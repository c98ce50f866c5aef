#pragma once

#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/Motion.hpp"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QWidget>

namespace tarvel::testing {

// The one widget application of a panel test program, made on first use, with motion off so
// every widget shows its final state at once. It is never destroyed: tearing a widget application
// down among the exit handlers would run after Qt's own statics are gone.
inline QApplication& widgetApp()
{
    static int argc = 1;
    static char name[] = "PanelTests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    Motion::setEnabled(false);
    return *app;
}

// The widget laid out at `width` (its own height for that width) and drawn at scale 1 on a
// transparent sheet, so what it leaves undrawn reads as alpha 0.
inline QImage render(QWidget& widget, int width = 0)
{
    // A child added to a visible widget is shown by a queued call; deliver it first, or the
    // layout measures without it.
    QCoreApplication::sendPostedEvents();
    widget.ensurePolished();
    if (width > 0) {
        const int height = widget.hasHeightForWidth() ? widget.heightForWidth(width) : widget.sizeHint().height();
        widget.resize(width, height);
    } else {
        widget.resize(widget.sizeHint());
    }
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
}

// A light and a dark set of colours as desktops hand them out: the highlight stays the desktop's.
inline QPalette desktopColours(bool dark)
{
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, dark ? QColor(0x21, 0x21, 0x24) : QColor(0xEE, 0xEE, 0xF0));
    palette.setColor(QPalette::WindowText, dark ? QColor(Qt::white) : QColor(Qt::black));
    palette.setColor(QPalette::Highlight, QColor(0x30, 0x8C, 0xC6));
    return palette;
}

// How many pixels of `area` (in the pictures' logical pixels) changed from `before` to `after` by
// at least 3 : 1 of contrast: a mark drawn over what was there, such as a focus ring, and not a
// shade of it. A text cursor alone is some 20.
inline int markedPixels(const QImage& before, const QImage& after, QRect area)
{
    const qreal scale = after.devicePixelRatio();
    area = QRect(QPoint(int(area.left() * scale), int(area.top() * scale)), area.size() * scale) & after.rect()
         & before.rect();
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb was = before.pixel(x, y);
            const QRgb is = after.pixel(x, y);
            if (was != is && Look::contrast(QColor(was), QColor(is)) >= 3.0)
                ++count;
        }
    return count;
}

// Enough of them to be seen: a ring around the smallest control of the panel leaves some 150.
inline constexpr int visibleMark = 80;

} // namespace tarvel::testing
