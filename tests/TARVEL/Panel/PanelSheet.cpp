// Not a test: draws the panel's root view in a few states side by side, at scale 2 as the
// screenshot mode draws it, for review by eye, light or dark.
//   QT_QPA_PLATFORM=offscreen build/tests/PanelSheet /tmp/panel.png [--dark]

#include "TARVEL/Kit/Motion.hpp"
#include "TARVEL/Panel/PanelSnapshot.hpp"
#include "TARVEL/Panel/PanelView.hpp"

#include "support/StagedModel.hpp"

#include <QApplication>
#include <QPainter>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using Kind = tarvel::WalletModel::Page::Kind;
using KeyAsk = tarvel::WalletModel::KeyAsk;

// The using-declaration makes setSent public here, so the last state can stage a finished send.
class SheetModel final : public tarvel::testing::StagedModel {
public:
    using StagedModel::StagedModel;
    using WalletModel::setSent;
};

// One address serves as the passkey status address, the saved contact and the send target.
const std::string recipient = "0x52908400098527886e0f7030069857d2e4169ee7";

} // namespace

int main(int argc, char** argv)
{
    // Dark mode needs exactly three arguments with "--dark" last; any other third argument falls
    // through to the usage message and exit code 2.
    const bool dark = argc == 3 && std::string(argv[2]) == "--dark";
    if (argc != 2 && !dark) {
        std::fprintf(stderr, "usage: %s out.png [--dark]\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    // Animation is turned off so each snapshot draws pages at rest rather than mid-move.
    tarvel::Motion::setEnabled(false);
    const QString unreadable = QStringLiteral("The wallet file couldn't be read: Permission denied.");
    // Each entry stages one state on a fresh model, and its index sets its cell, filling left to
    // right, then down.
    const std::vector<std::function<void(SheetModel&)>> states = {
        [](auto& model) { model.answerWithoutWallet(); },
        [](auto& model) { model.openWallet(/*locked=*/true); },
        [&](auto& model) {
            // A refusal with no wallet known: loaded, with the refusal's sentence as the error
            // line.
            model.setLoaded(true);
            model.setErrorMessage(unreadable);
            model.setStatusRefused(true);
        },
        [&](auto& model) {
            model.openWallet(/*locked=*/true);
            model.setErrorMessage(unreadable);
            model.setStatusRefused(true);
        },
        [](auto& model) {
            model.openWallet();
            model.showToast(QStringLiteral("Address copied"));
        },
        [](auto& model) {
            model.openWallet();
            model.go(tarvel::WalletModel::Page::token("sol:usdc"));
        },
        [](auto& model) {
            model.openWallet();
            model.go(Kind::settings);
            model.setPasswordAsk(QStringLiteral("show your recovery phrase"));
        },
        // A passkey wallet's security key: its PIN asked, asked again after a wrong one, its touch.
        [](auto& model) {
            model.setLoaded(true);
            model.setStatus(tarvel::SignerStatus(true, std::string("passkey"), recipient));
            // No third field: the first PIN ask carries no error line, unlike the retry below it.
            model.setKeyAsk(KeyAsk{KeyAsk::Step::pin, QStringLiteral("unlock Tarvel"), std::nullopt});
        },
        [](auto& model) {
            model.setLoaded(true);
            model.setStatus(tarvel::SignerStatus(false, std::string("passkey"), recipient));
            model.go(Kind::review);
            model.setKeyAsk(KeyAsk{KeyAsk::Step::pin, QStringLiteral("send 12.5 USD₮ to 0x5290…9ee7"),
                                   QStringLiteral("Wrong PIN. 5 tries left.")});
        },
        [](auto& model) {
            model.answerWithoutWallet();
            model.setKeyAsk(KeyAsk{KeyAsk::Step::touch, QStringLiteral("create a wallet with your passkey"), std::nullopt});
        },
        [](auto& model) {
            model.openWallet();
            model.addContact("Alice", recipient, "tarvel");
            model.go(Kind::send);
            model.setSendTo(QString::fromStdString(recipient));
        },
        [](auto& model) {
            model.openWallet();
            // Two vaults are staged so that "solana" names a known vault when it is picked as the
            // send network.
            model.setBridgeVaults({tarvel::Bridge::Vault{"solana", "Solana", "vault", tarvel::Decimal(1), tarvel::Decimal(0), tarvel::Decimal(1)},
                                   tarvel::Bridge::Vault{"tron", "Tron", "vault", tarvel::Decimal(1), tarvel::Decimal(0), tarvel::Decimal(1)}});
            model.setSendNet("solana");
            model.go(Kind::send);
        },
        [](auto& model) {
            model.openWallet();
            model.setSendTo(QString::fromStdString(recipient));
            model.setSendAmount(QStringLiteral("12.5"));
            tarvel::NetTx sent;
            sent.hash = "0xabc";
            model.setSent(sent);
            model.go(Kind::sent);
        },
    };
    constexpr int columns = 4;
    // Rounds up: 13 states over 4 columns gives (13 + 3) / 4 = 4 rows, with one panel in the last
    // row.
    const int rows = int(states.size() + columns - 1) / columns;
    // Each cell is a panel in device pixels, its logical size times the snapshot scale.
    const QSize panel = tarvel::PanelView::panelSize * tarvel::PanelSnapshot::scale;
    QImage sheet(panel.width() * columns, panel.height() * rows, QImage::Format_RGB32);
    // Gray shows through the empty cells of the last row.
    sheet.fill(Qt::gray);
    QPainter painter(&sheet);
    for (std::size_t i = 0; i < states.size(); ++i) {
        // Settings and timers are new for each state, so nothing staged earlier carries over.
        tarvel::testing::TempSettings files;
        SheetModel model(files, std::make_shared<tarvel::testing::ManualTimers>());
        states[i](model);
        QImage picture = tarvel::PanelSnapshot::image(model, dark);
        // With its scale-2 pixel ratio, the picture would be drawn at half size on this ratio-1
        // sheet.
        picture.setDevicePixelRatio(1); // the sheet is in device pixels
        // Cell i sits at column i % 4 and row i / 4; for example, i = 5 lands at column 1, row 1.
        painter.drawImage(QPoint(int(i % columns) * panel.width(), int(i / columns) * panel.height()), picture);
    }
    painter.end();
    // Exit code 0 means the sheet was saved and 1 means saving failed.
    return sheet.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
