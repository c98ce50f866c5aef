// Not a test: draws the panel's root view in a few states side by side, for review by eye.
//   QT_QPA_PLATFORM=offscreen build/tests/PanelSheet /tmp/panel.png

#include "TARVEL/Panel/Kit/Motion.hpp"
#include "TARVEL/Panel/PanelView.hpp"

#include "support/StagedModel.hpp"

#include <QApplication>
#include <QHBoxLayout>

#include <cstdio>
#include <functional>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s out.png\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    tarvel::Motion::setEnabled(false);
    using Kind = tarvel::WalletModel::Page::Kind;
    const std::vector<std::function<void(tarvel::testing::StagedModel&)>> states = {
        [](auto&) {},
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
    };
    QWidget sheet;
    auto* row = new QHBoxLayout(&sheet);
    std::vector<std::unique_ptr<tarvel::testing::TempSettings>> files;
    std::vector<std::unique_ptr<tarvel::testing::StagedModel>> models;
    for (const auto& state : states) {
        files.push_back(std::make_unique<tarvel::testing::TempSettings>());
        models.push_back(std::make_unique<tarvel::testing::StagedModel>(
            *files.back(), std::make_shared<tarvel::testing::ManualTimers>()));
        state(*models.back());
        row->addWidget(new tarvel::PanelView(*models.back(), nullptr, &sheet));
    }
    sheet.show();
    const bool saved = sheet.grab().save(QString::fromLocal8Bit(argv[1]));
    return saved ? 0 : 1;
}
