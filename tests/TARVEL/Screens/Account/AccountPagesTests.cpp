#include "TARVEL/Screens/Account/AccountParts.hpp"
#include "TARVEL/Screens/Account/AccountRules.hpp"
#include "TARVEL/Screens/Account/ContactsView.hpp"
#include "TARVEL/Screens/Account/PhraseView.hpp"
#include "TARVEL/Screens/Account/SettingsView.hpp"

#include "TARVEL/Chain/support/FakeSigner.hpp"
#include "TARVEL/Kit/Buttons.hpp"
#include "TARVEL/Kit/CoinIcons.hpp"
#include "TARVEL/Kit/Pasteboard.hpp"
#include "TARVEL/Kit/Rows.hpp"
#include "TARVEL/Kit/Texts.hpp"
#include "TARVEL/Kit/support/KitTestSupport.hpp"
#include "TARVEL/Model/Updates.hpp"
#include "TARVEL/Model/WalletModel.hpp"
#include "TARVEL/Model/support/ModelTestSupport.hpp"
#include "TARVEL/Panel/support/PaintedText.hpp"
#include "TARVEL/Screens/Security/BackupView.hpp"
#include "TARVEL/Screens/Security/PasswordPrompt.hpp"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QThreadPool>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvel {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Sample addresses, one for each address form the contact rules know; evm is all lower case, so it
// carries no checksum and is savable as typed.
const std::string evm = "0x9858effd232b4033e47d90003d41ec34ecaeda94";
const std::string tron = "TUEZSdKsoDHQMeZwihtdoBiN46zxhGWYdH";
const std::string solana = "HAgk14JpMQLgt6rVgv7cBQFJWFto5Dqxi472uT3DKpqk";
const std::string bitcoin = "bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu";

// An unlocked status holding all four sample addresses; `kind` and `minutes` are left to each
// case, so a missing kind and missing minutes are both tested.
SignerStatus wallet(std::optional<std::string> kind, std::optional<std::int64_t> minutes = std::nullopt)
{
    return SignerStatus(false, std::move(kind), evm, tron, solana, bitcoin, minutes);
}

std::string okStatus(const SignerStatus& status) { return json{{"v", 1}, {"ok", true}, {"status", status.toJSON()}}.dump(); }

// Exposes the model's protected setters, so a test can reach a page's state without a Signer round
// trip.
class PageModel : public WalletModel {
public:
    using WalletModel::WalletModel;
    using WalletModel::setLoaded;
    using WalletModel::setRevealed;
    using WalletModel::setStatus;
};

// A model on the stand-in Signer, with a clock moved by hand.
class Harness : public testing::FakeSigner {
public:
    // The application comes first because the model and views need one. files and timers are
    // declared before model, so both exist when the model is built here and outlive it at
    // destruction.
    Harness()
    {
        testing::widgetApp();
        WalletServices services{files.settings(), timers, [](const QUrl&) {}};
        services.signer = std::make_shared<SignerClient>(endpoint());
        model = std::make_unique<PageModel>(std::move(services));
    }

    // Waits until no Async worker is busy, then delivers what the workers posted back to this
    // thread. The assertion fails the test if a worker never finishes.
    void drain() const
    {
        ASSERT_TRUE(testing::processEventsUntil([] { return Async::workers().activeThreadCount() == 0; }));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // Lists the "kind" of every request the Signer received, in arrival order; at() throws if a
    // request has no kind.
    std::vector<std::string> sentKinds() const
    {
        std::vector<std::string> kinds;
        for (const auto& request : requests())
            kinds.push_back(request.at("kind"));
        return kinds;
    }

    // Member order matters: the model is destroyed first, before the settings and timers it was
    // given.
    testing::TempSettings files;
    std::shared_ptr<testing::ManualTimers> timers = std::make_shared<testing::ManualTimers>();
    std::unique_ptr<PageModel> model;
};

// Pictures of the pages for a person to look at, written only when asked for.
void keepPicture(QWidget& page, const char* name, int height = 580 - 52)
{
    // Without the variable this returns before resizing or showing the page, so a normal run is
    // left untouched.
    const char* folder = std::getenv("TARVEL_PAGE_PICTURES");
    if (folder == nullptr)
        return;
    // The page is 420 wide and as tall as asked, then shown and given one pass of events so its
    // layout is done before the grab.
    page.resize(420, height);
    page.show();
    QCoreApplication::processEvents();
    page.grab().save(QDir(QString::fromLocal8Bit(folder)).filePath(QString::fromLatin1(name)));
}

// Turns literal words into the SecureString list that setRevealed takes.
std::vector<SecureString> secureWords(std::initializer_list<const char*> words)
{
    std::vector<SecureString> out;
    for (const char* word : words)
        out.emplace_back(std::string_view(word));
    return out;
}

// ==== Rules ====

TEST(ContactRules, SaveNeedsANameAndAnAddressOfTheChosenNetwork)
{
    testing::widgetApp();
    struct Case {
        const char* name;
        std::string address;
        const char* network;
        bool savable;
    };
    // The EVM-form address is savable on tarvel and the four EVM networks and refused on sol, tron
    // and btc. A name of blanks only is refused, blanks around an address are trimmed away, and an
    // unknown network key is refused.
    const Case cases[] = {
        {"Ana", evm, "tarvel", true},
        {"Ana", evm, "eth", true},
        {"Ana", evm, "bsc", true},
        {"Ana", evm, "base", true},
        {"Ana", evm, "arb", true},
        {"Ana", evm, "sol", false},
        {"Ana", evm, "tron", false},
        {"Ana", evm, "btc", false},
        {"Ana", solana, "sol", true},
        {"Ana", tron, "tron", true},
        {"Ana", bitcoin, "btc", true},
        {" \t ", evm, "eth", false},
        {"", evm, "eth", false},
        {"Ana", " \t" + evm + "  ", "eth", true},
        {"Ana", "", "eth", false},
        {"Ana", evm, "nowhere", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.address + " / " + c.network);
        EXPECT_EQ(contactSavable(QString::fromUtf8(c.name), QString::fromStdString(c.address), c.network), c.savable);
    }
    EXPECT_EQ(trimBlanks(QStringLiteral(" \tAna B\t ")), QStringLiteral("Ana B"));
    // contactChain is case sensitive: "SOL" and the empty key both fall back to tarvel, as any
    // unknown key does.
    EXPECT_EQ(contactChain("sol"), ChainID::sol);
    EXPECT_EQ(contactChain("SOL"), ChainID::tarvel);
    EXPECT_EQ(contactChain(""), ChainID::tarvel);
}

// An EVM address in mixed case carries its checksum: a typo in its capitals keeps "Save contact"
// off and is named under the address, on every network of that form; all lower or all upper case
// carries none and is saved.
TEST(ContactRules, ATypoInAnAddresssCapitalsIsNamedAndNotSaved)
{
    testing::widgetApp();
    // The sentence is compared whole, so any change to its wording must be made here as well.
    const char* const typo = "That address has a typo: its capital letters don't match its checksum.";
    struct Case {
        const char* name;
        std::string address;
        bool typo;
    };
    // The same address with its capitals right, with one capital lowered, and with a changed last
    // digit. The last two fail the checksum, while all lower and all upper case carry none to
    // check.
    const Case cases[] = {
        {"right capitals", "0x9858EfFD232B4033E47d90003D41EC34EcaEda94", false},
        {"one capital changed", "0x9858efFD232B4033E47d90003D41EC34EcaEda94", true},
        {"the last digit changed", "0x9858EfFD232B4033E47d90003D41EC34EcaEda95", true},
        {"all lower", evm, false},
        {"all upper", "0x9858EFFD232B4033E47D90003D41EC34ECAEDA94", false},
    };
    for (const char* network : {"tarvel", "eth", "bsc", "base", "arb"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " on " + network);
            // Blanks on both sides show that the checksum is judged after trimming.
            const QString address = QString::fromStdString(" " + c.address + "\t");
            EXPECT_EQ(contactSavable(QStringLiteral("Ana"), address, network), !c.typo);
            EXPECT_EQ(contactAddressProblem(address, network), c.typo ? std::optional<std::string>(typo) : std::nullopt);
        }
    }
    // An address of another network, or one still being typed, only keeps the button off.
    EXPECT_EQ(contactAddressProblem(QString::fromStdString(evm), "sol"), std::nullopt);
    // A short prefix is not judged yet, so typing does not flash the typo sentence.
    EXPECT_EQ(contactAddressProblem(QStringLiteral("0x9858EfFD"), "eth"), std::nullopt);
}

TEST(SettingsRules, OnlyTheExactWordConfirmsRemoval)
{
    // Only the exact upper-case word confirms: no trimming, no case folding, no prefix or longer
    // word.
    const std::pair<const char*, bool> cases[] = {
        {"REMOVE", true}, {"remove", false}, {"Remove", false}, {" REMOVE", false},
        {"REMOVE ", false}, {"REMOV", false}, {"", false}, {"REMOVEX", false},
    };
    for (const auto& [typed, confirmed] : cases)
        EXPECT_EQ(removeConfirmed(QString::fromUtf8(typed)), confirmed) << '"' << typed << '"';
}

TEST(SettingsRules, TheLockChoiceFollowsTheStatusMinutes)
{
    // Worked mapping: no minutes picks index 1, the same as 5 minutes; 1, 5, 15, 60 and 1440 pick
    // indices 0 to 4; 30 and 0 match no choice and give none.
    const std::pair<std::optional<std::int64_t>, std::optional<std::size_t>> cases[] = {
        {std::nullopt, 1}, {1, 0}, {5, 1}, {15, 2}, {60, 3}, {1440, 4}, {30, std::nullopt}, {0, std::nullopt},
    };
    for (const auto& [minutes, index] : cases)
        EXPECT_EQ(lockChoiceIndex(minutes), index) << minutes.value_or(-1);
}

// ==== Contacts page ====

TEST(ContactsPage, SavesTrimmedContactsAndDeletesThem)
{
    // The page starts with no list card, Save off, and the picker on tarvel with 8 entries.
    Harness h;
    ContactsView page(*h.model);
    page.show();
    EXPECT_EQ(page.listCard(), nullptr);
    EXPECT_FALSE(page.saveButton().isEnabled());
    EXPECT_EQ(page.networkPicker().currentData().toString(), QStringLiteral("tarvel"));
    ASSERT_EQ(page.networkPicker().count(), 8);
    EXPECT_EQ(page.networkPicker().itemText(4), QStringLiteral("BNB Chain"));

    // Index 2 is Ethereum and index 4 is BNB Chain; the indices below rely on this order.
    page.networkPicker().setCurrentIndex(2); // Ethereum
    page.nameField().edit().setText(QStringLiteral("  Ana  "));
    page.addressField().edit().setText(QString::fromStdString(" " + evm + "\t"));
    EXPECT_TRUE(page.saveButton().isEnabled());
    // Changing the network alone rechecks the address and turns Save off again.
    page.networkPicker().setCurrentIndex(1); // Solana refuses an EVM address
    EXPECT_FALSE(page.saveButton().isEnabled());
    page.networkPicker().setCurrentIndex(2);
    page.saveButton().click();

    // The saved contact is trimmed and keyed "eth". The fields empty, but the picker keeps the
    // network just used.
    ASSERT_EQ(h.model->contacts().size(), 1u);
    EXPECT_EQ(h.model->contacts()[0].name, "Ana");
    EXPECT_EQ(h.model->contacts()[0].address, evm);
    EXPECT_EQ(h.model->contacts()[0].network, "eth");
    EXPECT_EQ(h.model->toast(), QStringLiteral("Contact saved"));
    EXPECT_TRUE(page.nameField().text().isEmpty());
    EXPECT_TRUE(page.addressField().text().isEmpty());
    EXPECT_EQ(page.networkPicker().currentData().toString(), QStringLiteral("eth"));
    EXPECT_FALSE(page.saveButton().isEnabled());
    ASSERT_NE(page.listCard(), nullptr);

    // A key the page does not know shows the own chain's icon; a new contact stands last.
    h.model->addContact("Old", solana, "solana-mainnet");
    // Icons follow the contacts' order: the saved Ethereum contact first, then the unknown key
    // "solana-mainnet", shown with tarvel's icon.
    auto icons = page.listCard()->findChildren<NetworkIcon*>();
    ASSERT_EQ(icons.size(), 2);
    EXPECT_EQ(icons[0]->chain(), ChainID::eth);
    EXPECT_EQ(icons[1]->chain(), ChainID::tarvel);

    // Each pass deletes the first contact, leaving 1 and then 0. The list card goes with the last
    // one, and contacts never reach the Signer.
    for (int left : {1, 0}) {
        auto deletes = page.listCard()->findChildren<SymbolButton*>(QStringLiteral("delete"));
        deletes.first()->click();
        EXPECT_EQ(h.model->contacts().size(), static_cast<std::size_t>(left));
    }
    EXPECT_EQ(page.listCard(), nullptr);
    EXPECT_TRUE(h.sentKinds().empty());
}

// The typo's sentence is on screen under the address while Save stays off, and goes once the
// capitals are right.
TEST(ContactsPage, ATypoInTheCapitalsIsOnScreen)
{
    // A full shown panel is used so that errorPainted judges the sentence on screen, not only the
    // label's text.
    Harness h;
    h.model->setLoaded(true);
    h.model->setStatus(wallet(std::nullopt));
    testing::ShownPanel panel(*h.model);
    h.model->go(WalletModel::Page::Kind::contacts);
    ASSERT_TRUE(testing::settle(panel.view));
    auto& page = dynamic_cast<ContactsView&>(panel.page());
    page.networkPicker().setCurrentIndex(2); // Ethereum
    page.nameField().edit().setText(QStringLiteral("Ana"));
    // The changed last digit breaks the checksum, as in the rule test above.
    page.addressField().edit().setText(QStringLiteral("0x9858EfFD232B4033E47d90003D41EC34EcaEda95"));
    EXPECT_TRUE(testing::errorPainted(panel.view,
                                      QStringLiteral("That address has a typo: its capital letters don't match its checksum.")));
    EXPECT_FALSE(page.saveButton().isEnabled());

    page.addressField().edit().setText(QStringLiteral("0x9858EfFD232B4033E47d90003D41EC34EcaEda94"));
    ASSERT_TRUE(testing::settle(panel.view));
    // Once the address is right, every error line on the page is hidden after the panel settles.
    for (const auto* line : page.findChildren<ErrorLine*>())
        EXPECT_FALSE(line->isVisible());
    EXPECT_TRUE(page.saveButton().isEnabled());
    page.saveButton().click();
    ASSERT_EQ(h.model->contacts().size(), 1u);
    EXPECT_EQ(h.model->contacts()[0].address, "0x9858EfFD232B4033E47d90003D41EC34EcaEda94") << "saved as typed";
}

// ==== Settings page ====

TEST(SettingsPage, AutoLockSendsOnlyTheUsersChoiceAndShowsTheSignersAnswer)
{
    // Sixty minutes in the status shows as "1 hour".
    Harness h;
    h.model->setStatus(wallet("password", 60));
    SettingsView page(*h.model, nullptr);
    page.show();
    EXPECT_EQ(page.lockPicker().currentText(), QStringLiteral("1 hour"));

    // Redraws from the model never reach the Signer.
    h.model->setStatus(wallet("password", 30));
    // 30 minutes has no choice, so the picker shows none (-1); no minutes shows "5 minutes". None
    // of these redraws sends a request.
    EXPECT_EQ(page.lockPicker().currentIndex(), -1);
    h.model->setStatus(wallet("password"));
    EXPECT_EQ(page.lockPicker().currentText(), QStringLiteral("5 minutes"));
    EXPECT_TRUE(h.sentKinds().empty());

    // The choice goes out once; the picker keeps the Signer's value until its answer is applied.
    h.hold();
    // Index 2 is 15 minutes. hold() keeps the request unanswered, so the picker can be checked
    // while the Signer has not yet replied.
    emit page.lockPicker().activated(2);
    EXPECT_EQ(page.lockPicker().currentText(), QStringLiteral("5 minutes"));
    ASSERT_TRUE(h.waitForHeld(1));
    EXPECT_EQ(h.requests()[0].at("kind"), "autoLock");
    EXPECT_EQ(h.requests()[0].at("minutes"), 15);
    QCoreApplication::processEvents();
    EXPECT_EQ(page.lockPicker().currentText(), QStringLiteral("5 minutes"));
    // Only the Signer's answer moves the picker to 15 minutes; exactly one autoLock request was
    // sent.
    h.answerHeld(0, okStatus(wallet("password", 15)));
    h.drain();
    EXPECT_EQ(page.lockPicker().currentText(), QStringLiteral("15 minutes"));
    EXPECT_EQ(h.sentKinds(), std::vector<std::string>{"autoLock"});

    // A refusal leaves the picker on the Signer's value and shows the sentence.
    h.reply(json{{"v", 1}, {"ok", false}, {"error", "The Signer is busy."}}.dump());
    h.drain();
    // Index 4 is asked for, but the queued refusal keeps the picker on the Signer's last value, 15
    // minutes.
    emit page.lockPicker().activated(4);
    h.drain();
    EXPECT_EQ(page.lockPicker().currentText(), QStringLiteral("15 minutes"));
    EXPECT_EQ(page.errorLine().text(), QStringLiteral("The Signer is busy."));
}

TEST(SettingsPage, ShowsTheWalletKindContactsAndAddresses)
{
    struct Case {
        std::optional<std::string> kind;
        bool passkey;
        const char* removeTitle;
    };
    // A passkey wallet shows the passkey card and no phrase row; only a password wallet's remove
    // button names the password.
    const Case cases[] = {{"password", false, "Remove with password"}, {"passkey", true, "Remove"},
                          {std::nullopt, false, "Remove"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind.value_or("none"));
        Harness h;
        h.model->setStatus(wallet(c.kind));
        SettingsView page(*h.model, nullptr);
        EXPECT_EQ(page.passkeyCard() != nullptr, c.passkey);
        EXPECT_EQ(page.phraseRow() == nullptr, c.passkey);
        EXPECT_EQ(page.removeButton().text(), QString::fromUtf8(c.removeTitle));
        EXPECT_TRUE(page.securityNote().text().startsWith(
            QStringLiteral("Unused for this long, the Signer wipes the keys from memory. ")));
        // The page speaks of this system only, for every kind of wallet.
        QStringList shown;
        // Every label's and button's text is gathered so that no word of another platform appears
        // on any kind of wallet.
        for (const auto* label : page.findChildren<QLabel*>())
            shown << label->text();
        for (const auto* button : page.findChildren<QAbstractButton*>())
            shown << button->text();
        for (const QString& text : shown)
            for (const char* foreign : {"Touch ID", "iCloud", "Apple", "Mac"})
                EXPECT_FALSE(text.contains(QString::fromLatin1(foreign))) << text.toStdString();
    }

    Harness h;
    SettingsView page(*h.model, nullptr);
    // The contacts row counts saved contacts, and the addresses box stays empty until a status
    // carries addresses.
    EXPECT_EQ(page.contactsRow().detail()->text(), QStringLiteral("0 saved"));
    EXPECT_TRUE(page.addressesBox().findChildren<MiddleCutText*>().isEmpty());
    h.model->addContact("Ana", evm, "eth");
    EXPECT_EQ(page.contactsRow().detail()->text(), QStringLiteral("1 saved"));
    h.model->setStatus(wallet("password"));
    const auto shown = page.addressesBox().findChildren<MiddleCutText*>();
    ASSERT_EQ(shown.size(), 4);
    // The shown order is evm, solana, tron, bitcoin, which differs from the order wallet() passes
    // them to SignerStatus.
    EXPECT_EQ(shown[0]->whole().toStdString(), evm);
    EXPECT_EQ(shown[1]->whole().toStdString(), solana);
    EXPECT_EQ(shown[2]->whole().toStdString(), tron);
    EXPECT_EQ(shown[3]->whole().toStdString(), bitcoin);

    QGuiApplication::clipboard()->clear();
    // The second copy button belongs to the Solana address, the second one shown.
    page.addressesBox().findChildren<SymbolButton*>().at(1)->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), solana);
    EXPECT_EQ(h.model->toast(), QStringLiteral("Address copied"));
    page.contactsRow().click();
    EXPECT_EQ(h.model->page(), WalletModel::Page(WalletModel::Page::Kind::contacts));
    QGuiApplication::clipboard()->clear();
}

TEST(SettingsPage, RemoveNeedsTheExactWordAndCancelForgetsIt)
{
    Harness h;
    h.model->setStatus(wallet(std::nullopt));
    SettingsView page(*h.model, nullptr);
    page.show();
    // The field stays hidden until the opener is pressed. Cancel forgets the partly typed word, so
    // reopening starts empty.
    EXPECT_FALSE(page.removeField().isVisible());
    page.removeOpener().click();
    EXPECT_TRUE(page.confirmingRemove());
    EXPECT_TRUE(page.removeField().isVisible());
    EXPECT_FALSE(page.removeButton().isEnabled());
    page.removeField().setText(QStringLiteral("REMO"));
    page.cancelRemove().click();
    page.removeOpener().click();
    EXPECT_TRUE(page.removeField().text().isEmpty());
    for (const char* typed : {"remove", " REMOVE", "REMOVE "}) {
        page.removeField().setText(QString::fromUtf8(typed));
        EXPECT_FALSE(page.removeButton().isEnabled()) << typed;
    }
    page.removeField().setText(QStringLiteral("REMOVE"));
    ASSERT_TRUE(page.removeButton().isEnabled());

    // A removal the Signer couldn't make keeps the block open with the word, and says why.
    h.reply(json{{"v", 1}, {"ok", false}, {"error", "The wallet file couldn't be removed: Permission denied."}}.dump());
    // The queued refusal answers this erase: the block stays open, keeps the word and shows the
    // Signer's sentence.
    page.removeButton().click();
    h.drain();
    EXPECT_EQ(h.sentKinds(), std::vector<std::string>{"erase"});
    EXPECT_TRUE(page.confirmingRemove());
    EXPECT_EQ(page.removeField().text(), QStringLiteral("REMOVE"));
    EXPECT_EQ(page.errorLine().text(), QStringLiteral("The wallet file couldn't be removed: Permission denied."));

    // A locked status with no wallet kind answers the second erase, which ends in the removal
    // toast.
    h.reply(okStatus(SignerStatus(true)));
    page.removeButton().click();
    h.drain();
    EXPECT_EQ(h.model->toast(), QStringLiteral("Wallet removed from this computer"));
}

// The remove block opens in place of its link and closes back to it: once each move rests, what
// is open is on screen and what closed is gone.
TEST(SettingsPage, TheRemoveBlockIsOnScreenOnceOpenAndGoneOnceClosed)
{
    Harness h;
    h.model->setLoaded(true);
    h.model->setStatus(wallet("password"));
    testing::ShownPanel panel(*h.model);
    h.model->go(WalletModel::Page::Kind::settings);
    ASSERT_TRUE(testing::settle(panel.view));
    auto& page = dynamic_cast<SettingsView&>(panel.page());
    // The opener is scrolled into view first; otherwise the opened block could lie outside the
    // viewport and fail the readability checks.
    page.findChild<QScrollArea*>()->ensureWidgetVisible(&page.removeOpener());

    page.removeOpener().click();
    // Opening starts an animation; settle waits for it to end and for the effects it used to go.
    EXPECT_TRUE(testing::anythingMoves(panel.view));
    ASSERT_TRUE(testing::settle(panel.view));
    EXPECT_FALSE(page.removeOpener().isVisible());
    const QImage open = testing::screenGrab(panel.view);
    // The cancel link must read at 3:1 against its background, the field's placeholder at 1.5:1.
    EXPECT_TRUE(testing::readableIn(open, page.cancelRemove(), 3.0));
    EXPECT_TRUE(testing::readableIn(open, page.removeField(), 1.5)) << "its placeholder";

    page.cancelRemove().click();
    EXPECT_TRUE(testing::anythingMoves(panel.view));
    // isPainted settles the window itself, so the closing move is waited for before the link's red
    // is looked for.
    EXPECT_TRUE(testing::isPainted(page.removeOpener(), Look::red(page.removeOpener())));
    EXPECT_FALSE(page.removeField().isVisible());
}

TEST(SettingsPage, RecoveryPhraseRowOpensTheWordsAndLockNowLocks)
{
    Harness h;
    h.model->setStatus(wallet(std::nullopt));
    // Twelve words are queued for the reveal, and the row's detail is checked before anything is
    // asked.
    h.reply(json{{"v", 1}, {"ok", true}, {"words", std::vector<std::string>(12, "zoo")}}.dump());
    SettingsView page(*h.model, nullptr);
    ASSERT_NE(page.phraseRow(), nullptr);
    EXPECT_EQ(page.phraseRow()->detail()->text(), QStringLiteral("Shown once the Signer confirms"));
    page.phraseRow()->click();
    h.drain();
    EXPECT_EQ(h.model->page(), WalletModel::Page(WalletModel::Page::Kind::phrase));
    ASSERT_TRUE(h.model->revealed().has_value());
    EXPECT_EQ(h.model->revealed()->size(), 12u);

    // A locked status answers the lock, and the requests show the reveal then the lock, in that
    // order.
    h.reply(okStatus(SignerStatus(true, std::string("password"), evm)));
    page.lockRow().click();
    h.drain();
    EXPECT_EQ(h.sentKinds(), (std::vector<std::string>{"revealPhrase", "lock"}));
    EXPECT_TRUE(h.model->status().locked);
}

// Every refusal the page can meet shows beside the control the user pressed, on screen with it,
// after the page came in with its transition and the password card went.
TEST(SettingsPage, EveryRefusalShowsBesideWhatTheUserPressed)
{
    using Act = std::function<QWidget&(SettingsView&)>;
    // Scrolls down to the remove block as the user would, then removes.
    const auto remove = [](SettingsView& page) -> QWidget& {
        // The user's path: scroll, open, wait for the block to settle, and check the remove button
        // is fully in view. The word is typed as key events, then Remove is pressed.
        page.findChild<QScrollArea*>()->ensureWidgetVisible(&page.removeOpener());
        page.removeOpener().click();
        EXPECT_TRUE(testing::settle(*page.window()));
        EXPECT_TRUE(testing::wholeInWindow(page.removeButton())) << "the opened block comes into view";
        QTest::keyClicks(&page.removeField(), QStringLiteral("REMOVE"));
        page.removeButton().click();
        return page.removeButton();
    };
    struct Case {
        const char* name;
        std::optional<std::string> kind;
        Act act;
        bool asksPassword;
        const char* refusal;
        const char* sentence;
    };
    // Each case: how to act, whether a password card comes up, the refusal's error text (none for
    // locking), and the sentence that must show. With no error text the page shows "The Signer
    // refused.".
    const Case cases[] = {
        {"the phrase, with a wrong password", "password",
         [](SettingsView& page) -> QWidget& {
             page.phraseRow()->click();
             return *page.phraseRow();
         },
         true, "Wrong password.", "Wrong password."},
        {"removing, with a wrong password", "password", remove, true, "Wrong password.", "Wrong password."},
        {"removing, refused by the Signer", std::nullopt, remove, false, "Touch ID failed.", "Touch ID failed."},
        {"locking", "password",
         [](SettingsView& page) -> QWidget& {
             page.lockRow().click();
             return page.lockRow();
         },
         false, nullptr, "The Signer refused."},
        {"the auto-lock time", "password",
         [](SettingsView& page) -> QWidget& {
             emit page.lockPicker().activated(4);
             return page.lockPicker();
         },
         false, "The Signer is busy.", "The Signer is busy."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        // The "error" field is added only when the case has one, to exercise the page's own
        // sentence for a bare refusal.
        json refused{{"v", 1}, {"ok", false}};
        if (c.refusal != nullptr)
            refused["error"] = c.refusal;
        // The refusal is queued before the panel is shown and before any action.
        h.reply(refused.dump());
        h.model->setLoaded(true);
        h.model->setStatus(wallet(c.kind));
        testing::ShownPanel panel(*h.model);
        h.model->go(WalletModel::Page::Kind::settings);
        ASSERT_TRUE(testing::settle(panel.view));
        auto& page = dynamic_cast<SettingsView&>(panel.page());

        QWidget& pressed = c.act(page);
        if (c.asksPassword) {
            // For password cases, the prompt is awaited, given a wrong password and approved; the
            // queued refusal then answers.
            ASSERT_TRUE(testing::processEventsUntil([&] { return panel.view.passwordOverlay() != nullptr; }));
            auto& prompt = dynamic_cast<PasswordPrompt&>(*panel.view.passwordOverlay());
            QTest::keyClicks(&prompt.passwordField(), QStringLiteral("not the password"));
            prompt.approveButton().click();
        }
        h.drain();
        EXPECT_TRUE(testing::errorPainted(panel.view, QString::fromUtf8(c.sentence)));
        // The refusal must not push the control the user pressed out of the window.
        EXPECT_TRUE(testing::wholeInWindow(pressed)) << "the control pressed is still in view";
    }
}

TEST(SettingsPage, QuitAndVersion)
{
    Harness h;
    SettingsView page(*h.model, nullptr);
    int quits = 0;
    // The quit callback only counts, so pressing "quit" is checked without ending the test
    // program.
    page.setQuit([&] { ++quits; });
    page.findChild<QAbstractButton*>(QStringLiteral("quit"))->click();
    EXPECT_EQ(quits, 1);
    // The test program is no bundle: its version reads "0".
    EXPECT_EQ(page.versionText(), QStringLiteral("Tarvel 0"));
    ASSERT_NE(page.autoUpdate(), nullptr);
    // Without an Updates object the auto-update switch exists but stays disabled.
    EXPECT_FALSE(page.autoUpdate()->isEnabled());
}

// The updates block offers what the build can do: a build whose bundle names no feed on the
// product's site never checks, so it says so and shows neither the switch nor "Check now".
TEST(SettingsPage, TheUpdatesBlockOffersOnlyWhatTheBuildDoes)
{
    const QString never = QStringLiteral("This build of Tarvel doesn't check for updates.");
    struct Case {
        const char* name;
        std::string feedURL;
        bool checks;
    };
    // Only a feed on the product's own site makes the build check; an empty feed or one elsewhere
    // shows the "never" sentence.
    const Case cases[] = {
        {"a feed on the product's site", "https://tarvel.app/update/feed.json", true},
        {"no feed named", "", false},
        {"a feed on another site", "https://example.com/feed.json", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        int fetched = 0;
        UpdateServices services;
        services.settings = h.files.settings();
        services.timers = h.timers;
        services.feedURL = c.feedURL;
        services.runningVersion = "1.2.0";
        // Each fetch is counted and then fails, so only the count of checks matters, not their
        // result.
        services.fetchFeed = [&fetched](const std::string&) -> JSONValue {
            ++fetched;
            throw std::runtime_error("Could not connect to the server.");
        };
        services.now = [] { return std::chrono::system_clock::now(); };
        Updates updates(std::move(services));
        h.model->setLoaded(true);
        h.model->setStatus(wallet("password"));
        testing::ShownPanel panel(*h.model, &updates);
        h.model->go(WalletModel::Page::Kind::settings);
        ASSERT_TRUE(testing::settle(panel.view));
        auto& page = dynamic_cast<SettingsView&>(panel.page());
        const QLabel* sentence = testing::labelHolding(page, never);

        if (c.checks) {
            EXPECT_EQ(sentence, nullptr);
            ASSERT_NE(page.autoUpdate(), nullptr);
            ASSERT_NE(page.checkNow(), nullptr);
            // The block is scrolled into view so that isPainted finds the switch whole in the
            // window.
            page.findChild<QScrollArea*>()->ensureWidgetVisible(page.checkNow());
            EXPECT_TRUE(testing::isPainted(*page.autoUpdate(), Look::primary(page)));
            page.checkNow()->click();
            // One press of "Check now" makes exactly one fetch.
            ASSERT_TRUE(testing::processEventsUntil([&] { return fetched == 1; }));
            continue;
        }
        EXPECT_EQ(page.autoUpdate(), nullptr);
        EXPECT_EQ(page.checkNow(), nullptr);
        ASSERT_NE(sentence, nullptr);
        // ensureWidgetVisible takes a non-const widget, hence the cast on the found label.
        page.findChild<QScrollArea*>()->ensureWidgetVisible(const_cast<QLabel*>(sentence));
        EXPECT_TRUE(testing::isPainted(*sentence, Look::primary(*sentence)));
        EXPECT_EQ(fetched, 0);
    }
}

// ==== Recovery phrase page ====

TEST(PhrasePage, CopiesTheWordsClearsThemAfterAMinuteAndDropsThemWithTheModel)
{
    Harness h;
    QClipboard& clipboard = *QGuiApplication::clipboard();
    clipboard.clear();
    // The pasteboard runs on the harness's manual timers, so it clears only when the test advances
    // them.
    Pasteboard board(clipboard, h.timers);
    PhraseView page(*h.model, nullptr, &board);
    EXPECT_EQ(page.grid(), nullptr);
    EXPECT_EQ(page.copyButton(), nullptr);

    std::vector<SecureString> words;
    for (int i = 0; i < 24; ++i)
        words.emplace_back(std::string_view(i % 2 ? "zoo" : "abandon"));
    h.model->setRevealed(std::move(words));
    ASSERT_NE(page.grid(), nullptr);
    EXPECT_EQ(page.grid()->wordAt(23), QStringLiteral("zoo"));

    page.copyButton()->click();
    const QString copied = clipboard.text();
    // The words are joined by single spaces: 24 words give 23 spaces.
    EXPECT_EQ(copied.count(u' '), 23);
    EXPECT_TRUE(copied.startsWith(QStringLiteral("abandon zoo")));
    EXPECT_TRUE(copied.endsWith(QStringLiteral("zoo")));
    EXPECT_EQ(h.model->toast(), QStringLiteral("Copied · clears in 60 s"));
    // The clear falls exactly at 60 s: after 59 s the words remain, and one more second empties
    // the clipboard.
    h.timers->advance(59s);
    EXPECT_EQ(clipboard.text(), copied);
    h.timers->advance(1s);
    EXPECT_TRUE(clipboard.text().isEmpty());

    // Something copied after the words stays.
    page.copyButton()->click();
    // The address is copied 30 s into the words' minute; 60 s later the words' deadline has passed
    // and the address is still there.
    h.timers->advance(30s);
    board.copy(QString::fromStdString(evm), false);
    h.timers->advance(60s);
    EXPECT_EQ(clipboard.text().toStdString(), evm);

    // The model forgets the words: no widget keeps them.
    h.model->setRevealed(std::nullopt);
    // Dropping the words in the model removes the grid and the copy button, and no label keeps a
    // word.
    EXPECT_EQ(page.grid(), nullptr);
    EXPECT_EQ(page.copyButton(), nullptr);
    for (auto* label : page.findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(QStringLiteral("zoo")));
    clipboard.clear();
}

// ==== Pictures ====

TEST(AccountPagesPictures, ContactsAndSettingsWithSampleData)
{
    // The pages are always built and filled; keepPicture writes nothing unless
    // TARVEL_PAGE_PICTURES is set.
    Harness h;
    h.model->setStatus(wallet("password", 15));
    h.model->addContact("Ana Lima", evm, "eth");
    h.model->addContact("Savings", solana, "sol");
    h.model->addContact("Exchange", bitcoin, "btc");
    ContactsView contacts(*h.model);
    contacts.nameField().setText(QStringLiteral("Bruno"));
    keepPicture(contacts, "contacts.png");
    SettingsView settings(*h.model, nullptr);
    keepPicture(settings, "settings.png");
    // The whole settings page is grabbed at 1150 high, beside the grab at the default height.
    keepPicture(settings, "settings-whole.png", 1150);
    h.model->setRevealed(secureWords({"abandon", "ability", "able", "about", "above", "absent", "absorb",
                                      "abstract", "absurd", "abuse", "access", "accident"}));
    PhraseView phrase(*h.model);
    keepPicture(phrase, "phrase.png");
    EXPECT_NE(contacts.listCard(), nullptr);
}

} // namespace
} // namespace tarvel
