// Not a test: saves the X screen named by DISPLAY, or one window of it, as a PNG, for the checks
// under Xvfb, and tells what a rectangle X Y W H of the grab holds:
//   RRGGBB  how many pixels are close to that colour;
//   sum     a number that stays the same exactly while the rectangle's picture does;
//   spans   where the rectangle's middle line (across if it is wider than tall, else down) crosses
//           something at least 24 pixels long that is not the background, the colour where the line
//           starts: the middle of each, "X Y" a line, in window pixels.
//   usage: ScreenGrab FILE.png [WINDOW [RRGGBB|sum|spans [X Y W H]]]   (WINDOW: an X window id, 0 the screen)

#include "TARVEL/Kit/support/PixelCount.hpp"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace {

bool number(const char* text, qulonglong& value)
{
    bool ok = false;
    value = QByteArray(text).toULongLong(&ok, 0);
    return ok;
}

QByteArray sum(const QImage& grab, const QRect& area)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (int y = area.top(); y <= area.bottom(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(grab.constScanLine(y) + area.left() * 4),
                                    area.width() * 4));
    return hash.result().toHex();
}

void printSpans(const QImage& grab, const QRect& area)
{
    constexpr int tolerance = 12;
    constexpr int shortest = 24;
    const bool across = area.width() >= area.height();
    const int length = across ? area.width() : area.height();
    const auto at = [&](int i) {
        return across ? grab.pixelColor(area.left() + i, area.center().y()) : grab.pixelColor(area.center().x(), area.top() + i);
    };
    const QColor background = at(0);
    const auto differs = [&](const QColor& pixel) {
        return std::abs(pixel.red() - background.red()) > tolerance || std::abs(pixel.green() - background.green()) > tolerance
            || std::abs(pixel.blue() - background.blue()) > tolerance;
    };
    int start = -1;
    for (int i = 0; i <= length; ++i) {
        const bool inside = i < length && differs(at(i));
        if (inside && start < 0)
            start = i;
        if (!inside && start >= 0) {
            if (i - start >= shortest) {
                const int middle = (start + i - 1) / 2;
                std::printf("%d %d\n", across ? area.left() + middle : area.center().x(),
                            across ? area.center().y() : area.top() + middle);
            }
            start = -1;
        }
    }
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2 && argc != 3 && argc != 4 && argc != 8) {
        std::fputs("usage: ScreenGrab FILE.png [WINDOW [RRGGBB|sum|spans [X Y W H]]]\n", stderr);
        return 2;
    }
    QGuiApplication app(argc, argv);
    qulonglong window = 0;
    std::array<qulonglong, 4> area{};
    bool ok = argc < 3 || number(argv[2], window);
    for (int i = 0; ok && argc == 8 && i < 4; ++i)
        ok = number(argv[4 + i], area.at(std::size_t(i)));
    const QByteArray what = argc > 3 ? QByteArray(argv[3]) : QByteArray();
    const QColor colour = argc > 3 && what != "sum" && what != "spans" ? QColor(QLatin1Char('#') + QString::fromLatin1(what))
                                                                       : QColor();
    if (!ok || (argc > 3 && what != "sum" && what != "spans" && !colour.isValid())) {
        std::fputs("ScreenGrab: the window and the rectangle are numbers, the colour six hex digits\n", stderr);
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return 1;
    const QImage grab = screen->grabWindow(WId(window)).toImage().convertToFormat(QImage::Format_RGB32);
    if (grab.isNull() || !grab.save(QString::fromLocal8Bit(argv[1]), "PNG"))
        return 1;
    const QRect part = argc == 8 ? QRect(int(area[0]), int(area[1]), int(area[2]), int(area[3])) & grab.rect() : grab.rect();
    if (what == "sum")
        std::printf("%s\n", sum(grab, part).constData());
    else if (what == "spans")
        printSpans(grab, part);
    else if (colour.isValid())
        std::printf("%d\n", tarvel::testing::pixelsOf(grab, part, colour));
    return 0;
}
