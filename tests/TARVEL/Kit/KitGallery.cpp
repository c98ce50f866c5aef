// Renders every control of the panel's kit on one sheet at scale 2, for review by eye, on light
// colours or dark ones:
//   KitGallery out.png [--dark]
#include "TARVEL/Kit/Buttons.hpp"
#include "TARVEL/Kit/CoinIcons.hpp"
#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/Motion.hpp"
#include "TARVEL/Kit/PageScroll.hpp"
#include "TARVEL/Kit/Pictures.hpp"
#include "TARVEL/Kit/QRImage.hpp"
#include "TARVEL/Kit/Rows.hpp"
#include "TARVEL/Kit/SegmentedControl.hpp"
#include "TARVEL/Kit/Texts.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tarvel {
namespace {

// Looks the id up in Asset::catalogue() and returns the first match; an unknown id prints the id
// to stderr and ends the whole process with status 2, so no page is ever built around a missing
// asset.
const Asset& asset(const std::string& id)
{
    for (const auto& candidate : Asset::catalogue())
        if (candidate.id == id)
            return candidate;
    std::fprintf(stderr, "no asset %s\n", id.c_str());
    std::exit(2);
}

// Lays the widgets out left to right with no margins and a trailing stretch, so each keeps its
// natural width and they gather at the left edge; the layout makes them children of the holder,
// which is returned without a parent for the caller to place.
QWidget* rowOf(std::initializer_list<QWidget*> widgets, int spacing = 12)
{
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (auto* widget : widgets)
        layout->addWidget(widget);
    layout->addStretch();
    return holder;
}

// Stacks the widgets top to bottom with no margins and no trailing stretch; with the default
// spacing of 0 the rows touch, as they do inside the Card below.
QWidget* column(std::initializer_list<QWidget*> widgets, int spacing = 0)
{
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (auto* widget : widgets)
        layout->addWidget(widget);
    return holder;
}

// One page of the panel's width holding the kit.
QWidget* controlsPage()
{
    auto* page = new PageScroll(PageScroll::Mode::still);
    page->add(rowOf({new Mark, new SectionTitle(QStringLiteral("Controls kit"))}));
    // The four action buttons are given spacing 0 in place of the usual 12.
    page->add(rowOf({new ActionButton(QStringLiteral("Receive"), QStringLiteral("arrow.down")),
                     new ActionButton(QStringLiteral("Send"), QStringLiteral("arrow.up")),
                     new ActionButton(QStringLiteral("Swap"), QStringLiteral("arrow.up.arrow.down")),
                     new ActionButton(QStringLiteral("Activity"), QStringLiteral("arrow.clockwise"))},
                    0));
    page->add(new PrimaryButton(QStringLiteral("Continue")));
    // The busy and the disabled primary buttons stand right under the plain one, so the three
    // states can be compared by eye.
    auto* busy = new PrimaryButton(QStringLiteral("Sending"));
    busy->setBusy(true);
    page->add(busy);
    auto* off = new PrimaryButton(QStringLiteral("Review"));
    off->setActionEnabled(false);
    page->add(off);
    page->add(new PrimaryButton(QStringLiteral("Remove wallet"), ButtonRole::destructive));
    page->add(new SecondaryButton(QStringLiteral("Copy address"), QStringLiteral("doc.on.doc")));
    // The symbol gets a fixed 32 by 32 size before Circle wraps it.
    auto* swapSymbol = new SymbolView(QStringLiteral("arrow.up.arrow.down"), 13, Qt::black);
    swapSymbol->setFixedSize(32, 32);
    page->add(rowOf({new Circle(swapSymbol), new ProminentButton(QStringLiteral("Copy"), QStringLiteral("doc.on.doc")),
                     new SecondaryButton(QStringLiteral("Back"))}));

    page->add(new SectionTitle(QStringLiteral("Security")));
    // The third row carries texts far longer than a row and no amounts (std::nullopt), so the
    // sheet shows how a row cuts what does not fit.
    auto* rows = column({
        new Row({QStringLiteral("USD₮"), QStringLiteral("Tarvel"), QStringLiteral("1,204.50"), QStringLiteral("$1,204.50"), true},
                true, new TokenIcon(asset("tarvel:usdt"), 30)),
        new Row({QStringLiteral("Ether"), QStringLiteral("Ethereum"), QStringLiteral("0.4210"), QStringLiteral("$1,391.02"), true},
                true, new TokenIcon(asset("eth:eth"), 30)),
        new Row({QStringLiteral("A contact whose name is far too long to fit on a single line of the row"),
                 QStringLiteral("A detail that is far too long as well and must be cut at the end"), std::nullopt, std::nullopt,
                 true},
                false, new NetworkIcon(ChainID::base, 30)),
    });
    page->add(new Card(rows, 10));
    page->add(new Field(QStringLiteral("To"), QStringLiteral("Address"), true));
    // The field is given a text so it shows a typed value, with its trailing label, in place of
    // its placeholder.
    auto* typed = new Field(QStringLiteral("Amount"), QStringLiteral("0.00"), false, new QLabel(QStringLiteral("USDC")));
    typed->setText(QStringLiteral("25.00"));
    page->add(typed);
    auto* error = new ErrorLine;
    error->setText(QStringLiteral("The server answered 502 and the transfer was not sent. Nothing left your wallet; "
                                  "try again in a minute."));
    page->add(error);
    // The <b> tags are part of the text, so the sheet shows whether FinePrint draws them as markup
    // or as plain characters.
    page->add(new FinePrint(QStringLiteral("Network fees are paid in the network's own coin. <b>Not bold</b>.")));
    // Two long addresses of different shapes, one all lower case and one of mixed case, to show
    // how AddressText sets each.
    page->add(new AddressText(QStringLiteral("bc1p5d7rjq7g6rdk2yhzks9smlaqtedr4dekq08ge8ztwac72sfr9rusxg3297")));
    page->add(new AddressText(QStringLiteral("0x52908400098527886E0F7030069857D2E4169EE7")));
    return page;
}

// The smaller controls of forms and cards.
QWidget* formsPage()
{
    auto* page = new PageScroll(PageScroll::Mode::still);
    page->add(new SectionTitle(QStringLiteral("Forms")));
    auto* tools = rowOf({new SmallButton(QStringLiteral("Paste")), new SmallButton(QStringLiteral("Max")),
                         new SymbolButton(QStringLiteral("chevron.left"), 12, false, QStringLiteral("Back"))},
                        6);
    page->add(new Field(QStringLiteral("Recipient"), QStringLiteral("0x… Tarvel address"), true, tools));
    // A plain QLineEdit in password mode, given Look::font(13) to match the kit, shows how
    // FieldBox frames a bare editor.
    auto* password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    password->setPlaceholderText(QStringLiteral("Password"));
    password->setFont(Look::font(13));
    page->add(new FieldBox(password));
    page->add(new SegmentedControl({QStringLiteral("Arrives as USDC"), QStringLiteral("Arrives as USD₮")}, 1));
    // One switch each checked, unchecked and disabled, in that order.
    auto* on = new Switch(QStringLiteral("Install updates automatically"));
    on->setChecked(true);
    page->add(on);
    page->add(new Switch(QStringLiteral("Off")));
    auto* disabled = new Switch(QStringLiteral("Disabled"));
    disabled->setEnabled(false);
    page->add(disabled);
    page->add(rowOf({new LinkButton(QStringLiteral("View on the explorer"), Look::font(13)),
                     new LinkButton(QStringLiteral("Remove…"), Look::font(13), Look::red(*page))}));
    // Two identical chevrons, the second turned by 180 degrees, stand side by side so the turn can
    // be checked against the original.
    auto* chevron = new SymbolView(QStringLiteral("chevron.down"), 10, Look::tertiary(*page));
    auto* turned = new SymbolView(QStringLiteral("chevron.down"), 10, Look::tertiary(*page));
    turned->setRotation(180);
    page->add(rowOf({chevron, turned, new SymbolView(QStringLiteral("checkmark.circle.fill"), 20, Look::green(*page)),
                     new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 20, Look::orange(*page))}));
    return page;
}

QWidget* iconsPage()
{
    auto* page = new PageScroll(PageScroll::Mode::still);
    page->add(new SectionTitle(QStringLiteral("Networks")));
    auto* networks = new QWidget;
    auto* networkRow = new QHBoxLayout(networks);
    networkRow->setContentsMargins(0, 0, 0, 0);
    // One 36-pixel NetworkIcon for each value in Chains::allCases, in their order.
    for (auto chain : Chains::allCases)
        networkRow->addWidget(new NetworkIcon(chain, 36));
    networkRow->addStretch();
    page->add(networks);

    // Built once and kept for the life of the program; every icon under the "Missing pictures"
    // heading is handed this Pictures object in place of the default one.
    static const Pictures nothing(QStringLiteral(":/tarvel/pictures"),
                                  {QStringLiteral("coin-eth"), QStringLiteral("coin-sol"), QStringLiteral("coin-usdc")});
    page->add(new SectionTitle(QStringLiteral("Missing pictures")));
    page->add(rowOf({new NetworkIcon(ChainID::eth, 36, nothing), new TokenIcon(asset("eth:eth"), 36, nothing),
                     new TokenIcon(asset("sol:usdc"), 36, nothing), new CoinStack({asset("eth:eth"), asset("sol:sol")}, 28, nothing)}));

    page->add(new SectionTitle(QStringLiteral("Coins")));
    auto* coins = new QWidget;
    auto* coinRow = new QHBoxLayout(coins);
    coinRow->setContentsMargins(0, 0, 0, 0);
    coinRow->setSpacing(10);
    for (const auto& id : {"tarvel:usdt", "sol:usdc", "eth:eth", "base:eth", "arb:eth", "bsc:bnb", "tron:usdt", "btc:btc"})
        coinRow->addWidget(new TokenIcon(asset(id), 34));
    coinRow->addStretch();
    page->add(coins);
    // Two copies of the eth:eth asset, one with a non-ASCII symbol and one with an empty symbol,
    // show how TokenIcon and CoinStack draw symbols they may not expect; the stacks hold five
    // coins and one coin.
    Asset odd = asset("eth:eth");
    odd.symbol = "éLF";
    Asset empty = odd;
    empty.symbol = "";
    page->add(rowOf({new TokenIcon(odd, 34), new TokenIcon(empty, 34),
                     new CoinStack({asset("tarvel:usdt"), asset("sol:usdc"), asset("eth:eth"), asset("btc:btc"), odd}, 28),
                     new CoinStack({asset("btc:btc")}, 28)}));

    page->add(new SectionTitle(QStringLiteral("QR")));
    auto* qr = new QLabel;
    // qrImage yields an optional; when it yields nothing the label stays empty, but the card is
    // still added.
    if (auto image = qrImage(QStringLiteral("0x52908400098527886E0F7030069857D2E4169EE7"), 176))
        qr->setPixmap(QPixmap::fromImage(*image));
    page->add(new Card(qr, 16));
    return page;
}

} // namespace
} // namespace tarvel

int main(int argc, char** argv)
{
    // Dark only with exactly two arguments, the second being --dark; any other count than one path
    // fails the check below, e.g. "out.png --light" gives argc 3, dark false, and the usage
    // message with status 2.
    const bool dark = argc == 3 && std::string(argv[2]) == "--dark";
    if (argc != 2 && !dark) {
        std::fprintf(stderr, "usage: %s out.png [--dark]\n", argv[0]);
        return 2;
    }
    // The last argument 0 keeps any QT_QPA_PLATFORM already in the environment; the call must come
    // before QApplication, which reads it while starting up.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // With motion off, every control is drawn at once in its final state, so nothing is caught
    // part of the way through a transition.
    tarvel::Motion::setEnabled(false);
    if (dark) {
        // Colours as a dark desktop hands them out: the highlight stays the desktop's own.
        QPalette colours = QApplication::palette();
        const QColor back = QColor::fromRgbF(0.13f, 0.13f, 0.14f);
        // The same colours go into all three groups so disabled and inactive widgets turn dark
        // too; Highlight is left as the palette had it, and Base is the window colour made 30%
        // lighter.
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            colours.setColor(group, QPalette::Window, back);
            colours.setColor(group, QPalette::WindowText, Qt::white);
            colours.setColor(group, QPalette::Text, Qt::white);
            colours.setColor(group, QPalette::ButtonText, Qt::white);
            colours.setColor(group, QPalette::Base, back.lighter(130));
        }
        QApplication::setPalette(colours);
    }

    // The sheet is sized to fit the three pages exactly: 3 × 420 = 1260 wide and 900 + 12 top
    // margin = 912 high.
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(&sheet);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(0);
    for (auto* page : {tarvel::controlsPage(), tarvel::formsPage(), tarvel::iconsPage()}) {
        page->setFixedSize(420, 900);
        layout->addWidget(page);
    }
    sheet.resize(1260, 912);
    // Showing the sheet with WA_DontShowOnScreen lets layout and polishing run without a visible
    // window; processEvents then delivers the pending events before rendering.
    sheet.setAttribute(Qt::WA_DontShowOnScreen);
    sheet.show();
    QApplication::processEvents();
    // An image twice the sheet's size, with device pixel ratio 2, makes render draw at scale 2:
    // 2520 by 1824 pixels.
    QImage picture(sheet.size() * 2, QImage::Format_RGB32);
    picture.setDevicePixelRatio(2);
    sheet.render(&picture);
    // Exit status is 0 when the picture is saved and 1 when saving fails; the path in argv[1] is
    // decoded as local 8-bit text.
    return picture.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
