// Not a test: the coin pages of the own chain's USD₮, of USDC on Solana (with a few lines from a
// stand-in history reader) and of USD₮ on BNB Chain, and the asset picker of a swap's source and
// target sides, side by side at the panel's width; with --dark on a dark palette.
//   QT_QPA_PLATFORM=offscreen build/tests/CoinGallery /tmp/coin.png [--dark]
// writes the sheet and each panel alone (/tmp/coin-1.png ...).
#include "TARVEL/Chain/Catalogue/AmountText.hpp"
#include "TARVEL/Kit/Motion.hpp"
#include "TARVEL/Panel/PanelView.hpp"
#include "TARVEL/Screens/Activity/ActivityTestSupport.hpp"
#include "TARVEL/Screens/Coin/TokenPage.hpp"
#include "TARVEL/Screens/Activity/HistoryParts.hpp"
#include "TARVEL/Screens/Picker/AssetPicker.hpp"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tarvel {
namespace {

using namespace testing;

class GalleryModel : public ActivityModel {
public:
    using ActivityModel::ActivityModel;
    using WalletModel::setBalances;
    using WalletModel::setPrices;
};

Decimal dec(const char* text) { return Decimal::parse(text).value(); }

Asset catalogued(const std::string& id)
{
    for (const Asset& a : Asset::catalogue())
        if (a.id == id)
            return a;
    return Asset::catalogue().front();
}

std::vector<TokenTx> solanaLines(std::int64_t today)
{
    auto make = [](const char* hash, const char* amount, std::int64_t when, std::optional<std::string> note = std::nullopt) {
        TokenTx t;
        t.id = hash;
        t.hash = hash;
        t.amount = dec(amount);
        t.date = at(when);
        t.note = std::move(note);
        t.url = std::string("https://solscan.io/tx/") + hash;
        return t;
    };
    auto failed = make("3kVqHh7bYk5m2p1XyWcE9rT4uN8sJ6dL2aQf", "-10", today - 86400 + 3600 * 15);
    failed.failed = true;
    return {make("5j7sNCqLqW8E1X8UvJfGS2J6y8yM1k1pSt", "25", today + 3600 * 10),
            make("2fZqLx9Wb3nR7vT1mK4pE8cY6hJ5dG2sAa", "-12.5", today + 3600 * 8 + 1200),
            make("4nPwT2xY8kL5vR9mQ3bH7cE1zJ6fD4sGu", "100", today - 86400 + 3600 * 17), failed};
}

// A page in a panel-sized frame on the window's background; a picker as tall as it wants, as in
// the swap page's scrolling column.
QWidget* framed(QWidget* content, QWidget* parent, bool fullHeight = false)
{
    auto* frame = new QWidget(parent);
    frame->setAutoFillBackground(true);
    frame->setFixedWidth(PanelView::panelSize.width());
    frame->setFixedHeight(fullHeight ? std::max(PanelView::panelSize.height(), content->sizeHint().height())
                                     : PanelView::panelSize.height());
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    content->setParent(frame);
    column->addWidget(content);
    return frame;
}

// The picker as the swap page shows it: in the page's column, under the page's own boxes.
QWidget* pickerPage(WalletModel& model, const std::string& exclude, bool onlyHeld, const QString& q)
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 4, 16, 20);
    auto* picker = new AssetPicker(model, page);
    picker->setExclude(exclude);
    picker->setOnlyHeld(onlyHeld);
    picker->searchField().edit().setText(q);
    column->addWidget(picker);
    column->addStretch();
    return page;
}

QPalette darkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 32));
    dark.setColor(QPalette::WindowText, QColor(245, 245, 247));
    dark.setColor(QPalette::Base, QColor(44, 44, 46));
    dark.setColor(QPalette::Text, QColor(245, 245, 247));
    dark.setColor(QPalette::Button, QColor(44, 44, 46));
    dark.setColor(QPalette::ButtonText, QColor(245, 245, 247));
    dark.setColor(QPalette::Highlight, QColor(10, 132, 255));
    dark.setColor(QPalette::PlaceholderText, QColor(150, 150, 155));
    return dark;
}

} // namespace
} // namespace tarvel

int main(int argc, char** argv)
{
    using namespace tarvel;
    using namespace tarvel::testing;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s out.png [--dark]\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    Motion::setEnabled(false);
    if (argc > 2 && std::strcmp(argv[2], "--dark") == 0)
        QApplication::setPalette(darkPalette());
    const std::int64_t todayUTC = QDateTime::currentSecsSinceEpoch() / 86400 * 86400;

    TempSettings files;
    GalleryModel model(files, std::make_shared<ManualTimers>());
    NetAccount account;
    account.balance = dec("1520.5");
    account.transactions = sampleTransactions(model.network().bridge, todayUTC);
    model.setAccount(account);
    model.setBalances({{"sol:usdc", dec("137.5")}, {"sol:sol", dec("2.25")}, {"btc:btc", dec("0.0123456789")},
                       {"eth:usdt", dec("0")}});
    model.setPrices({{"coingecko:solana", dec("182.4")}, {"coingecko:bitcoin", dec("97250")}, {"coingecko:tether", dec("1")}});
    model.addContact("Alice", otherAddress, "tarvel");
    model.setToast(std::nullopt);

    const auto lines = solanaLines(todayUTC);
    const Coin::HistoryReader reader = [lines](const Asset&, const WalletAddressBook&) { return lines; };

    QWidget sheet;
    auto* row = new QHBoxLayout(&sheet);
    auto* own = new TokenPage(model, catalogued("tarvel:usdt"), nullptr, reader);
    auto* sol = new TokenPage(model, catalogued("sol:usdc"), nullptr, reader);
    auto* bnb = new TokenPage(model, catalogued("bsc:usdt"), nullptr, reader);
    for (QWidget* page : {static_cast<QWidget*>(own), static_cast<QWidget*>(sol), static_cast<QWidget*>(bnb)})
        row->addWidget(framed(page, &sheet), 0, Qt::AlignTop);
    for (QWidget* picker : {pickerPage(model, "sol:usdc", true, {}), pickerPage(model, "tarvel:usdt", false, {}),
                            pickerPage(model, "", false, QStringLiteral("eth"))})
        row->addWidget(framed(picker, &sheet, true), 0, Qt::AlignTop);
    processEventsUntil([&] { return sol->history().txs.has_value(); });
    sheet.show();
    QCoreApplication::processEvents();
    // The sheet, and each panel on its own beside it (out-1.png, out-2.png, ...) for a closer look.
    const QString out = QString::fromLocal8Bit(argv[1]);
    bool saved = sheet.grab().save(out);
    int n = 0;
    for (auto* frame : sheet.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        QString name = out;
        name.replace(QStringLiteral(".png"), QStringLiteral("-%1.png").arg(++n));
        saved = frame->grab().save(name) && saved;
    }
    return saved ? 0 : 1;
}
