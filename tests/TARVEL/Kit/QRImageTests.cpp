/*
 * Checks that qrImage draws the QR code of a text's UTF-8 bytes at error correction level M. The
 * image is twice the requested size in pixels and its device-independent size is the requested
 * size, and the code has a light border one module wide. Each picture is read back module by
 * module and compared with libqrencode's own encoding of the same bytes. Text too long for any
 * code, and a size of zero, give no image.
 */
#include "TARVEL/Kit/QRImage.hpp"

#include "TARVEL/Kit/support/KitTestSupport.hpp"

#include <gtest/gtest.h>

#include <qrencode.h>

#include <memory>
#include <vector>

namespace tarvel {
namespace {

// The code's modules read back from the picture by sampling each module's centre; the border
// module on every side must be light.
std::vector<std::vector<bool>> readModules(const QImage& image, int codeWidth)
{
    // One border module on each side, so a code 25 modules wide spans 27 module widths.
    const int modules = codeWidth + 2;
    auto dark = [&](int column, int row) {
        // The step can be fractional, for example 352 pixels / 27 ≈ 13.04; sampling at the centre
        // keeps the rounding away from the edges shared with neighbouring modules.
        const double step = double(image.width()) / modules;
        // A grey below 128 counts as dark.
        return qGray(image.pixel(int((column + 0.5) * step), int((row + 0.5) * step))) < 128;
    };
    for (int i = 0; i < modules; ++i) {
        EXPECT_FALSE(dark(i, 0) || dark(i, modules - 1) || dark(0, i) || dark(modules - 1, i)) << "quiet zone";
    }
    std::vector<std::vector<bool>> matrix(std::size_t(codeWidth), std::vector<bool>(std::size_t(codeWidth), false));
    for (int row = 0; row < codeWidth; ++row)
        for (int column = 0; column < codeWidth; ++column)
            matrix[std::size_t(row)][std::size_t(column)] = dark(column + 1, row + 1);
    return matrix;
}

TEST(QRImage, ShowsTheCodeOfTheTextsBytes)
{
    testing::widgetApp();
    const struct {
        QString text;
        int size;
    } cases[] = {
        {QStringLiteral("0x52908400098527886E0F7030069857D2E4169EE7"), 176},
        {QStringLiteral("bc1p5d7rjq7g6rdk2yhzks9smlaqtedr4dekq08ge8ztwac72sfr9rusxg3297"), 176},
        {QStringLiteral("EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v"), 100},
        {QStringLiteral("Zahlung für Café: 12 USD₮"), 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto image = qrImage(c.text, c.size);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->width(), 2 * c.size);
        EXPECT_EQ(image->height(), 2 * c.size);
        EXPECT_EQ(image->deviceIndependentSize().toSize(), QSize(c.size, c.size));

        // The expected code: the text's UTF-8 bytes at level M.
        const QByteArray bytes = c.text.toUtf8();
        // Version 0 lets libqrencode pick the smallest version that fits, and the unique_ptr frees
        // the code on every exit, including a failed ASSERT.
        std::unique_ptr<QRcode, void (*)(QRcode*)> code(
            QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0, QR_ECLEVEL_M),
            QRcode_free);
        ASSERT_TRUE(code);
        const auto modules = readModules(*image, code->width);
        int wrong = 0;
        for (int row = 0; row < code->width; ++row)
            for (int column = 0; column < code->width; ++column)
                wrong += modules[std::size_t(row)][std::size_t(column)] != bool(code->data[row * code->width + column] & 1);
        EXPECT_EQ(wrong, 0);
    }
}

TEST(QRImage, NoPictureForWhatNoCodeHolds)
{
    testing::widgetApp();
    // 3000 single-byte characters exceed the byte capacity of the largest code at level M.
    EXPECT_FALSE(qrImage(QString(3000, QLatin1Char('x')), 176).has_value());
    EXPECT_FALSE(qrImage(QStringLiteral("x"), 0).has_value());
}

} // namespace
} // namespace tarvel
