/*
 * Encodes the text's UTF-8 bytes with libqrencode at level M and paints the dark modules black on
 * a white square. The square is twice `size` in real pixels and has device pixel ratio 2, so it
 * lays out at `size` logical pixels. The QRcode is held by a unique_ptr with FreeCode, so it is
 * freed on every return.
 */
#include "TARVEL/Kit/QRImage.hpp"

#include <QPainter>

#include <qrencode.h>

#include <cmath>
#include <memory>

namespace tarvel {
namespace {

constexpr int quietZone = 1;
constexpr int pixelsPerPoint = 2;

struct FreeCode {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

} // namespace

std::optional<QImage> qrImage(const QString& text, int size)
{
    if (size <= 0)
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    std::unique_ptr<QRcode, FreeCode> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0, QR_ECLEVEL_M));
    if (!code)
        return std::nullopt;

    // For example, a 21-module code with its quiet zone is 23 modules; with size 100 the side is
    // 200 pixels and edge(1) is lround(8.70), which is 9, and edge(2) is lround(17.39), which is
    // 17, so modules are 8 or 9 pixels wide.
    const int modules = code->width + 2 * quietZone;
    const int side = pixelsPerPoint * size;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Module edges rounded to whole pixels, so every module is crisp even when the raster is not
    // a multiple of the module count.
    auto edge = [&](int index) { return int(std::lround(double(index) * side / modules)); };
    QPainter painter(&image);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1) {
                const int left = edge(x + quietZone), top = edge(y + quietZone);
                painter.fillRect(left, top, edge(x + quietZone + 1) - left, edge(y + quietZone + 1) - top, Qt::black);
            }
    painter.end();
    image.setDevicePixelRatio(pixelsPerPoint);
    return image;
}

} // namespace tarvel
