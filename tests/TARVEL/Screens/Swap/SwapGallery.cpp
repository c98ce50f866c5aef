// Draws the swap page for review by eye: the fresh page in the panel (own-chain USD₮ to USDC on
// Solana), a swap with its best route quoted, the source side's picker open, and the page after a
// withdrawal left its card.
//   SwapGallery out.png
#include "TARVEL/Panel/PanelView.hpp"

#include "TARVEL/Model/SwapQuotes.hpp"
#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/Motion.hpp"
#include "TARVEL/Screens/Swap/SwapView.hpp"
#include "TARVEL/Screens/Swap/SwapTestSupport.hpp"

#include <QApplication>
#include <QPainter>

#include <cstdio>

namespace tarvel {
namespace {

using namespace std::chrono_literals;

constexpr int sheetHeight = 760;

QImage shot(QWidget& widget, QSize size)
{
    widget.resize(size);
    widget.show();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return widget.grab().toImage();
}

// The page alone on the panel's background, tall enough to show all of it.
QImage pageShot(SwapView& page)
{
    QWidget frame;
    frame.setAutoFillBackground(true);
    QPalette palette = frame.palette();
    palette.setColor(QPalette::Window, Look::windowBackground(frame));
    frame.setPalette(palette);
    page.setParent(&frame);
    page.setGeometry(0, 0, PanelView::panelSize.width(), sheetHeight);
    QImage image = shot(frame, {PanelView::panelSize.width(), sheetHeight});
    page.setParent(nullptr);
    return image;
}

} // namespace
} // namespace tarvel

int main(int argc, char** argv)
{
    using namespace tarvel;
    QApplication app(argc, argv);
    Motion::setEnabled(false);
    if (argc < 2) {
        std::fprintf(stderr, "usage: SwapGallery out.png\n");
        return 2;
    }
    auto timers = std::make_shared<testing::ManualTimers>();
    testing::TempSettings files;
    testing::SwapModel model(files, timers);
    model.fill();

    // The fresh page as the panel shows it: a withdrawal, so nothing is quoted.
    model.setStack({WalletModel::Page::Kind::swap});
    PanelView panel(model, nullptr);
    const QImage fresh = shot(panel, PanelView::panelSize);
    panel.hide();

    testing::FakeAggregator aggregator;
    aggregator.routeCount = 3;
    aggregator.toolName = "stargate";
    model.setSwapFrom("base:usdc");
    SwapView swap(model, new SwapQuotes(timers, aggregator.function()));
    swap.togglePicker(SwapRules::Side::to);
    swap.pick("eth:eth");
    swap.setAmount(QStringLiteral("12,5"));
    timers->advance(SwapQuotes::debounce);
    testing::settleWork();
    const QImage routed = pageShot(swap);

    SwapView picking(model, new SwapQuotes(timers, aggregator.function()));
    picking.togglePicker(SwapRules::Side::from);
    const QImage picker = pageShot(picking);

    SwapView moved(model, new SwapQuotes(timers, aggregator.function()));
    moved.setAmount(QStringLiteral("25"));
    NetTx transfer;
    transfer.hash = "0x5f2c9a0e3b7d41c8a6e2f90b1d3c4e5f60718293a4b5c6d7e8f9012345678abc";
    moved.moveEnded(SwapMoveResult{std::nullopt, transfer});
    const QImage afterMove = pageShot(moved);

    const QImage shots[] = {fresh, routed, picker, afterMove};
    const int width = PanelView::panelSize.width();
    QImage sheet(width * 4 + 60, sheetHeight, QImage::Format_ARGB32);
    sheet.fill(Qt::gray);
    QPainter painter(&sheet);
    for (int i = 0; i < 4; ++i)
        painter.drawImage(i * (width + 20), 0, shots[i]);
    painter.end();
    return sheet.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
