// Not a test: saves the X screen named by DISPLAY, or one window of it, as a PNG, for the checks
// under Xvfb. Given a colour as well, it prints how many pixels of the grab (or of the rectangle
// X Y W H of it) are close to that colour.
//   usage: ScreenGrab FILE.png [WINDOW [RRGGBB [X Y W H]]]   (WINDOW: an X window id, 0 the screen)

#include "TARVEL/Kit/support/PixelCount.hpp"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <array>
#include <cstdio>

namespace {

bool number(const char* text, qulonglong& value)
{
    bool ok = false;
    value = QByteArray(text).toULongLong(&ok, 0);
    return ok;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2 && argc != 3 && argc != 4 && argc != 8) {
        std::fputs("usage: ScreenGrab FILE.png [WINDOW [RRGGBB [X Y W H]]]\n", stderr);
        return 2;
    }
    QGuiApplication app(argc, argv);
    qulonglong window = 0;
    std::array<qulonglong, 4> area{};
    bool ok = argc < 3 || number(argv[2], window);
    for (int i = 0; ok && argc == 8 && i < 4; ++i)
        ok = number(argv[4 + i], area.at(std::size_t(i)));
    const QColor colour = argc > 3 ? QColor(QLatin1Char('#') + QString::fromLatin1(argv[3])) : QColor();
    if (!ok || (argc > 3 && !colour.isValid())) {
        std::fputs("ScreenGrab: the window and the rectangle are numbers, the colour six hex digits\n", stderr);
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return 1;
    const QImage grab = screen->grabWindow(WId(window)).toImage();
    if (grab.isNull() || !grab.save(QString::fromLocal8Bit(argv[1]), "PNG"))
        return 1;
    if (colour.isValid()) {
        const QRect counted = argc == 8 ? QRect(int(area[0]), int(area[1]), int(area[2]), int(area[3])) : grab.rect();
        std::printf("%d\n", tarvel::testing::pixelsOf(grab, counted, colour));
    }
    return 0;
}
