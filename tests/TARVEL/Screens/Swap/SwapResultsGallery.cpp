// Draws the swap page's progress line and both result cards at the panel's width, for review by
// eye:
//   SwapResultsGallery out.png
#include "TARVEL/Screens/Swap/SwapResults.hpp"

#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/PageScroll.hpp"
#include "TARVEL/Panel/support/StagedModel.hpp"

#include <QApplication>
#include <QImage>

#include <cstdio>

// Renders a progress line, two submitted cards (one with an explorer page, one without) and a
// moved card, stacked in a still page scroll, into one image. The image is saved to the single
// path argument; the program exits with 2 on a wrong argument count and 1 when saving fails.
int main(int argc, char** argv)
{
    using namespace tarvel;
    if (argc != 2) {
        std::fprintf(stderr, "usage: SwapResultsGallery out.png\n");
        return 2;
    }
    QApplication app(argc, argv);
    testing::TempSettings files;
    testing::StagedModel model(files, std::make_shared<testing::ManualTimers>());

    NetTx moved;
    moved.hash = "0xowntx";
    auto* page = new PageScroll(PageScroll::Mode::still);
    page->add(new SwapProgressLine(QStringLiteral("Approving USDC")));
    page->add(new SwapSubmittedCard(model, SentTx{"0xfeed", "https://basescan.org/tx/0xfeed", ChainID::base}));
    page->add(new SwapSubmittedCard(model, SentTx{"0xfeed", std::nullopt, ChainID::eth}));
    page->add(new SwapMovedCard(model, moved));
    // The sheet takes the page's size, so this fixed 420 by 300 sets the image size.
    page->resize(420, 300);
    page->setAutoFillBackground(true);
    page->show();
    QApplication::processEvents();

    QImage sheet(page->size(), QImage::Format_ARGB32);
    sheet.fill(Look::windowBackground(*page));
    page->render(&sheet);
    const bool saved = sheet.save(QString::fromLocal8Bit(argv[1]));
    delete page;
    return saved ? 0 : 1;
}
