#pragma once

// How many pixels of a picture's area are close to a colour: the cores of the glyphs of a text
// drawn in it, whatever antialiasing does to their edges. The painted-text checks of the tests and
// the screen grabs of the checks on a real display count the same way.

#include <QColor>
#include <QImage>
#include <QRect>

#include <cstdlib>

namespace tarvel::testing {

// `area` is in the picture's logical pixels; the picture's device pixel ratio scales it.
inline int pixelsOf(const QImage& picture, QRect area, const QColor& colour)
{
    constexpr int tolerance = 40;
    const qreal scale = picture.devicePixelRatio();
    area = QRect(QPoint(int(area.left() * scale), int(area.top() * scale)), area.size() * scale) & picture.rect();
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) <= tolerance && std::abs(pixel.green() - colour.green()) <= tolerance &&
                std::abs(pixel.blue() - colour.blue()) <= tolerance)
                ++count;
        }
    return count;
}

} // namespace tarvel::testing
