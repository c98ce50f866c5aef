// Draws the panel on its home page, for review by eye: a filled wallet with an update on offer
// beside the same wallet during its first refresh, all coins listed; then the filled wallet once a
// later refresh could reach no network, and, dark, a wallet whose first refresh reached none.
//   HomeGallery out.png
#include "TARVEL/Panel/PanelView.hpp"

#include "TARVEL/Chain/Catalogue/AmountText.hpp"
#include "TARVEL/Kit/Motion.hpp"
#include "TARVEL/Model/Updates.hpp"
#include "TARVEL/Panel/PanelSnapshot.hpp"
#include "TARVEL/Panel/support/StagedModel.hpp"
#include "TARVEL/Screens/Home/HomeRules.hpp"

#include <QApplication>
#include <QPainter>

#include <cstdio>

namespace tarvel {
namespace {

// A staged model with one helper per gallery state. fill, reading and unreachable each open the
// wallet first; fewCoins does not, so it only narrows the balances that fill set.
class FilledModel : public testing::StagedModel {
public:
    using StagedModel::StagedModel;

    void fill()
    {
        openWallet();
        // value() throws if a literal fails to parse, so a typo stops the gallery instead of
        // drawing a blank amount.
        auto dec = [](const char* text) { return parseDecimal(text).value(); };
        setBalances({{"btc:btc", dec("0.0123456789")}, {"sol:sol", dec("3.5")}, {"eth:usdc", dec("250.75")},
                     {"tron:trx", dec("812.349")}, {"base:eth", dec("0.042")}});
        setPrices({{"coingecko:bitcoin", dec("97250")}, {"coingecko:solana", dec("182.4")},
                   {"coingecko:ethereum", dec("3400")}, {"coingecko:tether", dec("1")},
                   {"coingecko:tron", dec("0.24")}});
        NetAccount account;
        account.balance = dec("1520.5");
        setAccount(account);
        // A fixed refresh time keeps the status line the same on every run, so sheets from
        // different runs can be compared by eye.
        setRefreshedAt(QDateTime(QDate(2026, 3, 4), QTime(9, 41)));
    }

    void reading()
    {
        openWallet();
        // No balances and no refresh time, so this panel shows the reading state.
        setRefreshing(true);
    }

    // Two coins only, so that the status line shows without scrolling.
    void fewCoins()
    {
        auto dec = [](const char* text) { return parseDecimal(text).value(); };
        // Replaces fill's five balances with two; the prices and the account stay.
        setBalances({{"btc:btc", dec("0.0123456789")}, {"sol:sol", dec("3.5")}});
    }

    // Nothing could be read since the state before; what was shown stays.
    void unreachable()
    {
        openWallet();
        // Called after fill, the earlier refresh time stays, so the status keeps its time and the
        // offline notice shows; called alone, it stages a wallet that never read anything.
        setAccountProblem(QStringLiteral("Could not connect to the server."));
        setNetworksUnreachable(true);
    }
};

// An update client whose feed offers 1.3.0.
std::unique_ptr<Updates> offering(const testing::TempSettings& files)
{
    // Automatic updating is switched off in the settings the client reads, as in the card tests.
    files.settings()->setValue("autoUpdate", false);
    UpdateServices s;
    s.settings = files.settings();
    s.timers = Timers::qt();
    s.feedURL = "https://tarvel.app/feed.json";
    s.runningVersion = "1.2.0";
    s.systemVersion = "6.1.0";
    // The feed comes from this lambda, not the network; its 1.3.0 is newer than the running 1.2.0,
    // so the check finds an offer.
    s.fetchFeed = [](const std::string&) {
        return *JSONValue::parse(R"({"version":"1.3.0","url":"https://tarvel.app/download/Tarvel-1.3.0.tar",)"
                                 R"("sha256":")" + std::string(64, 'a') +
                                 R"(","size":10,"notes":"Faster sends on Solana and a clearer activity page."})");
    };
    // Real clock and Qt timers here, unlike the tests' fixed clock and manual timers.
    s.now = [] { return std::chrono::system_clock::now(); };
    // Quitting does nothing, so the client cannot close the gallery.
    s.quit = [] {};
    auto updates = std::make_unique<Updates>(std::move(s));
    bool done = false;
    // The loop is pumped until the check calls back, so the returned client already holds the
    // offer when its panel is built.
    updates->check(true, [&] { done = true; });
    testing::processEventsUntil([&] { return done; });
    return updates;
}

QImage shot(QWidget& panel)
{
    // One pass of events after showing lets the panel lay out and paint before it is grabbed.
    panel.show();
    QCoreApplication::processEvents();
    return panel.grab().toImage();
}

} // namespace
} // namespace tarvel

int main(int argc, char** argv)
{
    using namespace tarvel;
    QApplication app(argc, argv);
    // With motion off, animations jump to their end, so the shots show resting states.
    Motion::setEnabled(false);
    // The arguments are checked after QApplication has taken its own from argv.
    if (argc < 2) {
        std::fprintf(stderr, "usage: HomeGallery out.png\n");
        return 2;
    }
    testing::TempSettings files;
    auto updates = offering(files);
    FilledModel filled(files, std::make_shared<testing::ManualTimers>());
    filled.fill();
    // Only this panel gets an update client; the others pass nullptr and so have no update card.
    PanelView withUpdate(filled, updates.get());

    testing::TempSettings fresh;
    // Each panel has its own settings; showing all coins here lists every coin with a dash during
    // the first refresh.
    fresh.settings()->setValue(Home::showAllKey, true);
    FilledModel empty(fresh, std::make_shared<testing::ManualTimers>());
    empty.reading();
    PanelView firstRead(empty, nullptr);

    testing::TempSettings later;
    FilledModel unreachedLater(later, std::make_shared<testing::ManualTimers>());
    unreachedLater.fill();
    unreachedLater.fewCoins();
    unreachedLater.unreachable();
    PanelView noNetworkLater(unreachedLater, nullptr);

    testing::TempSettings offline;
    FilledModel unreached(offline, std::make_shared<testing::ManualTimers>());
    unreached.unreachable();
    // The fourth picture is drawn by PanelSnapshot in the dark look instead of being grabbed from
    // a shown view.
    const QImage dark = PanelSnapshot::image(unreached, true);

    const QImage shots[] = {shot(withUpdate), shot(firstRead), shot(noNetworkLater), dark};
    constexpr int count = 4;
    // Four panels with 20-pixel gutters between them and none at the end: a 400-wide panel would
    // give 420 × 4 − 20 = 1660.
    QImage sheet((PanelView::panelSize.width() + 20) * count - 20, PanelView::panelSize.height(), QImage::Format_ARGB32);
    // The grey shows through the gutters.
    sheet.fill(Qt::gray);
    QPainter painter(&sheet);
    for (int i = 0; i < count; ++i)
        painter.drawImage(QRect(QPoint(i * (PanelView::panelSize.width() + 20), 0), PanelView::panelSize), shots[i]);
    painter.end();
    // Exits 0 when saved, 1 when the save fails, 2 on wrong usage.
    return sheet.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
