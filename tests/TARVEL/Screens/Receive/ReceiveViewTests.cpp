/*
 * Tests the receive page and the fetch of its bridge deposit address. FakeBridge hands out a
 * DepositSource whose jobs return a set answer, optionally held on a promise, and counts asks and
 * finished answers so a test can time a reply against the loader's state. The DepositLoader tests
 * cover fetching once, retrying after a failure, rejecting an address of another network, and
 * dropping a fetch that is no longer wanted or has outlived its loader. The ReceiveView tests
 * build pages on a Fixture's StagedModel, read QR codes off rendered pictures with zbar, and pump
 * the event loop with waitFor while jobs finish.
 */
#include "TARVEL/Screens/Receive/ReceiveView.hpp"

#include "TARVEL/Kit/Pictures.hpp"
#include "TARVEL/Kit/Texts.hpp"
#include "TARVEL/Kit/support/KitTestSupport.hpp"
#include "TARVEL/Panel/PanelSnapshot.hpp"
#include "TARVEL/Panel/support/PaintedText.hpp"
#include "TARVEL/Panel/support/StagedModel.hpp"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QVBoxLayout>

#include <zbar.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>

namespace tarvel {
namespace {

using testing::ManualTimers;
using testing::StagedModel;
using testing::TempSettings;

// The EVM, Tron and Solana texts are the ones the rules tests accept on their own networks.
const std::string evm = "0x9858effd232b4033e47d90003d41ec34ecaeda94";
const std::string tron = "TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t";
const std::string solana = "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v";
const std::string bitcoin = "bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq";
const std::string bridgeSolana = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";

// Runs the event loop until `done` holds (or a generous bound passes, which fails the test).
template <class Done>
bool waitFor(Done done)
{
    // The bound is ten seconds, and each pass handles events for at most 20 ms.
    const QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Checks again after the loop, so the result is the final state even when the deadline and the
    // condition meet.
    return done();
}

// A bridge that answers as told, each answer held until the test lets it go.
struct FakeBridge {
    // The counters are atomic so the test can read them while a job runs away from the test's own
    // code.
    std::atomic<int> asked{0};
    std::atomic<int> answered{0};
    bool hasAPI = true;
    std::string key;
    std::function<TarvelAPI::DepositAddress()> answer;
    // When set, each job made afterwards waits on this promise. A promise's future can be taken
    // only once, so each hold serves one ask. release needs a prior hold and may be called once
    // per hold.
    std::shared_ptr<std::promise<void>> gate;

    void hold() { gate = std::make_shared<std::promise<void>>(); }
    void release() { gate->set_value(); }

    DepositSource source()
    {
        return [this](const std::string& bridgeKey) -> std::optional<DepositJob> {
            // Stands for having no client: no job is returned and the ask is not counted.
            if (!hasAPI)
                return std::nullopt;
            key = bridgeKey;
            ++asked;
            // With no gate the future is left invalid and the job does not wait.
            auto opened = gate ? gate->get_future().share() : std::shared_future<void>();
            // The answer is copied when the job is made, so changing `answer` later leaves earlier
            // jobs alone. `this` is captured, so the bridge must outlive every job; the tests wait
            // for `answered` before they end.
            return DepositJob([this, opened, reply = answer] {
                if (opened.valid())
                    opened.wait();
                // The destructor runs after reply returns or throws, so `answered` counts finished
                // jobs, failed ones included.
                struct Count {
                    std::atomic<int>& n;
                    ~Count() { ++n; }
                } count{answered};
                return reply();
            });
        };
    }
};

// The same field values as the first deposit sentence case: address, coins, minimum and time.
TarvelAPI::DepositAddress goodDeposit() { return {bridgeSolana, "USDC or USDT", "5 USDC", "about 2 minutes"}; }

struct Fixture {
    Fixture()
    {
        testing::widgetApp();
        model.setLoaded(true);
        model.setStatus(SignerStatus(false, std::string("password"), evm, tron, solana, bitcoin));
        // Only Solana is in the vault list. Its key, "solana", is the one the loader asks with.
        model.setBridgeVaults({Bridge::Vault{"solana", "Solana", solana, {}, {}, {}}});
    }
    TempSettings files;
    StagedModel model{files, std::make_shared<ManualTimers>()};
};

// ==== The deposit fetch ===============================================================================

TEST(DepositLoader, FetchesOnceAndKeepsTheAddress)
{
    testing::widgetApp();
    FakeBridge bridge;
    bridge.answer = goodDeposit;
    DepositLoader loader(ChainID::sol, bridge.source());

    // The fetch starts within the call, so `fetching` is already true.
    loader.setWanted(true);
    EXPECT_TRUE(loader.fetching());
    ASSERT_TRUE(waitFor([&] { return !loader.fetching(); }));
    EXPECT_EQ(bridge.key, "solana");
    ASSERT_TRUE(loader.deposit());
    EXPECT_EQ(*loader.deposit(), goodDeposit());

    // Back to the address and to the bridge again: the address stays, nothing is asked.
    loader.setWanted(false);
    // Wanting the bridge again after a success reuses the address and asks nothing.
    loader.setWanted(true);
    EXPECT_FALSE(loader.fetching());
    EXPECT_EQ(bridge.asked, 1);
}

TEST(DepositLoader, FailureShowsTheSentenceAndChoosingAgainRetries)
{
    testing::widgetApp();
    FakeBridge bridge;
    // The thrown message becomes the error text as it is.
    bridge.answer = []() -> TarvelAPI::DepositAddress { throw std::runtime_error("The server sent something unexpected."); };
    DepositLoader loader(ChainID::sol, bridge.source());

    loader.setWanted(true);
    ASSERT_TRUE(waitFor([&] { return !loader.fetching(); }));
    EXPECT_EQ(loader.error(), QStringLiteral("The server sent something unexpected."));
    EXPECT_FALSE(loader.deposit());

    // The retry keeps the old sentence while it runs; its success shows the address first.
    bridge.answer = goodDeposit;
    // Holding the job before the retry lets the test see it running while the old error is still
    // set.
    bridge.hold();
    loader.setWanted(false);
    loader.setWanted(true);
    EXPECT_TRUE(loader.fetching());
    EXPECT_TRUE(loader.error());
    bridge.release();
    ASSERT_TRUE(waitFor([&] { return !loader.fetching(); }));
    EXPECT_TRUE(loader.deposit());
    EXPECT_EQ(bridge.asked, 2);
}

TEST(DepositLoader, AnAddressOfAnotherNetworkIsAFailure)
{
    testing::widgetApp();
    FakeBridge bridge;
    // An EVM address fails the Solana address check, and the loader turns it into an error that
    // names the network.
    bridge.answer = [] { return TarvelAPI::DepositAddress{evm, "", "", ""}; };
    DepositLoader loader(ChainID::sol, bridge.source());
    loader.setWanted(true);
    ASSERT_TRUE(waitFor([&] { return !loader.fetching(); }));
    EXPECT_FALSE(loader.deposit());
    EXPECT_EQ(loader.error(), QStringLiteral("The bridge sent an address that is not a Solana address."));
}

TEST(DepositLoader, LeavingTheBridgeOrThePageDropsTheFetch)
{
    testing::widgetApp();
    FakeBridge bridge;
    bridge.answer = goodDeposit;

    // Leaving the bridge segment mid-fetch: the late answer lands nowhere.
    DepositLoader loader(ChainID::sol, bridge.source());
    bridge.hold();
    loader.setWanted(true);
    // The want is dropped before the held answer is let go.
    loader.setWanted(false);
    bridge.release();
    ASSERT_TRUE(waitFor([&] { return bridge.answered == 1; }));
    // Delivers anything the finished job queued, so a late result would have landed by the next
    // check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(loader.deposit());
    EXPECT_FALSE(loader.fetching());

    // The page closed mid-fetch: the answer arrives after the loader is gone.
    auto closing = std::make_unique<DepositLoader>(ChainID::sol, bridge.source());
    bridge.hold();
    closing->setWanted(true);
    // The loader is destroyed while its job is still held. The test passes if the later answer
    // touches nothing and nothing crashes.
    closing.reset();
    bridge.release();
    ASSERT_TRUE(waitFor([&] { return bridge.answered == 2; }));
    QCoreApplication::processEvents();
}

TEST(DepositLoader, NoClientOrNoBridgeKeyNeverAsks)
{
    testing::widgetApp();
    FakeBridge bridge;
    bridge.answer = goodDeposit;
    bridge.hasAPI = false;
    DepositLoader noClient(ChainID::sol, bridge.source());
    noClient.setWanted(true);
    DepositLoader bitcoinRow(ChainID::btc, bridge.source());
    bridge.hasAPI = true;
    // The API is back, but Bitcoin has no bridge key, so this loader never asks either.
    bitcoinRow.setWanted(true);
    EXPECT_EQ(bridge.asked, 0);
    EXPECT_FALSE(noClient.deposit() || noClient.error() || noClient.fetching());
}

// ==== The page =======================================================================================

// The texts of a QR code found in the picture.
std::vector<std::string> decodeQR(const QImage& picture)
{
    // zbar's Y800 format wants one byte per pixel with rows packed. QImage scan lines may be
    // padded, so each row is copied with exactly `width` bytes.
    const QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
    std::vector<unsigned char> pixels;
    for (int y = 0; y < gray.height(); ++y)
        pixels.insert(pixels.end(), gray.constScanLine(y), gray.constScanLine(y) + gray.width());
    zbar::zbar_image_scanner_t* scanner = zbar::zbar_image_scanner_create();
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::zbar_image_t* image = zbar::zbar_image_create();
    zbar::zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(image, unsigned(gray.width()), unsigned(gray.height()));
    // `pixels` outlives the zbar image, which is destroyed before the function returns.
    zbar::zbar_image_set_data(image, pixels.data(), pixels.size(), nullptr);
    zbar::zbar_scan_image(scanner, image);
    std::vector<std::string> texts;
    // Collects every symbol found, so a second code on the page shows up as a second text.
    for (auto* symbol = zbar::zbar_image_first_symbol(image); symbol; symbol = zbar::zbar_symbol_next(symbol))
        texts.emplace_back(zbar::zbar_symbol_get_data(symbol));
    zbar::zbar_image_destroy(image);
    zbar::zbar_image_scanner_destroy(scanner);
    return texts;
}

TEST(ReceiveView, OwnChainCardShowsTheCodeOfTheAddressAndCopiesIt)
{
    Fixture f;
    ReceiveView view(f.model, DepositSource());
    ASSERT_NE(view.ownBlock(), nullptr);
    EXPECT_EQ(view.ownBlock()->address(), QString::fromStdString(evm));

    const QImage page = testing::render(view, 420);
    // The rendered page may be transparent, so it is drawn over white, giving zbar dark modules on
    // a light ground.
    QImage onWhite(page.size(), QImage::Format_ARGB32);
    onWhite.fill(Qt::white);
    QPainter(&onWhite).drawImage(0, 0, page);
    EXPECT_EQ(decodeQR(onWhite), std::vector<std::string>{evm});

    view.ownBlock()->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(evm));
    // The toast names the Tarvel network, whose address is the EVM one.
    EXPECT_EQ(f.model.toast(), QStringLiteral("Tarvel address copied"));
    EXPECT_TRUE(view.ownBlock()->copied());
}

TEST(ReceiveView, NoAddressesShowsOnlyTheTabs)
{
    Fixture f;
    // A status holding only the first address gives no own card, and the second tab gets no rows.
    f.model.setStatus(SignerStatus(false, std::string("password"), evm));
    ReceiveView view(f.model, DepositSource());
    EXPECT_EQ(view.ownBlock(), nullptr);
    f.model.setReceiveTab(1);
    EXPECT_TRUE(view.rows().empty());
}

TEST(ReceiveView, RowsOpenOneAtATimeAndOfferTheBridgeOnlyWhereItServes)
{
    Fixture f;
    FakeBridge bridge;
    bridge.answer = goodDeposit;
    // Tab 1 shows one row per network.
    f.model.setReceiveTab(1);
    ReceiveView view(f.model, bridge.source());

    const auto rows = view.rows();
    std::vector<ChainID> order;
    for (auto* row : rows)
        order.push_back(row->chain());
    EXPECT_EQ(order, (std::vector<ChainID>{ChainID::sol, ChainID::eth, ChainID::tron, ChainID::bsc, ChainID::btc,
                                           ChainID::base, ChainID::arb}));

    QTest::mouseClick(&rows[0]->mainButton(), Qt::LeftButton);
    EXPECT_TRUE(rows[0]->isOpen());
    // Opening the Bitcoin row through its chevron closes the Solana row.
    QTest::mouseClick(&rows[4]->chevron(), Qt::LeftButton);
    EXPECT_FALSE(rows[0]->isOpen());
    EXPECT_TRUE(rows[4]->isOpen());
    EXPECT_EQ(rows[4]->chevron().accessibleName(), QStringLiteral("Hide QR code"));
    // Clicking the open row's header closes it, leaving no row open.
    QTest::mouseClick(&rows[4]->mainButton(), Qt::LeftButton);
    EXPECT_FALSE(view.open());

    // Only Solana is in the vault list.
    EXPECT_NE(rows[0]->segments(), nullptr);
    // Only rows whose network the vault list serves get the address/bridge segments.
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_EQ(rows[i]->segments(), nullptr) << i;

    // The header's copy button copies the network's own address, also while the row is closed.
    QTest::mouseClick(&rows[2]->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(tron));
    EXPECT_EQ(f.model.toast(), QStringLiteral("Tron address copied"));
}

TEST(ReceiveView, BridgeSegmentFetchesAndShowsTheDepositAddress)
{
    Fixture f;
    FakeBridge bridge;
    bridge.answer = goodDeposit;
    f.model.setReceiveTab(1);
    ReceiveView view(f.model, bridge.source());
    auto* row = view.rows().front();
    view.toggle(ChainID::sol);
    // Held before the segment click, so the test sees the fetch running.
    bridge.hold();
    QTest::mouseClick(&row->segments()->segment(1), Qt::LeftButton);
    EXPECT_TRUE(row->deposit());
    EXPECT_TRUE(row->loader().fetching());
    bridge.release();
    ASSERT_TRUE(waitFor([&] { return !row->loader().fetching(); }));
    // The deposit address is shown in an AddressBlock inside the row's content.
    auto* block = row->content()->findChild<AddressBlock*>();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->address(), QString::fromStdString(bridgeSolana));
    block->copy();
    EXPECT_EQ(f.model.toast(), QStringLiteral("Solana bridge address copied"));

    // The vault list losing the network hides the choice but keeps the content.
    f.model.setBridgeVaults({});
    EXPECT_FALSE(row->segments()->isVisibleTo(row));
    EXPECT_NE(row->content()->findChild<AddressBlock*>(), nullptr);

    // The first tab removes the rows; the second starts them afresh with the same row open.
    f.model.setReceiveTab(0);
    EXPECT_TRUE(view.rows().empty());
    f.model.setReceiveTab(1);
    EXPECT_FALSE(view.rows().front()->deposit());
    EXPECT_TRUE(view.rows().front()->isOpen());
}

TEST(ReceiveView, AFailedDepositAddressIsOnScreen)
{
    Fixture f;
    testing::MotionOn motion;
    FakeBridge bridge;
    bridge.answer = []() -> TarvelAPI::DepositAddress { throw std::runtime_error("The bridge didn't answer."); };
    f.model.setReceiveTab(1);
    ReceiveView view(f.model, bridge.source());
    // The page is sized and shown so it is really painted. errorPainted then looks for the failure
    // text in what was drawn.
    view.resize(420, 528);
    view.show();
    auto* row = view.rows().front();
    view.toggle(ChainID::sol);
    QTest::mouseClick(&row->segments()->segment(1), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !row->loader().fetching(); }));
    EXPECT_TRUE(testing::errorPainted(view, QStringLiteral("The bridge didn't answer.")));
}

// A row opens to its code and closes the row open before, and a tab switch brings the other tab's
// code; once each move rests, the screen shows the code of what is open and no other, and the
// open row's chevron points up.
TEST(ReceiveView, OpenRowsAndTabsShowTheirCodeOnceTheyRest)
{
    Fixture f;
    testing::MotionOn motion;
    f.model.setReceiveTab(1);
    ReceiveView view(f.model, DepositSource());
    view.resize(420, 528);
    view.show();
    const auto rows = view.rows();
    // The chevron's symbol is turned 180 degrees when its row is open and 0 when closed.
    const auto turned = [](const ReceiveNetworkRow& row) { return row.chevron().findChild<SymbolView*>()->rotation(); };
    // Each grab waits for the view to settle, then decodes every code visible on screen.
    const auto codesOnScreen = [&view] {
        EXPECT_TRUE(testing::settle(view));
        return decodeQR(testing::screenGrab(view));
    };
    // No code shows while no row is open.
    EXPECT_TRUE(codesOnScreen().empty());

    QTest::mouseClick(&rows[0]->mainButton(), Qt::LeftButton);
    // Each click must start motion, so the settled grab checks where that motion ends.
    EXPECT_TRUE(testing::anythingMoves(view));
    EXPECT_EQ(codesOnScreen(), std::vector<std::string>{solana});
    EXPECT_EQ(turned(*rows[0]), 180);

    QTest::mouseClick(&rows[1]->chevron(), Qt::LeftButton);
    EXPECT_TRUE(testing::anythingMoves(view));
    EXPECT_EQ(codesOnScreen(), std::vector<std::string>{evm});
    EXPECT_EQ(turned(*rows[0]), 0);
    EXPECT_EQ(turned(*rows[1]), 180);
    EXPECT_FALSE(rows[0]->content()->isVisible());

    QTest::mouseClick(&view.tabs().segment(0), Qt::LeftButton);
    EXPECT_TRUE(testing::anythingMoves(view));
    // The own card on tab 0 shows the EVM code, since the Tarvel address is the EVM one.
    EXPECT_EQ(codesOnScreen(), std::vector<std::string>{evm});
    EXPECT_NE(view.ownBlock(), nullptr);
}

// The keyboard's ring on a row's header lies around it, in the row's padding: it shows, and not
// one pixel of it lies over the row's name, coins or address, light and dark.
TEST(ReceiveView, ARowsFocusRingGoesAroundItsTexts)
{
    testing::widgetApp();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The palette swap lasts for one pass of the loop.
        const PanelSnapshot::PaletteSwap colours(PanelSnapshot::palette(dark));
        Fixture f;
        f.model.setReceiveTab(1);
        // The view sits inside a window that fills its background, at zero margins, so grabs
        // include the painted ground.
        QWidget window;
        window.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = new ReceiveView(f.model, DepositSource());
        layout->addWidget(view);
        window.resize(420, 528);
        window.show();
        ASSERT_TRUE(testing::settle(window));
        QWidget& header = view->rows().at(1)->mainButton();
        // Presses Tab at most twelve times until the second row's header has focus. Keys go to the
        // focused widget, or to the window when nothing has focus.
        for (int tab = 0; tab < 12 && QApplication::focusWidget() != &header; ++tab)
            QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &window, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), &header) << "Tab reaches the row";

        ASSERT_TRUE(testing::settle(window));
        const QImage focused = testing::screenGrab(window);
        header.clearFocus();
        ASSERT_TRUE(testing::settle(window));
        const QImage unfocused = testing::screenGrab(window);
        // The header's rectangle in window coordinates, grown by 12 px on each side to take in a
        // ring drawn in the padding.
        const QRect around = QRect(header.mapTo(&window, QPoint(0, 0)), header.size()).adjusted(-12, -12, 12, 12);
        // Counts the pixels that differ between the unfocused and focused grabs; the ring must
        // mark at least visibleMark of them.
        EXPECT_GE(testing::markedPixels(unfocused, focused, around), testing::visibleMark) << "no ring shows";
        const auto texts = header.findChildren<LineText*>();
        ASSERT_EQ(texts.size(), 4) << "the name, the coins, the caption and the address";
        for (const LineText* text : texts) {
            const QRect place(text->mapTo(&window, QPoint(0, 0)), text->size());
            const int over = testing::markedPixels(unfocused, focused, place);
            // Keeps the focused picture for inspection whenever the ring overlaps a text.
            if (over > 0)
                testing::keepPicture(focused, std::string("row-ring-") + (dark ? "dark" : "light"));
            EXPECT_EQ(over, 0) << "the ring crosses \"" << text->text().toStdString() << "\"";
        }
    }
}

// Not a check: draws the page for review by eye when TARVEL_SHOTS names a folder.
TEST(ReceiveView, Pictures)
{
    // Runs only when TARVEL_SHOTS is set and not empty.
    const QByteArray folder = qgetenv("TARVEL_SHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "TARVEL_SHOTS not set";
    Fixture f;
    FakeBridge bridge;
    bridge.answer = goodDeposit;
    auto shoot = [&](QWidget& view, const char* name) {
        // The view is made tall enough for open rows. It is drawn on a light grey sheet with
        // children only, without its window background.
        view.resize(420, 1400);
        QImage sheet(view.size(), QImage::Format_ARGB32);
        sheet.fill(QColor(236, 236, 236));
        QPainter painter(&sheet);
        view.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.end();
        sheet.save(QString::fromUtf8(folder) + "/" + name);
    };
    {
        // The first page is destroyed at the end of this block, before the second one is built.
        ReceiveView view(f.model, bridge.source());
        shoot(view, "receive.png");
    }
    f.model.setReceiveTab(1);
    ReceiveView view(f.model, bridge.source());
    view.toggle(ChainID::sol);
    // Switching to the deposit starts the fetch, and the shot waits for it to finish.
    view.rows().front()->setDeposit(true);
    ASSERT_TRUE(waitFor([&] { return !view.rows().front()->loader().fetching(); }));
    shoot(view, "receive-x.png");
    // Opening Bitcoin closes the Solana row before the last shot.
    view.toggle(ChainID::btc);
    shoot(view, "receive-x-btc.png");
}

} // namespace
} // namespace tarvel
