#pragma once

// The swap page's own small widgets: the coin button of a side, the round direction button
// between the two boxes, the target amount that shrinks to fit, and a box of labelled lines.

// Qt's header first: moc cannot read the standard library's <concepts> unless Qt's own headers
// came before it.
#include "TARVEL/Kit/Buttons.hpp"

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include "TARVEL/Chain/Catalogue/Asset.hpp"

#include <vector>

class QHBoxLayout;

namespace tarvel {

class LineText;
class TextRoll;
namespace SwapRules {
struct Line;
}

// The coin's icon, its symbol over its network's name, and a chevron: the whole face takes the
// click that opens or closes the picker for its side.
class CoinButton : public Button {
    Q_OBJECT

public:
    explicit CoinButton(const Asset& asset, QWidget* parent = nullptr);

    const Asset& asset() const { return asset_; }
    void setAsset(const Asset& asset);
    QString symbolText() const;
    QString networkText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Drawn around the button instead, clear of the coin's icon.
    QPainterPath focusShape() const override { return {}; }

private:
    Asset asset_;
    QHBoxLayout* row_;
    QWidget* icon_ = nullptr;
    LineText* symbol_;
    LineText* network_;
};

// The symbol that exchanges the two sides, on the round background.
class DirectionButton : public Button {
    Q_OBJECT

public:
    explicit DirectionButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    QPainterPath focusShape() const override;
};

// One line of large text at the trailing edge that gives up size, down to half, rather than
// characters when it does not fit. A new text rolls in over the old one as a counter's does.
class FittedText : public QWidget {
    Q_OBJECT

public:
    FittedText(int pixelSize, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    void setColor(const QColor& color);
    // The size the text is drawn at for the current width.
    int shownPixelSize() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont fontAt(int pixelSize) const;

    QString text_;
    QColor color_;
    int pixelSize_;
    TextRoll* roll_;
};

// Labelled lines, the label in the secondary tone at the leading edge and the value with steady
// digits at the trailing edge, 6 apart.
QWidget* lineBox(const std::vector<SwapRules::Line>& lines, QWidget* parent = nullptr);

} // namespace tarvel
