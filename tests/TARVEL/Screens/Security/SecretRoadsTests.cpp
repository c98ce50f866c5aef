// The roads a password and a recovery phrase take through the app, from the field the user types
// into to the real Signer and back, followed by a scan of the app's memory and the Signer's, as
// another process of the user (or root) would read them. Part of the freed-secret program, whose
// allocator looks into every block given back.

#include "TARVEL/Screens/Security/KeyPrompt.hpp"
#include "TARVEL/Screens/Security/LockedView.hpp"
#include "TARVEL/Screens/Security/OnboardViews.hpp"

#include "Signer/support/SignerProcess.hpp"
#include "TARVEL/Kit/Buttons.hpp"
#include "TARVEL/Kit/Texts.hpp"
#include "TARVEL/Kit/support/KitTestSupport.hpp"
#include "TARVEL/Model/Passkeys.hpp"
#include "TARVEL/Model/support/FakeAuthenticator.hpp"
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
using testing::strewnCopiesInMemory;

// Literals, so that the test holds no copy of its own in writable memory.
constexpr std::string_view password = "qz7roadpassword4wv";
constexpr std::string_view phrase =
    "letter advice cage absurd amount doctor acoustic avoid letter advice cage above";
// Three words in a row appear only where the phrase was copied.
constexpr std::string_view phraseStart = "letter advice cage";
constexpr std::string_view keyPIN = "pq7keypin3mx";

class Road {
public:
    explicit Road(std::shared_ptr<Fido::Authenticator> key = nullptr)
    {
        testing::widgetApp();
        WalletServices services{files.settings(), timers, [](const QUrl&) {}};
        services.signer = std::make_shared<SignerClient>(signer.endpoint());
        if (key)
            services.passkeys = std::make_shared<Passkeys>(std::move(key));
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
    static void expectNoCopyInTheApp(std::string_view marker)
    {
        EXPECT_EQ(copiesInMemory(marker), 0u) << marker;
        EXPECT_EQ(strewnCopiesInMemory(marker), 0u) << marker << ", a character to a record";
    }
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

TEST(FreedSecrets, ImportingAPhraseLeavesNoCopyOfThePasswordNorOfThePhrase)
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
    Road::expectNoCopyInTheApp(phraseStart);
    road.expectNoCopyInTheSigner(phraseStart);
}

TEST(FreedSecrets, UnlockingLeavesNoCopyOfThePassword)
{
    Road road;
    road.setPassword(/*importing=*/false);
    road.model->finishBackup();
    road.lock();
    // The lock screen stays, as it does in the panel: its field must not keep what was typed.
    LockedView view(*road.model);
    {
        FreedBlockWatch watch(password);
        view.show();
        Road::type(view.passwordField(), password);
        QTest::keyClick(&view.passwordField(), Qt::Key_Return);
        road.drain();
        ASSERT_FALSE(road.model->status().locked);
        road.lock();
        EXPECT_EQ(watch.count(), 0u);
    }
    Road::expectNoCopyInTheApp(password);
    road.expectNoCopyInTheSigner(password);
}

// A PIN the key refuses, as a mistyped one is: it goes from the card's field through the model
// and the ceremony to the key, then the user gives up at the question that comes back.
TEST(FreedSecrets, ASecurityKeysPINLeavesNoCopy)
{
    auto key = std::make_shared<testing::FakeAuthenticator>();
    key->verifyByPIN("2468");
    Road road(key);
    // The card stays in the panel afterwards: its field must not keep what was typed.
    QWidget panel;
    panel.resize(420, 580);
    panel.show();
    KeyPrompt card(*road.model, &panel);
    {
        FreedBlockWatch watch(keyPIN);
        road.model->createWithPasskey();
        ASSERT_TRUE(testing::processEventsUntil([&] { return card.pinField().isVisible(); }));
        Road::type(card.pinField(), keyPIN);
        QTest::keyClick(&card.pinField(), Qt::Key_Return);
        ASSERT_TRUE(testing::processEventsUntil(
            [&] { return key->tries() == 7 && card.pinField().isVisible() && card.problemLine().text().has_value(); }));
        card.cancelButton().click();
        road.drain();
        ASSERT_FALSE(road.model->status().evm.has_value());
        // The fake key's record of what it was asked is the test's own copy.
        key->registrations.clear();
        EXPECT_EQ(watch.count(), 0u);
    }
    Road::expectNoCopyInTheApp(keyPIN);
}

} // namespace
} // namespace tarvel
