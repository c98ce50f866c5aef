#pragma once

// Our own drawings, looked up by name each time something is drawn: the coin pictures and the
// emblem ("coin-eth", "Emblem"...) and the small symbols of buttons and rows ("chevron.right"...).
// A missing picture is reported, never drawn as a hole: callers draw their substitutes.

#include <QColor>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPainter;

namespace tarvel {

class Pictures {
public:
    // Pictures are "<folder>/<name>.svg"; the app's own are in its resources. Names in `withheld`
    // count as missing, to show and test the substitutes.
    explicit Pictures(QString folder, QStringList withheld = {});
    static const Pictures& bundled();
    static const Pictures& symbols();

    bool has(const QString& name) const;
    // Stretched into `rect`; false (and nothing drawn) when the picture is missing.
    bool draw(QPainter& painter, const QString& name, const QRectF& rect) const;
    // As a template: every drawn pixel in `color`, keeping the drawing's coverage.
    bool drawTinted(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color) const;

private:
    QString path(const QString& name) const;
    QString folder_;
    QStringList withheld_;
};

// One symbol in one colour, square, centred in its widget, turned about its centre by `rotation`
// degrees (a chevron that points the other way while its menu is open), and drawn at `scale` of
// its size and at `opacity` (a mark that pops into place).
class SymbolView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal rotation READ rotation WRITE setRotation)
    Q_PROPERTY(qreal scale READ scale WRITE setScale)
    Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)

public:
    SymbolView(QString symbol, int pixelSize, QColor color, QWidget* parent = nullptr);

    QString symbol() const { return symbol_; }
    void setColor(QColor color);
    qreal rotation() const { return rotation_; }
    void setRotation(qreal degrees);
    qreal scale() const { return scale_; }
    void setScale(qreal scale);
    qreal opacity() const { return opacity_; }
    void setOpacity(qreal opacity);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    int pixelSize_;
    QColor color_;
    qreal rotation_ = 0;
    qreal scale_ = 1;
    qreal opacity_ = 1;
};

} // namespace tarvel
