/*
 * Renders the panel off-screen into an image. palette builds the picture's colours, and
 * PaletteSwap sets them application-wide while image lays out a fresh PanelView in a hidden frame
 * and renders it at double density. snapshotPNG then encodes the result. The palette is swapped
 * before any view is made, and layout requests are flushed before rendering, so the picture shows
 * laid-out pages in the chosen colours. The old palette returns when image does.
 */
#include "TARVEL/Panel/PanelSnapshot.hpp"

#include "TARVEL/Panel/PanelView.hpp"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QVBoxLayout>
#include <QWidget>

namespace tarvel::PanelSnapshot {

QColor background(bool dark)
{
    return dark ? QColor::fromRgbF(0.13f, 0.13f, 0.14f) : QColor::fromRgbF(0.93f, 0.93f, 0.94f);
}

QPalette palette(bool dark)
{
    // Starts from the application's palette, so light mode changes only the window background.
    QPalette colours = QApplication::palette();
    const QColor back = background(dark);
    colours.setColor(QPalette::Window, back);
    if (!dark)
        return colours;
    const QColor text(Qt::white);
    const QColor dimmed = QColor::fromRgbF(1, 1, 1, 0.45f);
    // Every colour group gets the same roles, so the picture looks alike whether the frame counts
    // as active or not; only disabled text is dimmed, to white at 45 % alpha.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::WindowText, group == QPalette::Disabled ? dimmed : text);
        colours.setColor(group, QPalette::Text, group == QPalette::Disabled ? dimmed : text);
        colours.setColor(group, QPalette::ButtonText, group == QPalette::Disabled ? dimmed : text);
        colours.setColor(group, QPalette::PlaceholderText, dimmed);
        // Surface shades are derived from the background so they follow it: lighter(130) makes the
        // base 1.3 times as bright as the window, lighter(160) makes buttons 1.6 times as bright.
        colours.setColor(group, QPalette::Base, back.lighter(130));
        colours.setColor(group, QPalette::AlternateBase, back.lighter(150));
        colours.setColor(group, QPalette::Button, back.lighter(160));
        colours.setColor(group, QPalette::ToolTipBase, back.lighter(160));
        colours.setColor(group, QPalette::ToolTipText, text);
        colours.setColor(group, QPalette::BrightText, text);
        colours.setColor(group, QPalette::Light, back.lighter(200));
        colours.setColor(group, QPalette::Midlight, back.lighter(170));
        colours.setColor(group, QPalette::Mid, back.lighter(140));
        colours.setColor(group, QPalette::Dark, back.darker(150));
        colours.setColor(group, QPalette::Shadow, Qt::black);
    }
    return colours;
}

// Saves the application palette before replacing it; the destructor puts it back on any exit from
// the owning scope.
PaletteSwap::PaletteSwap(const QPalette& colours) : saved_(QApplication::palette()) { QApplication::setPalette(colours); }
PaletteSwap::~PaletteSwap() { QApplication::setPalette(saved_); }

QImage image(WalletModel& model, bool dark)
{
    // Declared first, so it outlives the frame: the views are destroyed while the picture's
    // palette is still in place.
    const PaletteSwap swap(palette(dark));
    // The frame carries the picture's palette too, so the root view inherits it from the start.
    QWidget frame;
    // Lets show() run polish and layout without the window ever being mapped.
    frame.setAttribute(Qt::WA_DontShowOnScreen);
    frame.setPalette(palette(dark));
    frame.setAutoFillBackground(true);
    frame.setFixedSize(PanelView::panelSize);
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    // No update client is passed, so the picture never shows anything of updates.
    layout->addWidget(new PanelView(model, nullptr, &frame), 0, Qt::AlignCenter);
    frame.show(); // lays the pages out; nothing reaches the screen
    // Layouts settle on posted LayoutRequest events; dispatching them now gives the pages their
    // geometry before render, without running the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

    // panelSize times scale in device pixels, with the matching ratio, so rendering in logical
    // coordinates fills the whole image; a 420 x 580 panel gives 840 x 1160 pixels.
    QImage picture(PanelView::panelSize * scale, QImage::Format_RGB32);
    picture.setDevicePixelRatio(scale);
    // RGB32 has no alpha, so the fill comes first: anything the widgets leave unpainted shows the
    // background colour.
    picture.fill(background(dark));
    frame.render(&picture);
    return picture;
}

} // namespace tarvel::PanelSnapshot

namespace tarvel {

std::optional<QByteArray> snapshotPNG(WalletModel& model, bool dark)
{
    const QImage picture = PanelSnapshot::image(model, dark);
    // Null when the image could not be made; each failure below also gives none rather than
    // partial data.
    if (picture.isNull())
        return std::nullopt;
    QByteArray data;
    QBuffer buffer(&data);
    // Opening the buffer, encoding to PNG and getting any bytes out must all succeed.
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG") || data.isEmpty())
        return std::nullopt;
    return data;
}

} // namespace tarvel
