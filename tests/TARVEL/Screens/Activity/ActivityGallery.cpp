// Not a test: the panel on its activity page with five sample transactions (dated today and
// before), with an account without transactions, before the account is read, and once its read
// failed (light, then dark); side by side.
//   QT_QPA_PLATFORM=offscreen build/tests/ActivityGallery /tmp/activity.png
#include "TARVEL/Kit/Motion.hpp"
#include "TARVEL/Panel/PanelSnapshot.hpp"
#include "TARVEL/Panel/PanelView.hpp"
#include "TARVEL/Screens/Activity/ActivityTestSupport.hpp"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>

#include <cstdio>
#include <functional>
#include <vector>

int main(int argc, char** argv)
{
    using namespace tarvel::testing;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s out.png\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    tarvel::Motion::setEnabled(false);
    const std::int64_t todayUTC = QDateTime::currentSecsSinceEpoch() / 86400 * 86400;
    const std::vector<std::function<void(ActivityModel&)>> states = {
        [&](ActivityModel& model) {
            model.addContact("Alice", otherAddress, "tarvel");
            model.setTransactions(sampleTransactions(model.network().bridge, todayUTC));
            model.setToast(std::nullopt);
        },
        [](ActivityModel& model) { model.setTransactions({}); },
        [](ActivityModel&) {},
        [](ActivityModel& model) { model.setAccountProblem(QStringLiteral("Could not connect to the server.")); },
    };
    QWidget sheet;
    auto* row = new QHBoxLayout(&sheet);
    std::vector<std::unique_ptr<TempSettings>> files;
    std::vector<std::unique_ptr<ActivityModel>> models;
    for (const auto& state : states) {
        files.push_back(std::make_unique<TempSettings>());
        models.push_back(std::make_unique<ActivityModel>(*files.back(), std::make_shared<ManualTimers>()));
        models.back()->go(tarvel::WalletModel::Page::Kind::activity);
        state(*models.back());
        row->addWidget(new tarvel::PanelView(*models.back(), nullptr, &sheet));
    }
    auto* dark = new QLabel(&sheet);
    dark->setPixmap(QPixmap::fromImage(tarvel::PanelSnapshot::image(*models.back(), true)));
    row->addWidget(dark);
    sheet.show();
    const bool saved = sheet.grab().save(QString::fromLocal8Bit(argv[1]));
    return saved ? 0 : 1;
}
