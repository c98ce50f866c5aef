#pragma once

// The panel as a picture, drawn from a fresh root view of the model rather than taken from the
// screen: the screenshot mode's PNG, light or dark whatever the desktop shows.

#include "TARVEL/Model/WalletModel.hpp"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPalette>

#include <optional>

namespace tarvel {

namespace PanelSnapshot {

// Device pixels per logical pixel of the picture.
inline constexpr int scale = 2;

// The colour behind the panel: a near-black grey when dark, a near-white one when light.
QColor background(bool dark);
// The panel's colours for the picture: the application's own with the background above, and
// light text on it when dark.
QPalette palette(bool dark);
// The panel at 420 x 580 logical pixels, `scale` times as many device pixels, opaque.
QImage image(WalletModel& model, bool dark);

// The application's palette replaced while this lives, and put back afterwards. Views take their
// colours when they are made, some before they have a parent to inherit from.
class PaletteSwap {
public:
    explicit PaletteSwap(const QPalette& colours);
    ~PaletteSwap();
    PaletteSwap(const PaletteSwap&) = delete;
    PaletteSwap& operator=(const PaletteSwap&) = delete;

private:
    QPalette saved_;
};

} // namespace PanelSnapshot

// The picture as PNG data; none when it could not be drawn or encoded.
std::optional<QByteArray> snapshotPNG(WalletModel& model, bool dark);

} // namespace tarvel
