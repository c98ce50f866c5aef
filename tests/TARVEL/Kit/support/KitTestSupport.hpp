#pragma once

#include "TARVEL/Kit/Motion.hpp"

#include <QApplication>
#include <QImage>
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

} // namespace tarvel::testing
