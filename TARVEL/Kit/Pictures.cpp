/*
 * Finds SVG drawings by name in one folder and paints them with QSvgRenderer, either as drawn or
 * as a one-colour template. SymbolView is a widget that paints one such symbol, tinted, about its
 * own centre. has() is the gate for both kinds of drawing: an empty name, a withheld name and a
 * file that does not exist all count as missing, and then nothing is painted and false is
 * returned. Each draw opens the file again; nothing is cached.
 */
#include "TARVEL/Kit/Pictures.hpp"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace tarvel {

Pictures::Pictures(QString folder, QStringList withheld) : folder_(std::move(folder)), withheld_(std::move(withheld))
{
}

const Pictures& Pictures::bundled()
{
    // Built on the first call and shared after it; with no withheld names, only the file's
    // presence decides.
    static const Pictures pictures(QStringLiteral(":/tarvel/pictures"));
    return pictures;
}

const Pictures& Pictures::symbols()
{
    static const Pictures pictures(QStringLiteral(":/tarvel/symbols"));
    return pictures;
}

QString Pictures::path(const QString& name) const { return folder_ + QLatin1Char('/') + name + QStringLiteral(".svg"); }

bool Pictures::has(const QString& name) const { return !name.isEmpty() && !withheld_.contains(name) && QFile::exists(path(name)); }

bool Pictures::draw(QPainter& painter, const QString& name, const QRectF& rect) const
{
    if (!has(name))
        return false;
    QSvgRenderer renderer(path(name));
    if (!renderer.isValid())
        return false;
    // The drawing is stretched to fill the rectangle even when its proportions differ from it.
    renderer.setAspectRatioMode(Qt::IgnoreAspectRatio);
    // Saved and restored so the render hints set here do not stay on the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter, rect);
    painter.restore();
    return true;
}

bool Pictures::drawTinted(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color) const
{
    if (!has(name) || rect.isEmpty())
        return false;
    // The pixels per logical pixel where the painter really draws: a widget drawn into a picture at
    // scale 2 paints through a transform of 2 while its own device still reports 1.
    const QTransform toDevice = painter.deviceTransform();
    // The lengths of the transformed unit axes: a transform scaling by 2 gives 2, and a 45-degree
    // turn at scale 1 gives 1. The floor of 1 keeps a shrunken painter from rendering below
    // logical size.
    const qreal scale = std::max({1.0, std::hypot(toDevice.m11(), toDevice.m12()), std::hypot(toDevice.m21(), toDevice.m22())});
    // Rounded up so the image covers the whole rect: a width of 10.3 at scale 2 gives 21 pixels.
    QImage image(QSize(int(std::ceil(rect.width() * scale)), int(std::ceil(rect.height() * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // Kept in its own block so this painter has finished with the image before the outer
        // painter draws it.
        QPainter inner(&image);
        if (!draw(inner, name, QRectF(QPointF(0, 0), QSizeF(image.size()))))
            return false;
        // SourceIn keeps the fill only where the drawing has alpha, scaled by it, so antialiased
        // edges keep their coverage in the new colour.
        inner.setCompositionMode(QPainter::CompositionMode_SourceIn);
        inner.fillRect(image.rect(), color);
    }
    // With this ratio the image lays out at logical size: 21 pixels at ratio 2 span 10.5 logical
    // pixels.
    image.setDevicePixelRatio(scale);
    painter.drawImage(rect.topLeft(), image);
    return true;
}

SymbolView::SymbolView(QString symbol, int pixelSize, QColor color, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), pixelSize_(pixelSize), color_(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolView::setColor(QColor color)
{
    color_ = color;
    update();
}

void SymbolView::setRotation(qreal degrees)
{
    rotation_ = degrees;
    update();
}

void SymbolView::setScale(qreal scale)
{
    scale_ = scale;
    update();
}

void SymbolView::setOpacity(qreal opacity)
{
    opacity_ = std::clamp(opacity, 0.0, 1.0);
    update();
}

QSize SymbolView::sizeHint() const { return QSize(pixelSize_, pixelSize_); }

void SymbolView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPointF centre = QRectF(rect()).center();
    painter.setOpacity(opacity_);
    // The transform is applied only when it is not the identity, so a plain symbol is drawn
    // untouched.
    if (rotation_ != 0 || scale_ != 1) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(centre);
        painter.rotate(rotation_);
        painter.scale(scale_, scale_);
        painter.translate(-centre);
    }
    // A square of the symbol's own size, centred, so a widget larger than its size hint still
    // shows the symbol in its middle. A missing symbol leaves the widget blank.
    QRectF square(0, 0, pixelSize_, pixelSize_);
    square.moveCenter(centre);
    Pictures::symbols().drawTinted(painter, symbol_, square, color_);
}

} // namespace tarvel
