/*
 * Checks how coins and networks are shown: first the plain rules that map a chain or an asset to a
 * picture name, a badge flag, a label and a first letter, then the drawn widgets. NetworkIcon,
 * TokenIcon and CoinStack are rendered to images and probed at fixed fractions of their size, with
 * colours compared within a slack. Assets come from the catalogue, or from coin(), which reshapes
 * a catalogued one so that only the chain, symbol and stable flag vary.
 */
#include "TARVEL/Kit/CoinIcons.hpp"

#include "TARVEL/Kit/support/KitTestSupport.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarvel {
namespace {

using testing::render;

// Searches the whole catalogue by id and returns a reference into it. An unknown id throws, so a
// mistyped id fails the test instead of feeding it some other asset.
const Asset& catalogued(const std::string& id)
{
    for (const auto& asset : Asset::catalogue())
        if (asset.id == id)
            return asset;
    throw std::logic_error("no asset " + id);
}

Asset coin(ChainID chain, std::string symbol, bool stable)
{
    // Starts from eth:eth so every field not set below keeps a real catalogued value.
    Asset asset = catalogued("eth:eth");
    // The "test:" prefix keeps made-up ids apart from catalogued ones, and the id is what failure
    // messages print.
    asset.id = "test:" + symbol;
    asset.chain = chain;
    asset.symbol = std::move(symbol);
    asset.stable = stable;
    // The asset is native exactly when it is not stable, so a single flag picks between the two
    // kinds of coin.
    asset.native = !stable;
    return asset;
}

// Wraps the text as an engaged optional, so table rows compare directly with what the picture-name
// functions return.
std::optional<QString> name(const char* text) { return QString::fromLatin1(text); }

TEST(CoinIconRules, NetworkPictureNames)
{
    const struct {
        ChainID chain;
        std::optional<QString> picture;
    } cases[] = {
        {ChainID::tarvel, std::nullopt},   {ChainID::sol, name("coin-sol")}, {ChainID::eth, name("coin-eth")},
        {ChainID::tron, name("coin-trx")}, {ChainID::bsc, name("coin-bnb")}, {ChainID::btc, name("coin-btc")},
        {ChainID::base, name("coin-base")}, {ChainID::arb, name("coin-arb")},
    };
    // The raw chain value is streamed so that a failing row can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(networkPictureName(c.chain), c.picture) << Chains::rawValue(c.chain);
}

TEST(CoinIconRules, TokenPictureNamesAndBadges)
{
    // Per these rows, a native coin on its own chain (eth:eth, bsc:bnb) shows no badge while the
    // same coin elsewhere (base:eth) does, and a stable DAI borrows the USDT picture.
    const struct {
        Asset asset;
        std::optional<QString> picture;
        bool badge;
    } cases[] = {
        {catalogued("tarvel:usdt"), name("coin-usdt"), true}, // the own chain's badge is the emblem disc
        {catalogued("sol:usdc"), name("coin-usdc"), true},
        {catalogued("tron:usdt"), name("coin-usdt"), true},
        {catalogued("eth:eth"), name("coin-eth"), false},
        {catalogued("base:eth"), name("coin-eth"), true},
        {catalogued("arb:eth"), name("coin-eth"), true},
        {catalogued("bsc:bnb"), name("coin-bnb"), false},
        {catalogued("sol:sol"), name("coin-sol"), false},
        {catalogued("btc:btc"), name("coin-btc"), false},
        {coin(ChainID::tron, "TRX", false), name("coin-trx"), false},
        {coin(ChainID::eth, "ZEC", false), name("coin-zec"), true},
        {coin(ChainID::eth, "USDC.e", true), name("coin-usdc"), true},
        {coin(ChainID::eth, "DAI", true), name("coin-usdt"), true},
        {coin(ChainID::eth, "USDC", false), std::nullopt, true}, // only stable coins go by the USDC prefix
        {coin(ChainID::eth, "eth", false), std::nullopt, true},  // symbols match exactly
        {coin(ChainID::eth, "WBTC", false), std::nullopt, true},
        {coin(ChainID::tarvel, "PEPE", false), std::nullopt, false}, // no picture on either side
    };
    // Each row checks the picture name and the badge together, labelled with the asset id.
    for (const auto& c : cases) {
        EXPECT_EQ(tokenPictureName(c.asset), c.picture) << c.asset.id;
        EXPECT_EQ(tokenShowsBadge(c.asset), c.badge) << c.asset.id;
    }
}

TEST(CoinIconRules, LabelsAndLetters)
{
    EXPECT_EQ(tokenIconLabel(catalogued("tarvel:usdt")), QStringLiteral("USD₮ on Tarvel"));
    EXPECT_EQ(tokenIconLabel(catalogued("bsc:bnb")), QStringLiteral("BNB on BNB Chain"));

    // A letter is one whole character as a reader sees it, and an empty symbol gives an empty
    // letter.
    const struct {
        QString symbol;
        QString letter;
    } cases[] = {
        {QStringLiteral("USDC"), QStringLiteral("U")},
        {QStringLiteral(""), QStringLiteral("")},
        {QStringLiteral("e\u0301LF"), QStringLiteral("e\u0301")},       // a letter with its combining accent
        {QStringLiteral("\U0001F600X"), QStringLiteral("\U0001F600")}, // outside the basic plane
    };
    for (const auto& c : cases)
        EXPECT_EQ(coinLetter(c.symbol), c.letter) << c.symbol.toStdString();
}

class CoinIconDrawing : public ::testing::Test {
protected:
    // The widget application is set up in the constructor, which runs before each test body and so
    // before any widget exists.
    CoinIconDrawing() { testing::widgetApp(); }

    static QColor at(const QImage& image, qreal x, qreal y) { return image.pixelColor(int(x), int(y)); }
    // Each of the four channels, alpha included, must lie within the slack.
    static bool near(const QColor& a, const QColor& b, int slack = 12)
    {
        return std::abs(a.red() - b.red()) <= slack && std::abs(a.green() - b.green()) <= slack
            && std::abs(a.blue() - b.blue()) <= slack && std::abs(a.alpha() - b.alpha()) <= slack;
    }

    static constexpr int size = 40;
    const QColor green = ownChainBadgeColor();
    const QColor ethBlue = QColor(0x5C, 0x6B, 0xC0);
    const Pictures& bundled = Pictures::bundled();
    // The bundled pictures minus coin-eth, so the same asset can be drawn both with and without
    // its picture.
    const Pictures withoutEth{QStringLiteral(":/tarvel/pictures"), {QStringLiteral("coin-eth")}};
};

TEST_F(CoinIconDrawing, NetworkIconsFallBackToTheEmblemDisc)
{
    const struct {
        ChainID chain;
        const Pictures& pictures;
        NetworkFace face;
        QColor edge; // inside the circle, beside the emblem
    } cases[] = {
        {ChainID::tarvel, bundled, NetworkFace::emblemDisc, green},
        {ChainID::eth, bundled, NetworkFace::picture, ethBlue},
        {ChainID::eth, withoutEth, NetworkFace::emblemDisc, green},
    };
    for (const auto& c : cases) {
        NetworkIcon icon(c.chain, size, c.pictures);
        EXPECT_EQ(networkFace(c.chain, c.pictures), c.face);
        EXPECT_EQ(icon.accessibleName().toStdString(), Chains::name(c.chain)); // labelled with the chain even when drawn as the emblem
        const QImage image = render(icon);
        ASSERT_EQ(image.size(), QSize(size, size));
        // With size 40 the probe is pixel (4, 20): inside the circle, left of anything drawn in
        // the middle.
        EXPECT_TRUE(near(at(image, size * 0.12, size * 0.5), c.edge)) << Chains::rawValue(c.chain);
        EXPECT_EQ(at(image, 0, 0).alpha(), 0) << "clipped to a circle";
    }

    // The emblem keeps its 9 : 16 shape inside the 20 % margin: dark in its middle column,
    // green beside it at mid-height.
    NetworkIcon own(ChainID::tarvel, 100);
    // At size 100 the 20 % margin leaves the square 20–80; a 60-high emblem at 9 : 16 is 33.75
    // wide, spanning about 33–67, so x 25 falls beside it and y 15 falls in the margin.
    const QImage image = render(own);
    EXPECT_TRUE(near(at(image, 50, 30), Qt::black, 40));
    EXPECT_TRUE(near(at(image, 25, 50), green)) << "the emblem is narrower than the inset square";
    EXPECT_TRUE(near(at(image, 50, 15), green)) << "the 20 % margin stays clear";
}

TEST_F(CoinIconDrawing, TokenIconsDrawLettersAndBadges)
{
    const struct {
        Asset asset;
        const Pictures& pictures;
        bool badge;
        bool letter;
    } cases[] = {
        {catalogued("eth:eth"), bundled, false, false},
        {catalogued("eth:eth"), withoutEth, false, true}, // same (missing) picture: still no badge
        {catalogued("base:eth"), bundled, true, false},
        {catalogued("tarvel:usdt"), bundled, true, false},
        {coin(ChainID::sol, "JUP", false), bundled, true, true},
    };
    const TokenIcon badged(catalogued("base:eth"), size);
    for (const auto& c : cases) {
        TokenIcon icon(c.asset, size, c.pictures);
        EXPECT_EQ(icon.accessibleName(), tokenIconLabel(c.asset));
        const QImage image = render(icon);
        // Compares against a badged coin, so a badge must not change the room a coin asks for.
        EXPECT_EQ(icon.sizeHint(), badged.sizeHint()) << c.asset.id << ": every coin takes the same room";
        // The coin's upper-middle: the letter fallback is a pale wash, a picture is saturated.
        const QColor top = at(image, size * 0.5, size * 0.1);
        // The probe is pixel (20, 4): alpha below 128 there marks the pale letter fallback.
        EXPECT_EQ(top.alpha() < 128, c.letter) << c.asset.id;
        const QRectF badge = icon.badgeRect();
        // The badge rect reaches past the coin's size on both axes, so it hangs off the
        // lower-right corner.
        EXPECT_GT(badge.right(), size);
        EXPECT_GT(badge.bottom(), size);
        // Below the badge's middle, outside the coin's circle: only a badge fills it.
        const QColor middle = at(image, badge.center().x(), badge.center().y() + badge.height() * 0.3);
        // Full opacity at this point is taken as proof that a badge was drawn.
        EXPECT_EQ(middle.alpha() == 255, c.badge) << c.asset.id;
    }

    // The own chain's coin wears the green emblem disc as its badge.
    TokenIcon own(catalogued("tarvel:usdt"), size);
    const QImage image = render(own);
    const QRectF badge = own.badgeRect();
    // 22 % across the badge at its middle height lies beside the emblem, where the disc is green.
    EXPECT_TRUE(near(at(image, badge.left() + badge.width() * 0.22, badge.center().y()), green));
}

TEST_F(CoinIconDrawing, CoinStacksOverlapLeftToRight)
{
    CoinStack none({}, size);
    EXPECT_EQ(none.sizeHint(), QSize(0, 0));

    CoinStack one({catalogued("btc:btc")}, size);
    EXPECT_EQ(render(one).size(), QSize(size, size));

    CoinStack three({catalogued("btc:btc"), catalogued("eth:eth"), coin(ChainID::eth, "JUP", false)}, size);
    const QImage image = render(three);
    // Each later coin is offset by 28, so three coins at size 40 span 40 + 2 × 28 = 96.
    EXPECT_EQ(image.size(), QSize(size + 2 * 28, size));
    // Where the first two coins overlap, the second (drawn later) is on top.
    const QColor overlap = at(image, 28 + size * 0.15, size * 0.5);
    EXPECT_TRUE(near(overlap, ethBlue)) << overlap.name().toStdString();
    // The coin with no picture is an empty, faint disc.
    EXPECT_LT(at(image, 56 + size * 0.6, size * 0.5).alpha(), 80);
}

} // namespace
} // namespace tarvel
