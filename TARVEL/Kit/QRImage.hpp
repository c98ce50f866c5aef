#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace tarvel {

// The text (its UTF-8 bytes) as a QR code at error-correction level M: dark modules on white,
// with a one-module quiet zone, `size` x `size` logical pixels drawn at twice that in real
// pixels. None when the text does not fit in a QR code.
std::optional<QImage> qrImage(const QString& text, int size);

} // namespace tarvel
