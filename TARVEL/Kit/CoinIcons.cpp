/*
 * Draws round coin pictures for networks, assets and rows of assets, each clipped to a circle and
 * falling back to drawn substitutes when a picture is missing. The free functions pick the picture
 * names and decide whether a badge is shown. NetworkIcon::paint is the one drawing of a network,
 * used both by its own widget and for the badge TokenIcon hangs past its coin's corner. TokenIcon
 * and CoinStack fix their own size from sizeHint in their constructors, so the geometry there and
 * in coinRect and badgeRect must stay in step. Every widget keeps a reference to its Pictures,
 * which must outlive it.
 */
#include "TARVEL/Kit/CoinIcons.hpp"

#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/Texts.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <cmath>

namespace tarvel {
namespace {

constexpr qreal emblemInset = 0.2;
constexpr qreal letterScale = 0.42;
constexpr qreal badgeScale = 0.46;
constexpr qreal badgeBorder = 1.5;
constexpr qreal badgeRight = 0.1;
constexpr qreal badgeDown = 0.08;
constexpr qreal stackOverlap = 0.3;
constexpr qreal stackBorder = 1.0;

QString fromStd(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Runs `draw` clipped to the circle of `rect`.
template <typename Draw>
void inCircle(QPainter& painter, const QRectF& rect, Draw draw)
{
    // Saving and restoring keeps the clip and antialiasing from leaking into whatever the caller
    // paints next; IntersectClip narrows any clip already set instead of replacing it.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(rect);
    painter.setClipPath(circle, Qt::IntersectClip);
    draw();
    painter.restore();
}

// A ring of `width` in `color` just inside the circle of `rect`.
void paintInnerBorder(QPainter& painter, const QRectF& rect, qreal width, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so shrinking the ellipse by half the width keeps the whole
    // stroke inside `rect`.
    painter.drawEllipse(rect.adjusted(width / 2, width / 2, -width / 2, -width / 2));
    painter.restore();
}

} // namespace

std::optional<QString> networkPictureName(ChainID chain)
{
    switch (chain) {
    case ChainID::tarvel: return std::nullopt;
    case ChainID::sol: return QStringLiteral("coin-sol");
    case ChainID::eth: return QStringLiteral("coin-eth");
    case ChainID::tron: return QStringLiteral("coin-trx");
    case ChainID::bsc: return QStringLiteral("coin-bnb");
    case ChainID::btc: return QStringLiteral("coin-btc");
    case ChainID::base: return QStringLiteral("coin-base");
    case ChainID::arb: return QStringLiteral("coin-arb");
    }
    // Reached only for a value outside the listed cases.
    return std::nullopt;
}

std::optional<QString> tokenPictureName(const Asset& asset)
{
    if (asset.stable)
        return asset.symbol.starts_with("USDC") ? QStringLiteral("coin-usdc") : QStringLiteral("coin-usdt");
    static const std::pair<std::string_view, const char*> natives[] = {
        {"ETH", "coin-eth"}, {"BNB", "coin-bnb"}, {"SOL", "coin-sol"},
        {"TRX", "coin-trx"}, {"BTC", "coin-btc"}, {"ZEC", "coin-zec"},
    };
    for (const auto& [symbol, picture] : natives)
        if (asset.symbol == symbol)
            return QString::fromLatin1(picture);
    return std::nullopt;
}

// Compares names, not what is drawn: ETH on eth gives "coin-eth" twice, so no badge; USDC on eth
// gives a badge; an asset with no picture on the own chain compares nullopt to nullopt, so no
// badge.
bool tokenShowsBadge(const Asset& asset) { return tokenPictureName(asset) != networkPictureName(asset.chain); }

QString tokenIconLabel(const Asset& asset)
{
    return QString::fromStdString(asset.symbol) + QStringLiteral(" on ") + fromStd(Chains::name(asset.chain));
}

QString coinLetter(const QString& symbol)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, symbol);
    // From position 0 this is the end of the first grapheme; on an empty symbol it returns -1,
    // which gives an empty letter.
    const qsizetype end = graphemes.toNextBoundary();
    return end > 0 ? symbol.left(end) : QString();
}

NetworkFace networkFace(ChainID chain, const Pictures& pictures)
{
    const auto name = networkPictureName(chain);
    // A known name alone is not enough: the picture must also be present in `pictures`.
    return name && pictures.has(*name) ? NetworkFace::picture : NetworkFace::emblemDisc;
}

QColor ownChainBadgeColor()
{
    static const QColor color = QColor::fromRgb(149, 219, 139);
    return color;
}

NetworkIcon::NetworkIcon(ChainID chain, int size, const Pictures& pictures, QWidget* parent)
    : QWidget(parent), chain_(chain), size_(size), pictures_(pictures)
{
    setFixedSize(size, size);
    setAccessibleName(fromStd(Chains::name(chain)));
}

QSize NetworkIcon::sizeHint() const { return QSize(size_, size_); }

void NetworkIcon::paint(QPainter& painter, const QRectF& rect, ChainID chain, const Pictures& pictures)
{
    inCircle(painter, rect, [&] {
        // A failed draw falls through to the disc, so a picture that cannot be drawn still leaves
        // no hole.
        if (networkFace(chain, pictures) == NetworkFace::picture
            && pictures.draw(painter, *networkPictureName(chain), rect))
            return;
        painter.fillRect(rect, ownChainBadgeColor());
        // The emblem keeps 20 % of the width free on each side and is then fitted to its own
        // aspect inside what remains.
        const qreal inset = emblemInset * rect.width();
        const QRectF emblem = Look::fitAspect(rect.adjusted(inset, inset, -inset, -inset), emblemAspect);
        pictures.drawTinted(painter, QStringLiteral("Emblem"), emblem, Qt::black);
    });
}

void NetworkIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(0, 0, size_, size_), chain_, pictures_);
}

TokenIcon::TokenIcon(Asset asset, int size, const Pictures& pictures, QWidget* parent)
    : QWidget(parent), asset_(std::move(asset)), size_(size), pictures_(pictures)
{
    // The widget is fixed to the size that makes room for the badge even when the asset shows
    // none.
    setFixedSize(sizeHint());
    setAccessibleName(tokenIconLabel(asset_));
}

QSize TokenIcon::sizeHint() const
{
    // These are the badge's far edges from badgeRect, rounded up so the badge is never cut off.
    return QSize(int(std::ceil(size_ * (1 + badgeRight))), int(std::ceil(size_ * (1 + badgeDown))));
}

QRectF TokenIcon::coinRect() const { return QRectF(0, 0, size_, size_); }

QRectF TokenIcon::badgeRect() const
{
    const qreal side = badgeScale * size_;
    // The badge overhangs the coin by 10 % right and 8 % down; at size 40 its side is 18.4 and it
    // sits at (25.6, 24.8), reaching 44 and 43.2.
    return QRectF(size_ - side + badgeRight * size_, size_ - side + badgeDown * size_, side, side);
}

void TokenIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF coin = coinRect();
    inCircle(painter, coin, [&] {
        const auto name = tokenPictureName(asset_);
        if (name && pictures_.draw(painter, *name, coin))
            return;
        QColor wash = Look::accent(*this);
        // The fallback is a 15 % wash of the accent under the symbol's first letter at 42 % of the
        // coin's size, never below 1 px.
        wash.setAlphaF(0.15f);
        painter.fillRect(coin, wash);
        painter.setPen(Look::primary(*this));
        painter.setFont(Look::font(std::max(1, int(std::lround(letterScale * size_))), Look::Weight::bold));
        painter.drawText(coin, Qt::AlignCenter, coinLetter(QString::fromStdString(asset_.symbol)));
    });
    if (!tokenShowsBadge(asset_))
        return;
    // The badge is painted after the coin's clip is restored, so it can reach outside the coin's
    // circle.
    const QRectF badge = badgeRect();
    NetworkIcon::paint(painter, badge, asset_.chain, pictures_);
    // The ring in the window's colour sets the badge off from the coin it overlaps.
    paintInnerBorder(painter, badge, badgeBorder, Look::windowBackground(*this));
}

CoinStack::CoinStack(std::vector<Asset> assets, int size, const Pictures& pictures, QWidget* parent)
    : QWidget(parent), assets_(std::move(assets)), size_(size), pictures_(pictures)
{
    setFixedSize(sizeHint());
}

QSize CoinStack::sizeHint() const
{
    if (assets_.empty())
        return QSize(0, 0);
    const qreal step = size_ * (1 - stackOverlap);
    // Each further coin adds 70 % of a coin: three coins of 30 give 30 + 2 × 21 = 72 wide.
    return QSize(int(std::ceil(size_ + step * qreal(assets_.size() - 1))), size_);
}

QRectF CoinStack::coinRect(std::size_t index) const
{
    return QRectF(size_ * (1 - stackOverlap) * qreal(index), 0, size_, size_);
}

void CoinStack::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Later coins are painted over earlier ones.
    for (std::size_t index = 0; index < assets_.size(); ++index) {
        const QRectF coin = coinRect(index);
        inCircle(painter, coin, [&] {
            const auto name = tokenPictureName(assets_[index]);
            if (!name || !pictures_.draw(painter, *name, coin))
                painter.fillRect(coin, Look::quaternary(*this));
        });
        // Drawing the ring in the window's colour after each coin separates it from the one it
        // covers.
        paintInnerBorder(painter, coin, stackBorder, Look::windowBackground(*this));
    }
}

} // namespace tarvel
