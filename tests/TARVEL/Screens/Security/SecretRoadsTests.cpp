// The roads a password and a recovery phrase take through the app, from the field the user types
// into to the real Signer and back, followed by a scan of the app's memory and the Signer's, as
// another process of the user (or root) would read them. Part of the freed-secret program, whose
// allocator looks into every block given back.

#include "TARVEL/Screens/Security/LockedView.hpp"
#include "TARVEL/Screens/Security/OnboardViews.hpp"

#include "Signer/support/SignerProcess.hpp"
#include "TARVEL/Kit/Buttons.hpp"
#include "TARVEL/Kit/support/KitTestSupport.hpp"
#include "TARVEL/Model/support/ModelTestSupport.hpp"
#include "TarvelKit/support/FreedBlockWatch.hpp"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QThreadPool>

#include <memory>
#include <string_view>

namespace tarvel {
namespace {

using testing::copiesInMemory;
using testing::FreedBlockWatch;

// Literals, so that the test holds no copy of its own in writable memory.
constexpr std::string_view password = "qz7roadpassword4wv";
constexpr std::string_view phrase =
    "letter advice cage absurd amount doctor acoustic avoid letter advice cage above";

class Road {
public:
    Road()
    {
        testing::widgetApp();
        WalletServices services{files.settings(), timers, [](const QUrl&) {}};
        services.signer = std::make_shared<SignerClient>(signer.endpoint());
        model = std::make_unique<WalletModel>(std::move(services));
    }

    void drain() const
    {
        ASSERT_TRUE(testing::processEventsUntil([] { return Async::workers().activeThreadCount() == 0; }));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // Typed key by key, as a person does: the test hands Qt no whole copy of its own.
    static void type(QWidget& field, std::string_view text)
    {
        for (const char c : text)
            QTest::keyClick(&field, c);
    }

    void setPassword(bool importing)
    {
        SetPasswordView view(*model, importing);
        view.show();
        type(view.passwordField(), password);
        type(view.againField(), password);
        view.submitButton().click();
        drain();
    }

    void lock()
    {
        model->lock();
        drain();
        ASSERT_TRUE(model->status().locked);
    }

    // The scans, once the road is over.
    static void expectNoCopyInTheApp(std::string_view marker) { EXPECT_EQ(copiesInMemory(marker), 0u) << marker; }
    void expectNoCopyInTheSigner(std::string_view marker) const
    {
        EXPECT_EQ(copiesInMemory(marker, signer.pid()), 0u) << marker;
    }

    testing::TempSettings files;
    std::shared_ptr<testing::ManualTimers> timers = std::make_shared<testing::ManualTimers>();
    testing::SignerProcess signer;
    std::unique_ptr<WalletModel> model;
};

TEST(FreedSecrets, CreatingAPhraseLeavesNoCopyOfThePassword)
{
    Road road;
    {
        FreedBlockWatch watch(password);
        road.setPassword(/*importing=*/false);
        ASSERT_TRUE(road.model->backupWords().has_value());
        road.model->finishBackup();
        road.lock();
        EXPECT_EQ(watch.count(), 0u);
    }
    Road::expectNoCopyInTheApp(password);
    road.expectNoCopyInTheSigner(password);
}

TEST(FreedSecrets, ImportingAPhraseLeavesNoCopyOfThePassword)
{
    Road road;
    {
        FreedBlockWatch watch(password);
        {
            RestoreView view(*road.model);
            view.show();
            Road::type(view.editor(), phrase);
            view.continueButton().click();
            ASSERT_EQ(road.model->onboard(), WalletModel::Onboard::importPassword);
        }
        road.setPassword(/*importing=*/true);
        ASSERT_TRUE(road.model->status().evm.has_value());
        road.lock();
        EXPECT_EQ(watch.count(), 0u);
    }
    Road::expectNoCopyInTheApp(password);
    road.expectNoCopyInTheSigner(password);
}

TEST(FreedSecrets, UnlockingLeavesNoCopyOfThePassword)
{
    Road road;
    road.setPassword(/*importing=*/false);
    road.model->finishBackup();
    road.lock();
    {
        FreedBlockWatch watch(password);
        {
            LockedView view(*road.model);
            view.show();
            Road::type(view.passwordField(), password);
            QTest::keyClick(&view.passwordField(), Qt::Key_Return);
            road.drain();
            ASSERT_FALSE(road.model->status().locked);
        }
        road.lock();
        EXPECT_EQ(watch.count(), 0u);
    }
    Road::expectNoCopyInTheApp(password);
    road.expectNoCopyInTheSigner(password);
}

} // namespace
} // namespace tarvel
