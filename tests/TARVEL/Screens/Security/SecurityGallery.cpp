// Renders every security screen at the panel's size, side by side on one sheet, for review by
// eye:
//   SecurityGallery out.png
#include "TARVEL/Screens/Security/BackupView.hpp"
#include "TARVEL/Screens/Security/LockedView.hpp"
#include "TARVEL/Screens/Security/OnboardViews.hpp"
#include "TARVEL/Screens/Security/PasswordPrompt.hpp"

#include "TARVEL/Kit/Motion.hpp"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace tarvel {
namespace {

// Every shot is grabbed at this size, and the sheet's cells and gutters are laid out from it, so
// the sheet's size follows it.
const QSize panelSize(420, 580);

// A model whose state is set by hand; it never reaches a Signer.
class StillModel : public WalletModel {
public:
    using WalletModel::WalletModel;
    using WalletModel::setBackupWords;
    using WalletModel::setPasswordAsk;
    using WalletModel::setStatus;
};

// Gives each shot a model of its own, on a settings file and a Signer endpoint path inside the
// shared temporary folder. The state each screen shows is then set by hand through StillModel's
// setters.
std::unique_ptr<StillModel> newModel(const QTemporaryDir& dir)
{
    WalletServices services{std::make_shared<QSettings>(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat),
                            Timers::qt(), [](const QUrl&) {}};
    services.signer = std::make_shared<SignerClient>(Ipc::Endpoint{dir.filePath(QStringLiteral("none")).toStdString(), {}});
    return std::make_unique<StillModel>(std::move(services));
}

// Events are processed once between show and grab so that layout and pending paints land before
// the widget is rendered into the image.
QImage shot(QWidget& screen)
{
    screen.resize(panelSize);
    screen.show();
    QCoreApplication::processEvents();
    return screen.grab().toImage();
}

} // namespace
} // namespace tarvel

// Exits with 2 on a missing argument, 1 when the sheet can't be saved, and 0 otherwise.
int main(int argc, char** argv)
{
    using namespace tarvel;
    QApplication app(argc, argv);
    // Turned off before any screen exists, so no shot depends on how far a transition had run when
    // it was grabbed.
    Motion::setEnabled(false);
    if (argc < 2) {
        std::fprintf(stderr, "usage: SecurityGallery out.png\n");
        return 2;
    }
    // Shared by every shot's settings file and removed when main returns.
    QTemporaryDir dir;
    const std::string evm = "0x9858effd232b4033e47d90003d41ec34ecaeda94";
    std::vector<QImage> shots;
    // The panel is declared after the model, so it is destroyed first, together with the screens
    // parented to it, while the model they refer to still exists.
    auto take = [&](const std::function<void(StillModel&, QWidget&)>& build) {
        auto model = newModel(dir);
        QWidget panel;
        build(*model, panel);
        shots.push_back(shot(panel));
    };
    // Parenting hands the screen to the panel, which deletes it and shows it along with itself.
    auto fill = [](QWidget& panel, QWidget* screen) {
        screen->setParent(&panel);
        screen->resize(panelSize);
    };

    take([&](StillModel& m, QWidget& p) { fill(p, new OnboardView(m)); });
    take([&](StillModel& m, QWidget& p) {
        m.setOnboard(WalletModel::Onboard::newPassword);
        auto* view = new OnboardView(m);
        fill(p, view);
        // The cast relies on the newPassword step showing a SetPasswordView. The repeat is
        // deliberately shorter than the password, so the sheet shows the mismatch sentence.
        auto* form = qobject_cast<SetPasswordView*>(&view->current());
        form->passwordField().setText(QStringLiteral("correct horse"));
        form->againField().setText(QStringLiteral("correct h"));
    });
    take([&](StillModel& m, QWidget& p) {
        m.setOnboard(WalletModel::Onboard::restore);
        auto* view = new OnboardView(m);
        fill(p, view);
        m.setErrorMessage(QStringLiteral("That recovery phrase isn't valid. Check the words and their order."));
        qobject_cast<RestoreView*>(&view->current())
            ->editor()
            .setPlainText(QStringLiteral("abandon ability able about above absent absorb tarvel abstract wallet"));
    });
    take([&](StillModel& m, QWidget& p) {
        std::vector<SecureString> words;
        for (const char* word : {"legal", "winner", "thank", "year", "wave", "sausage", "worth", "useful", "legal",
                                 "winner", "thank", "yellow"})
            words.emplace_back(word);
        m.setBackupWords(std::move(words));
        fill(p, new BackupView(m));
    });
    take([&](StillModel& m, QWidget& p) {
        // The arguments are the locked flag, the wallet kind and the address.
        m.setStatus(SignerStatus(true, "password", evm));
        m.setErrorMessage(QStringLiteral("That password isn't right."));
        fill(p, new LockedView(m));
    });
    take([&](StillModel& m, QWidget& p) {
        m.setStatus(SignerStatus(true, "passkey", evm));
        fill(p, new LockedView(m));
    });
    take([&](StillModel& m, QWidget& p) {
        m.setStatus(SignerStatus(false, "password", evm));
        fill(p, new LockedView(m)); // a page to lay the card over
        // The card is parented to the panel over the page, and the question is set once the card
        // exists.
        new PasswordPrompt(m, &p);
        m.setPasswordAsk(QStringLiteral("remove this wallet from this computer"));
    });

    // Four columns with a 10-pixel gutter around every cell. For seven shots: rows = (7 + 3) / 4 =
    // 2, width = 420·4 + 10·5 = 1730, and height = 590·2 + 10 = 1190.
    const int columns = 4;
    QImage sheet(panelSize.width() * columns + 10 * (columns + 1),
                 (panelSize.height() + 10) * static_cast<int>((shots.size() + columns - 1) / columns) + 10,
                 QImage::Format_ARGB32);
    // The grey shows in the gutters and in any empty cells of the last row.
    sheet.fill(QColor(0x80, 0x80, 0x80));
    QPainter painter(&sheet);
    for (std::size_t i = 0; i < shots.size(); ++i) {
        const int column = static_cast<int>(i) % columns;
        const int row = static_cast<int>(i) / columns;
        // Shot 5 lands in column 1, row 1, at x = 10 + 430 = 440 and y = 10 + 590 = 600.
        painter.drawImage(10 + column * (panelSize.width() + 10), 10 + row * (panelSize.height() + 10), shots[i]);
    }
    painter.end();
    // The image format is taken from the file name's suffix, since no format is passed to save.
    return sheet.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
