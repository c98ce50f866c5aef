/*
 * Provides the swap page's small drawn widgets and a helper that builds a box of label and value
 * rows. CoinButton shows an asset as icon, unit symbol and network name, and rebuilds all three
 * whenever setAsset is called. DirectionButton paints its round face and arrows itself at a fixed
 * side. FittedText keeps one line of text and picks a font size at paint time from its current
 * width, shrinking to half before it elides. TextRoll animates the change from the old text to the
 * new one. lineBox turns a list of SwapRules lines into label and value rows, one per line.
 */
#include "TARVEL/Screens/Swap/SwapParts.hpp"

#include "TARVEL/Chain/Catalogue/ChainID.hpp"
#include "TARVEL/Kit/CoinIcons.hpp"
#include "TARVEL/Kit/Keyboard.hpp"
#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/Motion.hpp"
#include "TARVEL/Kit/Pictures.hpp"
#include "TARVEL/Kit/TextRoll.hpp"
#include "TARVEL/Kit/Texts.hpp"
#include "TARVEL/Screens/Send/SendRules.hpp"
#include "TARVEL/Screens/Swap/SwapRules.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace tarvel {

namespace {
// Pixel sizes and sides shared by the widgets below; lineSpacing is the gap between lineBox rows.
constexpr int coinIconSize = 28;
constexpr int symbolSize = 14;
constexpr int networkSize = 11;
constexpr int chevronSize = 9;
constexpr int directionSide = 32;
constexpr int directionSymbol = 13;
constexpr int lineSize = 12;
constexpr int lineSpacing = 6;

QString qtext(const std::string& text)
{
    return QString::fromStdString(text);
}
} // namespace

CoinButton::CoinButton(const Asset& asset, QWidget* parent) : Button(parent), asset_(asset)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(8);
    auto* texts = new QWidget(this);
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    symbol_ = new LineText(QString(), Look::font(symbolSize, Look::Weight::semibold), Look::primary(*this), texts);
    network_ = new LineText(QString(), Look::font(networkSize), Look::secondary(*this), texts);
    column->addWidget(symbol_);
    column->addWidget(network_);
    row_->addWidget(texts);
    // The chevron is a symbol of the kit; its weight comes with the drawing.
    row_->addWidget(new SymbolView(QStringLiteral("chevron.down"), chevronSize, Look::tertiary(*this), this), 0,
                    Qt::AlignVCenter);
    // The ring sits 4 outside each edge with radius 8; focusShape is empty so the Button base
    // draws no second ring.
    ringWhileFocused(*this, *this, 8, QMargins(4, 4, 4, 4));
    setAsset(asset);
}

void CoinButton::setAsset(const Asset& asset)
{
    asset_ = asset;
    // The button's own text holds the bare symbol, though paintEvent never draws it; the visible
    // symbol comes from symbol_.
    setText(qtext(asset.symbol));
    // The old icon is removed and deleted before a new one is made, so repeated setAsset calls
    // leave only one icon in the row.
    if (icon_) {
        row_->removeWidget(icon_);
        delete icon_;
    }
    icon_ = new TokenIcon(asset_, coinIconSize, Pictures::bundled(), this);
    // Index 0 keeps the icon at the leading edge, ahead of the texts and the chevron.
    row_->insertWidget(0, icon_, 0, Qt::AlignVCenter);
    symbol_->setText(qtext(SendRules::unitSymbol(asset_)));
    network_->setText(qtext(std::string(Chains::name(asset_.chain))));
    // Screen readers get the shown unit and network, for example "USDT on Ethereum" when symbol_
    // shows USDT and the network is Ethereum.
    setAccessibleName(symbol_->text() + QStringLiteral(" on ") + network_->text());
    updateGeometry();
}

QString CoinButton::symbolText() const { return symbol_->text(); }
QString CoinButton::networkText() const { return network_->text(); }

void CoinButton::paintEvent(QPaintEvent*)
{
    // The face is its children; pressed, they dim a little.
    if (!isDown())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Look::primary(*this, 0.06));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

DirectionButton::DirectionButton(QWidget* parent) : Button(parent)
{
    setToolTip(QStringLiteral("Swap direction"));
    setAccessibleName(QStringLiteral("Swap direction"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // The fixed size and sizeHint both use directionSide, so layouts never stretch the circle into
    // an oval.
    setFixedSize(directionSide, directionSide);
}

QSize DirectionButton::sizeHint() const { return {directionSide, directionSide}; }

QPainterPath DirectionButton::focusShape() const { return Look::focusCircle(rect()); }

void DirectionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(rect());
    Look::paintCircle(painter, circle, Look::primary(*this));
    if (isDown())
        Look::paintCircle(painter, circle, Look::primary(*this));
    QRectF symbol(0, 0, directionSymbol, directionSymbol);
    symbol.moveCenter(circle.center());
    Pictures::symbols().drawTinted(painter, QStringLiteral("arrow.up.arrow.down"), symbol, Look::primary(*this));
}

FittedText::FittedText(int pixelSize, QWidget* parent)
    : QWidget(parent), color_(Look::primary(*this)), pixelSize_(pixelSize), roll_(new TextRoll(*this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FittedText::setText(const QString& text)
{
    if (text == text_)
        return;
    // A new figure rolls in as a counter's does.
    roll_->roll(std::exchange(text_, text), Motion::quickSpring());
    update();
}

void FittedText::setColor(const QColor& color)
{
    color_ = color;
    update();
}

QFont FittedText::fontAt(int pixelSize) const
{
    return Look::withTabularDigits(Look::font(pixelSize, Look::Weight::semibold));
}

int FittedText::shownPixelSize() const
{
    int size = pixelSize_;
    // The floor is half the full size rounded up: 34 gives 17 and 33 also gives 17. The loop drops
    // one pixel at a time until the text fits or the floor is reached.
    const int smallest = (pixelSize_ + 1) / 2;
    while (size > smallest && Look::textWidth(fontAt(size), text_) > width())
        --size;
    return size;
}

QSize FittedText::sizeHint() const
{
    // The hint asks for the width at full size; minimumSizeHint asks for zero width, so a layout
    // may squeeze it and paintEvent then shrinks the font.
    return {Look::textWidth(fontAt(pixelSize_), text_), QFontMetrics(fontAt(pixelSize_)).height()};
}

QSize FittedText::minimumSizeHint() const
{
    return {0, QFontMetrics(fontAt(pixelSize_)).height()};
}

void FittedText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFont font = fontAt(shownPixelSize());
    painter.setFont(font);
    painter.setPen(color_);
    // Still too wide at half size: the end gives way, as any one-line text does.
    const QString shown = QFontMetrics(font).elidedText(text_, Qt::ElideRight, width());
    // Painting goes through TextRoll, which draws the elided text right-aligned, with whatever
    // motion the last roll left running.
    roll_->paint(painter, rect(), Qt::AlignRight, shown);
}

QWidget* lineBox(const std::vector<SwapRules::Line>& lines, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(lineSpacing);
    // Each line becomes one row; an empty list gives an empty box with no rows.
    for (const auto& line : lines) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* label = new LineText(qtext(line.label), Look::font(lineSize), Look::secondary(*box), box);
        label->setObjectName(QStringLiteral("label"));
        auto* value = new LineText(qtext(line.value), Look::withTabularDigits(Look::font(lineSize)), Look::primary(*box), box);
        value->setObjectName(QStringLiteral("value"));
        row->addWidget(label);
        // The stretch between label and value pushes the value to the trailing edge however short
        // the label is.
        row->addStretch();
        row->addWidget(value);
        column->addLayout(row);
    }
    return box;
}

} // namespace tarvel
