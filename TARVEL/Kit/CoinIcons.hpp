#pragma once

// Round coin pictures for networks and assets. Pictures come from our drawings by name; a
// missing one never leaves a hole: a network falls back to the emblem on the own chain's green
// disc, an asset to the first letter of its symbol.

#include "TARVEL/Chain/Catalogue/Asset.hpp"
#include "TARVEL/Chain/Catalogue/ChainID.hpp"
#include "TARVEL/Kit/Pictures.hpp"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace tarvel {

// The picture of a network; none for the own chain.
std::optional<QString> networkPictureName(ChainID chain);
// The picture of an asset: stable coins by their symbol's "USDC" prefix, a few native coins by
// symbol, none for anything else.
std::optional<QString> tokenPictureName(const Asset& asset);
// A coin wears its network's badge unless coin and network share a picture (or both have none).
bool tokenShowsBadge(const Asset& asset);
// "USD₮ on Tarvel"
QString tokenIconLabel(const Asset& asset);
// The first character the user sees in a symbol (a letter with its accents stays whole).
QString coinLetter(const QString& symbol);

enum class NetworkFace { picture, emblemDisc };
NetworkFace networkFace(ChainID chain, const Pictures& pictures);

QColor ownChainBadgeColor();

class NetworkIcon : public QWidget {
    Q_OBJECT

public:
    NetworkIcon(ChainID chain, int size, const Pictures& pictures = Pictures::bundled(), QWidget* parent = nullptr);

    ChainID chain() const { return chain_; }
    QSize sizeHint() const override;

    // Draws the icon into the circle of `rect`, as every network icon and badge is drawn.
    static void paint(QPainter& painter, const QRectF& rect, ChainID chain, const Pictures& pictures);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ChainID chain_;
    int size_;
    const Pictures& pictures_;
};

// The coin at `size` x `size` from the top-left corner; the network badge hangs past its
// bottom-right edge, so the widget is a little larger than the coin. It keeps that room with or
// without a badge, so the texts beside a list of coins line up.
class TokenIcon : public QWidget {
    Q_OBJECT

public:
    TokenIcon(Asset asset, int size, const Pictures& pictures = Pictures::bundled(), QWidget* parent = nullptr);

    const Asset& asset() const { return asset_; }
    QSize sizeHint() const override;
    // Where the coin and the badge are drawn.
    QRectF coinRect() const;
    QRectF badgeRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Asset asset_;
    int size_;
    const Pictures& pictures_;
};

// Overlapping coins in a row, each covering 30 % of its left neighbour.
class CoinStack : public QWidget {
    Q_OBJECT

public:
    CoinStack(std::vector<Asset> assets, int size, const Pictures& pictures = Pictures::bundled(),
              QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QRectF coinRect(std::size_t index) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Asset> assets_;
    int size_;
    const Pictures& pictures_;
};

} // namespace tarvel
