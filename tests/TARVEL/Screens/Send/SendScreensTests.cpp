/*
 * Exercises the wallet's send form, review and result screens through GoogleTest and QTest, over a
 * model whose signer, server and chain calls are all answered locally. The SendPages fixture gives
 * that model a fixed wallet, balances and bridge vaults. Each test then either builds a view
 * directly over the model or shows the panel and moves the model's page stack with go(). Tests set
 * the model's send fields or type into the views, then read results back from the model or from
 * pixels grabbed off the shown panel. Any test that sends must call drain() after the click, so
 * background work ends and its posted results reach the model before it is checked.
 */
#include "TARVEL/Screens/Send/ReviewView.hpp"
#include "TARVEL/Screens/Send/SendView.hpp"
#include "TARVEL/Screens/Send/SentView.hpp"

#include "TARVEL/Chain/support/FakeSendNetwork.hpp"
#include "TARVEL/Chain/support/FakeSigner.hpp"
#include "TARVEL/Kit/Buttons.hpp"
#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/PageScroll.hpp"
#include "TARVEL/Kit/Pictures.hpp"
#include "TARVEL/Kit/Rows.hpp"
#include "TARVEL/Kit/Texts.hpp"
#include "TARVEL/Kit/support/KitTestSupport.hpp"
#include "TARVEL/Model/support/ModelTestSupport.hpp"
#include "TARVEL/Panel/PanelPages.hpp"
#include "TARVEL/Panel/PanelSnapshot.hpp"
#include "TARVEL/Panel/support/PaintedText.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace tarvel {
namespace {

using nlohmann::json;
using testing::sendingWallet;
using Kind = WalletModel::Page::Kind;

// A lower-case hex recipient, so no checksum capitals are tested here. Several tests expect it
// back unchanged, and the result page's short form of it.
const std::string evmRecipient = "0xabcdef0123456789abcdef0123456789abcdef01";
// A recipient that fits Solana and not the EVM form; the tests use it to check the network rules
// and paste trimming.
const std::string solanaAddress = "586Z7H2vpX9qNhN2T4e9Utugie3ogjbxzGaMtM3E6HR5";

// Widens the setters that WalletModel keeps protected, so tests can put the model straight into a
// given state without going through the network.
class PageModel : public WalletModel {
public:
    using WalletModel::WalletModel;
    using WalletModel::setAccount;
    using WalletModel::setBalances;
    using WalletModel::setBusy;
    using WalletModel::setLoaded;
    using WalletModel::setNetwork;
    using WalletModel::setPreparing;
    using WalletModel::setStatus;

protected:
    // Runs the completion callback at once and fetches nothing, so whatever state a test sets
    // stays in place. A null callback is skipped.
    void refresh(std::function<void()> ended) override
    {
        if (ended)
            ended();
    }
};

// Builds a vault whose first two fields are both the chain name, from a fee given as text. The
// parsed optional is dereferenced without a check, so the text must be a valid decimal.
Bridge::Vault vault(std::string chain, const char* withdrawFee)
{
    return Bridge::Vault{chain, chain, "vault-" + chain, *Decimal::parse(withdrawFee), Decimal(0), Decimal(1)};
}

// The send pages on a model whose own chain, bridge, EVM nodes and relay answer from one
// loopback server, and whose Signer signs whatever it is asked.
class SendPages : public testing::FakeSendNetwork {
protected:
    // The order matters: the widget application must exist before any view is built, and the model
    // needs its services, including the URL opener and signer client, at construction. After that
    // the setters fill in the wallet addresses, network, own-chain balance of 100, per-coin
    // balances and the three bridge vaults.
    SendPages()
    {
        testing::widgetApp();
        // The URL opener only records each URL it is given in `opened`, so a test can check which
        // explorer link a button would open.
        WalletServices services{files.settings(), timers, [this](const QUrl& url) { opened.push_back(url.toString().toStdString()); }};
        services.signer = std::make_shared<SignerClient>(signer.endpoint());
        model = std::make_unique<PageModel>(std::move(services));
        model->setStatus(SignerStatus{false, std::nullopt, sendingWallet.evm, sendingWallet.tron,
                                      sendingWallet.solana, sendingWallet.bitcoin});
        model->setNetwork(TarvelNetwork{TarvelNetwork::ID::mainnet, server.url("/api"), "https://explorer.example",
                                        "tarvel-1", false, std::string(TarvelNetwork::defaultBridge)});
        NetAccount account;
        account.balance = 100;
        model->setAccount(account);
        model->setBalances({{"eth:eth", *Decimal::parse("1")}, {"sol:usdc", *Decimal::parse("12.345678")}});
        // Solana and Tron are given a withdraw fee of 1 and base a fee of 0. This is why the form
        // asks for "At least 1 to Solana", and why the maximum toward base keeps back only the
        // own-chain fee.
        model->setBridgeVaults({vault("solana", "1"), vault("tron", "1"), vault("base", "0")});
        // Each signChain request gets a fixed signed payload, and every other kind gets a bare
        // signature, so both EVM and own-chain sends can finish.
        signer.answerWith([](const json& request) {
            if (request.at("kind") == "signChain")
                return json{{"v", 1}, {"ok", true}, {"signed", "0x02f8aa"}}.dump();
            return json{{"v", 1}, {"ok", true}, {"signature", "sig"}}.dump();
        });
        // The own chain's account lookup for the sending wallet returns balance 100 and nonce 4.
        server.reply("/api/address/" + sendingWallet.evm, {.body = R"({"balance":"100","nonce":4})"});
        // The own-chain submit echoes the request's from and to and always answers with hash
        // 0xowntx. The explorer link test relies on that hash.
        server.handle("/api/tx", [](const testing::TestServer::Received& request) {
            auto body = json::parse(request.body);
            return testing::TestServer::Reply{
                .body = json{{"hash", "0xowntx"}, {"from", body["from"]}, {"to", body["to"]}}.dump()};
        });
        // EVM raw-transaction broadcasts all succeed with the same hash, whatever is sent.
        answer("eth_sendRawTransaction", testing::rpcResult(R"("0xfeed")"));
    }

    // Waits until the Async worker pool has no active threads, then delivers posted events and
    // processes the rest. Results that workers post back to the main thread are applied to the
    // model only after this. A timeout is a fatal failure, and it ends only this helper.
    void drain()
    {
        ASSERT_TRUE(testing::processEventsUntil([] { return Async::workers().activeThreadCount() == 0; }));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // The page the panel would show for the top of the model's stack.
    std::unique_ptr<QWidget> currentPage()
    {
        // The caller owns the returned widget, since it has no parent. Each call builds a new
        // page, so a page taken earlier does not follow later changes to the page stack.
        return std::unique_ptr<QWidget>(PanelPages::make(PanelScreen::page, model->page(), *model, nullptr, nullptr));
    }

    // Focus comes first so the key clicks land in the edit. Typing appends to whatever the field
    // already holds, and an empty string types nothing.
    static void type(Field& field, const std::string& text)
    {
        field.edit().setFocus();
        QTest::keyClicks(&field.edit(), QString::fromStdString(text));
    }

    // A missing object records a failure naming it, so a failed lookup can be told apart from a
    // wrong value.
    template <class T>
    static T& child(QWidget& page, const char* name)
    {
        auto* found = page.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }

    // A fresh send form's contacts menu, opened by its button; none when it doesn't show.
    QMenu* openContactsMenu(testing::ShownPanel& panel)
    {
        // Going home and then to send rebuilds the form, so each call starts from a fresh form and
        // a closed menu.
        model->go(Kind::home);
        model->go(Kind::send);
        if (!testing::settle(panel.view))
            return nullptr;
        child<QAbstractButton>(panel.page(), "contactsMenu").click();
        auto* menu = panel.page().findChild<QMenu*>(QStringLiteral("contactsChoices"));
        // The menu opens asynchronously, so this waits for it to become visible. Returns null if
        // it never exists or never shows.
        if (menu == nullptr || !testing::processEventsUntil([&] { return menu->isVisible(); }))
            return nullptr;
        return menu;
    }

    // Declared before the model, which holds a client for this signer's endpoint.
    testing::FakeSigner signer;
    testing::TempSettings files;
    // Shared with the model's services, so timers fire only when a test advances them.
    std::shared_ptr<testing::ManualTimers> timers = std::make_shared<testing::ManualTimers>();
    std::unique_ptr<PageModel> model;
    // Filled by the URL opener, in call order.
    std::vector<std::string> opened;
};

// Walks one send from end to end: form, review, sent page, saving a contact, and Done back home.
TEST_F(SendPages, AnOwnChainSendGoesFromTheFormThroughTheReviewToTheResult)
{
    model->go(Kind::send);
    auto form = currentPage();
    auto& send = dynamic_cast<SendView&>(*form);
    EXPECT_FALSE(send.reviewButton().actionEnabled()) << "nothing typed yet";
    // The leading blank is typed on purpose. Both the review and the saved contact must show the
    // address without it.
    type(send.recipientField(), " " + evmRecipient);
    type(send.amountField(), "12.5");
    EXPECT_EQ(model->sendAmount(), QStringLiteral("12.5"));
    // If the button is disabled, the model's problem sentence is printed to explain why.
    ASSERT_TRUE(send.reviewButton().actionEnabled()) << model->sendProblem().problem.value_or("").toStdString();
    // Return in the amount field submits the form, just as the review button does.
    QTest::keyClick(&send.amountField().edit(), Qt::Key_Return);
    ASSERT_EQ(model->page().kind, Kind::review);

    auto review = currentPage();
    auto& confirm = dynamic_cast<ReviewView&>(*review);
    // A wallet the Signer opens itself: the button names no password or passkey.
    EXPECT_EQ(confirm.sendButton().text(), QStringLiteral("Send"));
    EXPECT_EQ(child<QLabel>(*review, "amountLine").text(), QStringLiteral("12.5 USD₮"));
    EXPECT_EQ(child<BreakingText>(*review, "recipient").text().toStdString(), evmRecipient);
    confirm.sendButton().click();
    drain();
    ASSERT_EQ(model->page().kind, Kind::sent) << model->errorMessage().value_or("").toStdString();
    // Exactly one own-chain submit reached the server, so the click sent only once.
    ASSERT_EQ(requestsTo("/api/tx").size(), 1U);

    auto result = currentPage();
    auto& sent = dynamic_cast<SentView&>(*result);
    EXPECT_EQ(child<QLabel>(*result, "headline").text(), QStringLiteral("12.5 USD₮ sent"));
    // The recipient is shortened to its first six and last four characters around an ellipsis. The
    // status reads final because the submit answered at once.
    EXPECT_EQ(child<QLabel>(*result, "status").text(), QStringLiteral("to 0xabcd…ef01 · final"));
    ASSERT_NE(sent.explorerButton(), nullptr);
    EXPECT_EQ(sent.explorerButton()->text(), QStringLiteral("View on the explorer"));
    sent.explorerButton()->click();
    ASSERT_EQ(opened.size(), 1U);
    // rfind at position 0 returns 0 only when the URL starts with that prefix, so the link may
    // carry more after the hash.
    EXPECT_EQ(opened[0].rfind("https://explorer.example/tx/0xowntx", 0), 0U);

    // Tabs and spaces around the name are removed before it is stored.
    sent.contactForm().nameField().setText(QStringLiteral(" \tAda  "));
    sent.contactForm().saveButton().click();
    ASSERT_EQ(model->contacts().size(), 1U);
    EXPECT_EQ(model->contacts()[0].name, "Ada");
    EXPECT_EQ(model->contacts()[0].address, evmRecipient) << "the recipient without the typed blank";
    EXPECT_EQ(model->contacts()[0].network, "tarvel");
    EXPECT_EQ(model->toast(), QStringLiteral("Contact saved"));
    EXPECT_TRUE(sent.contactForm().isHidden());

    // Done empties the recipient and puts the network back to the own chain, ready for the next
    // send.
    child<PrimaryButton>(*result, "done").click();
    EXPECT_EQ(model->page().kind, Kind::home);
    EXPECT_TRUE(model->sendTo().isEmpty());
    EXPECT_EQ(model->sendNet(), "tarvel");
}

// Builds the views directly over the model, with no panel, and drives the model's setters to watch
// the buttons enable, disable and show busy.
TEST_F(SendPages, ReviewAndSendButtonsFollowTheCheckAndTheBusyState)
{
    SendView send(*model);
    auto& button = send.reviewButton();
    model->setSendTo(QString::fromStdString(evmRecipient));
    EXPECT_FALSE(button.actionEnabled()) << "no amount";
    model->setSendAmount(QStringLiteral("100"));
    // With a balance of 100, sending 100 leaves nothing for the 0.01 fee, so the sum needed is
    // 100.01.
    EXPECT_FALSE(button.actionEnabled()) << "no room for the fee";
    EXPECT_EQ(child<ErrorLine>(send, "problem").text(), QStringLiteral("More than you have (fee 0.01 USD₮)."));
    model->setSendAmount(QStringLiteral("5"));
    EXPECT_TRUE(button.actionEnabled());
    model->setPreparing(true);
    EXPECT_TRUE(button.busy());
    // The model starts at home, and this test never leaves home before this point. Still being at
    // home shows the Return was ignored.
    QTest::keyClick(&send.amountField().edit(), Qt::Key_Return);
    EXPECT_EQ(model->page().kind, Kind::home) << "Return does nothing while a review is prepared";
    model->setPreparing(false);

    model->go(Kind::review);
    ReviewView review(*model);
    EXPECT_TRUE(review.sendButton().actionEnabled());
    model->setBusy(true);
    EXPECT_TRUE(review.sendButton().busy());
    // Return on the review while busy would sign a second time. An empty signer log shows no
    // request went out.
    QTest::keyClick(&review, Qt::Key_Return);
    drain();
    EXPECT_TRUE(signer.requests().empty()) << "no second send while one runs";
    model->setBusy(false);
    // 1000 exceeds the balance of 100, so the review's own check disables sending. It does not
    // rely only on the form's check.
    model->setSendAmount(QStringLiteral("1000"));
    EXPECT_FALSE(review.sendButton().actionEnabled());
}

// Each network switch applies that network's rules to the recipient and arrival coin already
// entered. The picker changes the asset and clears what no longer fits.
TEST_F(SendPages, NetworkChipsCoinsPasteAndMaxChangeTheForm)
{
    SendView send(*model);
    model->setSendTo(QString::fromStdString(evmRecipient));
    model->setSendAmount(QStringLiteral("3"));
    model->setSendMemo(QStringLiteral("rent"));
    model->setSendCoin("USDT");

    send.setNetwork("tarvel");
    EXPECT_EQ(model->sendTo().toStdString(), evmRecipient) << "an EVM recipient fits the own chain";
    send.setNetwork("solana");
    EXPECT_TRUE(model->sendTo().isEmpty()) << "an EVM recipient does not fit Solana";
    send.setNetwork("tron");
    EXPECT_EQ(model->sendCoin(), "USDT") << "Tron leaves the arrival coin alone";
    send.setNetwork("base");
    EXPECT_EQ(model->sendCoin(), "USDC");
    EXPECT_TRUE(send.findChild<QWidget*>(QStringLiteral("chip-base")) != nullptr);

    // Toward base, whose vault fee is 0, the maximum is 100 − 0.01 = 99.99.
    send.fillMax();
    EXPECT_EQ(model->sendAmount(), QStringLiteral("99.99")) << "bridge-out keeps only the own fee back";

    // The clipboard holds blanks and a newline around the address. Paste must trim them before
    // setting the recipient.
    QApplication::clipboard()->setText(QString::fromStdString("  " + solanaAddress + "\n"));
    send.paste();
    EXPECT_EQ(model->sendTo().toStdString(), solanaAddress);

    send.togglePicking();
    ASSERT_TRUE(send.picking());
    // Picking a coin closes the list, switches the asset, and puts the network back to the own
    // chain, which clears a recipient that may no longer fit.
    child<Row>(send, "coin-eth:eth").click();
    EXPECT_FALSE(send.picking());
    EXPECT_EQ(model->sendAsset(), "eth:eth");
    EXPECT_EQ(model->sendNet(), "tarvel");
    EXPECT_TRUE(model->sendTo().isEmpty());
    EXPECT_EQ(model->sendMemo(), QStringLiteral("rent")) << "the note and amount stay";
    EXPECT_EQ(child<FinePrint>(send, "feeNote").text(), QStringLiteral("The network fee is paid in ETH."));
    send.fillMax();
    // From an ETH balance of 1, the test expects 0.9995, that is, 0.0005 kept back for the fee.
    EXPECT_EQ(model->sendAmount(), QStringLiteral("0.9995"));
}

// Every sentence the form can show is painted where the user looks, after the page came in with
// its transition and the sentence with its fade.
TEST_F(SendPages, EverySentenceOfTheFormIsOnScreen)
{
    // One case per problem sentence: the asset and network it is checked on, what is typed into
    // each field, the note, and the sentence expected on screen.
    struct Case {
        const char* asset;
        const char* net;
        std::string to;
        const char* amount;
        const char* memo;
        const char* sentence;
    };
    const Case cases[] = {
        {"tarvel:usdt", "tarvel", "0x1234", "", "", "That isn't a Tarvel address."},
        {"tarvel:usdt", "tarvel", sendingWallet.evm, "", "", "That's this wallet."},
        {"tarvel:usdt", "tarvel", "", "12.5.1", "", "Enter an amount like 12.50."},
        {"tarvel:usdt", "tarvel", "", "1.1234567", "", "Up to 6 decimals."},
        {"tarvel:usdt", "tarvel", "", "0", "", "Enter more than zero."},
        {"tarvel:usdt", "tarvel", "", "100", "", "More than you have (fee 0.01 USD₮)."},
        {"tarvel:usdt", "tarvel", "", "1", "a\nb", "The note can't have line breaks."},
        {"tarvel:usdt", "solana", "", "0.5", "", "At least 1 to Solana."},
        {"tarvel:usdt", "ethereum", "", "5", "", "Ethereum isn't open on the bridge right now."},
        {"sol:usdc", "tarvel", "0xabc", "", "", "That isn't a Solana address."},
        {"eth:eth", "tarvel", "0x9858EfFD232B4033E47d90003D41EC34EcaEda95", "", "",
         "That address has a typo: its capital letters don't match its checksum."},
        {"eth:eth", "tarvel", "", "0.0000000000000000001", "", "Enter an amount with up to 18 decimals."},
        {"eth:eth", "tarvel", "", "2", "", "More than you have."},
    };
    // The shown panel is built over a model already marked loaded, before going to the send page.
    model->setLoaded(true);
    testing::ShownPanel panel(*model);
    model->go(Kind::send);
    ASSERT_TRUE(testing::settle(panel.view));
    auto& send = dynamic_cast<SendView&>(panel.page());
    // Recipient and amount are cleared before typing, because typing appends. Each case thus
    // starts from empty fields and shows only its own sentence.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sentence);
        model->setSendTo(QString());
        model->setSendAmount(QString());
        model->setSendAsset(c.asset);
        model->setSendNet(c.net);
        model->setSendMemo(QString::fromUtf8(c.memo));
        type(send.recipientField(), c.to);
        type(send.amountField(), c.amount);
        // The sentence must be painted where it is visible after all animation, not merely set on
        // a widget.
        EXPECT_TRUE(testing::errorPainted(panel.view, QString::fromUtf8(c.sentence)));
    }
    // A review the model refused shows its sentence in the same place.
    model->setSendTo(QString());
    // The form fields are emptied so that no form sentence competes with the model's error in that
    // place.
    model->setSendAmount(QString());
    model->setErrorMessage(QStringLiteral("The relay didn't answer. Try again."));
    EXPECT_TRUE(testing::errorPainted(panel.view, QStringLiteral("The relay didn't answer. Try again.")));
}

// The coin menu unrolls under the header and rolls back up: open, its rows are on screen; closed,
// it is gone and the form's sentence below is on screen.
TEST_F(SendPages, TheCoinMenuIsOnScreenOnceItHasUnrolledAndGoneOnceItRolledUp)
{
    model->setLoaded(true);
    testing::ShownPanel panel(*model);
    model->go(Kind::send);
    ASSERT_TRUE(testing::settle(panel.view));
    auto& send = dynamic_cast<SendView&>(panel.page());
    auto& menu = child<QWidget>(send, "coinMenu");

    // The first click unrolls the menu. Its first row must be painted in the primary text colour,
    // which means it is really visible.
    QTest::mouseClick(&child<QAbstractButton>(send, "coinHeader"), Qt::LeftButton);
    ASSERT_TRUE(send.picking());
    const auto rows = menu.findChildren<Row*>();
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(testing::isPainted(*rows.front(), Look::primary(*rows.front())));

    // The second click rolls it back up, and settle waits for that animation to end before
    // checking visibility.
    QTest::mouseClick(&child<QAbstractButton>(send, "coinHeader"), Qt::LeftButton);
    ASSERT_TRUE(testing::settle(panel.view));
    EXPECT_FALSE(menu.isVisible());
    // A bad address must now show its sentence, so the rolled-up menu no longer hides the form
    // below it.
    type(send.recipientField(), "0x1234");
    EXPECT_TRUE(testing::errorPainted(panel.view, QStringLiteral("That isn't a Tarvel address.")));
}

// The keyboard's ring on the coin header lies around it, in the card's padding: it shows, and not
// one pixel of it lies over the header's icon, coin, balance or chevron, light and dark.
TEST_F(SendPages, TheCoinHeadersFocusRingGoesAroundItsTexts)
{
    model->setLoaded(true);
    // The whole check runs once per palette. The swapped palette is held for the rest of that
    // pass.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const PanelSnapshot::PaletteSwap colours(PanelSnapshot::palette(dark));
        testing::ShownPanel panel(*model);
        model->go(Kind::send);
        ASSERT_TRUE(testing::settle(panel.view));
        auto& header = child<Row>(panel.page(), "coinHeader");
        // Tab is pressed at most 20 times, sent to the focused widget or to the view when nothing
        // has focus, until the header takes focus.
        for (int tab = 0; tab < 20 && QApplication::focusWidget() != &header; ++tab)
            QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &panel.view,
                            Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), &header) << "Tab reaches the header";

        ASSERT_TRUE(testing::settle(panel.view));
        // The two grabs differ only by the focus, so marked pixels between them are the ring.
        const QImage focused = testing::screenGrab(panel.view);
        header.clearFocus();
        ASSERT_TRUE(testing::settle(panel.view));
        const QImage unfocused = testing::screenGrab(panel.view);
        const auto placeOf = [&panel](const QWidget& widget) {
            return QRect(widget.mapTo(&panel.view, QPoint(0, 0)), widget.size());
        };
        // The area checked is the header grown by 12 pixels on each side, enough to hold the ring
        // drawn in the card's padding.
        EXPECT_GE(testing::markedPixels(unfocused, focused, placeOf(header).adjusted(-12, -12, 12, 12)),
                  testing::visibleMark)
            << "no ring shows";
        const auto parts = header.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        // Exactly four direct children are expected. If the count changes, the per-part check
        // below would miss a part or test one that is not meant.
        ASSERT_EQ(parts.size(), 4) << "the icon, the coin, the balance and the chevron";
        for (const QWidget* part : parts) {
            const int over = testing::markedPixels(unfocused, focused, placeOf(*part));
            // When the ring crosses a part, the focused picture is saved for inspection before the
            // failure is reported.
            if (over > 0)
                testing::keepPicture(focused, std::string("coin-header-ring-") + (dark ? "dark" : "light"));
            const auto* text = qobject_cast<const LineText*>(part);
            EXPECT_EQ(over, 0) << "the ring crosses "
                               << (text ? "\"" + text->text().toStdString() + "\"" : part->metaObject()->className());
        }
    }
}

// A network chosen moves the chips' mark to its chip, and the bridge's note opens under them:
// once they rest, the chip wears the face the own chain's chip wore, and the note is on screen.
TEST_F(SendPages, AChosenChipWearsTheMarkAndTheBridgeNoteOpens)
{
    model->setLoaded(true);
    testing::ShownPanel panel(*model);
    model->go(Kind::send);
    ASSERT_TRUE(testing::settle(panel.view));
    auto& send = dynamic_cast<SendView&>(panel.page());
    auto& own = child<QWidget>(send, "chip-tarvel");
    auto& solana = child<QWidget>(send, "chip-solana");
    auto& note = child<FinePrint>(send, "bridgePrint");
    EXPECT_FALSE(note.isVisible());
    // Inside the capsule, right of its name.
    const auto face = [](const QImage& picture, const QWidget& chip) {
        return testing::colourAt(picture, chip, QPoint(chip.width() - 8, chip.height() / 2));
    };
    const QImage before = testing::screenGrab(panel.view);
    const QColor chosen = face(before, own);
    const QColor plain = face(before, solana);
    // The chosen and plain faces must differ, or the swap checked below would prove nothing.
    ASSERT_NE(chosen, plain);

    QTest::mouseClick(&solana, Qt::LeftButton);
    // The click must start an animation. The painted-note check below then waits for it to rest.
    EXPECT_TRUE(testing::anythingMoves(panel.view));
    EXPECT_TRUE(testing::isPainted(note, testing::onBackground(note, Look::secondary(note))));
    const QImage after = testing::screenGrab(panel.view);
    // The faces must swap exactly: Solana now wears the chosen colour and the own chain the plain
    // one.
    EXPECT_EQ(face(after, solana), chosen);
    EXPECT_EQ(face(after, own), plain);
}

// The sent page comes in with its check mark growing into place: once it rests, the mark is whole
// and the page's lines are on screen.
TEST_F(SendPages, TheSentPageIsOnScreenOnceItsCheckMarkHasGrown)
{
    model->setLoaded(true);
    model->setSendTo(QString::fromStdString(evmRecipient));
    model->setSendAmount(QStringLiteral("12.5"));
    testing::ShownPanel panel(*model);
    model->go(Kind::send);
    model->go(Kind::review);
    ASSERT_TRUE(testing::settle(panel.view));
    dynamic_cast<ReviewView&>(panel.page()).sendButton().click();
    drain();
    ASSERT_EQ(model->page().kind, Kind::sent) << model->errorMessage().value_or("").toStdString();
    QWidget& sent = panel.page();
    auto& headline = child<QLabel>(sent, "headline");
    EXPECT_TRUE(testing::isPainted(headline, Look::primary(headline)));

    auto& check = child<SymbolView>(sent, "check");
    const QColor green = Look::green(check);
    // A still copy of the symbol, built at size 54 and drawn off screen on the window background,
    // gives the pixel count of a fully grown mark.
    SymbolView still(check.symbol(), 54, green);
    still.resize(check.size());
    QImage alone(check.size(), QImage::Format_RGB32);
    alone.fill(Look::windowBackground(check));
    still.render(&alone, QPoint(), QRegion(), QWidget::DrawChildren);
    const int whole = testing::pixelsOf(alone, alone.rect(), green);
    QRect place;
    ASSERT_TRUE(testing::wholeInWindow(check, &place));
    const int shown = testing::pixelsOf(testing::screenGrab(panel.view), place, green);
    // The shown mark must match within ten percent. For example, a still count of 1000 allows 900
    // to 1100 (integer division).
    EXPECT_GE(shown, whole * 9 / 10) << "of " << whole << " pixels of a still mark";
    EXPECT_LE(shown, whole * 11 / 10);
}

TEST_F(SendPages, AFailedSendIsOnScreenAboveTheButton)
{
    model->setLoaded(true);
    model->setSendTo(QString::fromStdString(evmRecipient));
    model->setSendAmount(QStringLiteral("12.5"));
    // The signer's next answer is a refusal carrying the sentence the page must show.
    signer.reply(json{{"v", 1}, {"ok", false}, {"error", "The Signer refused to sign."}}.dump());
    testing::ShownPanel panel(*model);
    model->go(Kind::send);
    model->go(Kind::review);
    ASSERT_TRUE(testing::settle(panel.view));
    auto& review = dynamic_cast<ReviewView&>(panel.page());
    review.sendButton().click();
    drain();
    // A refused send stays on the review, so the person can try again from there.
    EXPECT_EQ(model->page().kind, Kind::review);
    EXPECT_TRUE(testing::errorPainted(panel.view, QStringLiteral("The Signer refused to sign.")));
    EXPECT_TRUE(testing::wholeInWindow(review.sendButton())) << "the button to try again is in view too";
}

// The review page never grows sideways: the longest recipient of every network, and a note typed
// without a blank, break inside the value column, and the card and the button stay in the panel.
TEST_F(SendPages, TheReviewFitsTheLongestAddressOfEveryNetwork)
{
    struct Case {
        const char* name;
        const char* asset;
        const char* net;
        std::string to;
        std::string memo;
    };
    const Case cases[] = {
        {"Tarvel", "tarvel:usdt", "tarvel", evmRecipient, ""},
        {"a note without blanks", "tarvel:usdt", "tarvel", evmRecipient, std::string(140, 'w')},
        {"out to Solana", "tarvel:usdt", "solana", solanaAddress, ""},
        {"out to Tron", "tarvel:usdt", "tron", "TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t", ""},
        {"Ethereum", "eth:eth", "tarvel", evmRecipient, ""},
        {"Solana", "sol:usdc", "tarvel", solanaAddress, ""},
        // A witness program of 40 bytes is the longest Bitcoin address there is; script hashes and
        // taproot keys take 32.
        {"Bitcoin, 40-byte witness program", "btc:btc", "tarvel",
         "bc1pw508d6qejxtdg4y5r3zarvary0c5xw7kw508d6qejxtdg4y5r3zarvary0c5xw7kt5nd6y", ""},
        {"Bitcoin, script hash", "btc:btc", "tarvel", "bc1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3qccfmv3", ""},
        {"Bitcoin, taproot", "btc:btc", "tarvel", "bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vqzk5jj0", ""},
    };
    // One amount serves every case. Only asset, network, recipient and note change between cases.
    model->setLoaded(true);
    model->setSendAmount(QStringLiteral("1"));
    testing::ShownPanel panel(*model);
    // Goes straight to review without the form; the panel rebuilds its page after each change,
    // once settled.
    model->go(Kind::review);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model->setSendAsset(c.asset);
        model->setSendNet(c.net);
        model->setSendTo(QString::fromStdString(c.to));
        model->setSendMemo(QString::fromStdString(c.memo));
        ASSERT_TRUE(testing::settle(panel.view));
        // The page is fetched again in each case, because a change of send fields may give a new
        // widget.
        auto& review = dynamic_cast<ReviewView&>(panel.page());
        // The model's checked recipient must be the given text itself, so the review receives it
        // unchanged.
        ASSERT_EQ(model->sendProblem().to, c.to);

        auto& recipient = child<BreakingText>(review, "recipient");
        EXPECT_EQ(recipient.text().toStdString(), c.to) << "the whole address, nothing written into it";
        EXPECT_TRUE(testing::isPainted(recipient, Look::primary(recipient)));
        // No horizontal scrollbar means no line made the page wider than the panel.
        EXPECT_FALSE(review.findChild<PageScroll*>()->scrollArea()->horizontalScrollBar()->isVisible());
        // The widget two levels above the recipient must also lie wholly inside the window.
        EXPECT_TRUE(testing::wholeInWindow(*child<BreakingText>(review, "recipient").parentWidget()->parentWidget()));
        for (const auto* card : review.findChildren<Card*>())
            EXPECT_TRUE(testing::wholeInWindow(*card));
        // Painted white here means the button's label is visible in the panel.
        EXPECT_TRUE(testing::isPainted(review.sendButton(), QColor(Qt::white)));
    }
}

// The person compares the recipient with where they took it from: the review shows it in the
// capitals they gave (checksum capitals, all upper, all lower), trimmed, never lower-cased.
TEST_F(SendPages, TheReviewShowsTheRecipientInTheCapitalsGiven)
{
    struct Case {
        const char* asset;
        std::string to;
    };
    const Case cases[] = {
        {"eth:eth", "0x9858EfFD232B4033E47d90003D41EC34EcaEda94"},
        {"tarvel:usdt", "0x9858EFFD232B4033E47D90003D41EC34ECAEDA94"},
        {"base:eth", "0x9858effd232b4033e47d90003d41ec34ecaeda94"},
    };
    model->setLoaded(true);
    model->setSendAmount(QStringLiteral("1"));
    model->setSendNet("tarvel");
    testing::ShownPanel panel(*model);
    model->go(Kind::review);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        model->setSendAsset(c.asset);
        // The blank and the newline around the address must be trimmed, while the letters keep
        // their case.
        model->setSendTo(QString::fromStdString(" " + c.to + "\n"));
        ASSERT_TRUE(testing::settle(panel.view));
        auto& recipient = child<BreakingText>(panel.page(), "recipient");
        EXPECT_EQ(recipient.text().toStdString(), c.to);
        EXPECT_TRUE(testing::isPainted(recipient, Look::primary(recipient)));
    }
}

// The lowest pixel row of the first line of ink in `rect` of `picture`: the baseline of a line
// without descenders. None when the rectangle holds no ink.
std::optional<int> firstInkBottom(const QImage& picture, const QRect& rect, const QColor& background)
{
    // A pixel counts as ink when its red, green and blue distances from the background add to more
    // than 180. For example, grey 180,180,180 on white gives 75+75+75 = 225, which counts.
    const auto inked = [&](int y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            if (std::abs(pixel.red() - background.red()) + std::abs(pixel.green() - background.green()) +
                    std::abs(pixel.blue() - background.blue()) > 180)
                return true;
        }
        return false;
    };
    // Finds the first row with any ink, then follows rows downward while the next one is also
    // inked. The result is the last row of that first run.
    int y = rect.top();
    while (y <= rect.bottom() && !inked(y))
        ++y;
    if (y > rect.bottom())
        return std::nullopt;
    // Stops at the rectangle's bottom, so a run reaching it returns that bottom row.
    while (y < rect.bottom() && inked(y + 1))
        ++y;
    return y;
}

// Each label of the summary stands on the baseline of its value's first line, whatever the value's
// type: a contact's name, an address in the narrower monospaced type, a name beside an icon, a fee.
// The texts have no descenders, so the lowest ink of each first line is its baseline.
TEST_F(SendPages, TheReviewsLabelsStandOnTheirValuesFirstBaseline)
{
    model->setLoaded(true);
    model->setSendAmount(QStringLiteral("1"));
    model->setSendAsset("tarvel:usdt");
    model->setSendNet("tarvel");
    model->setSendTo(QString::fromStdString(evmRecipient));
    testing::ShownPanel panel(*model);
    // Runs once with a plain address and once with a saved contact, so the To value shows text of
    // different kinds.
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "a saved contact" : "an address alone");
        if (named)
            model->addContact("Anna", evmRecipient, "tarvel");
        // Going home first forces the review to be rebuilt with the new contact.
        model->go(Kind::home);
        model->go(Kind::review);
        ASSERT_TRUE(testing::settle(panel.view));
        const QImage picture = testing::screenGrab(panel.view).convertToFormat(QImage::Format_RGB32);
        testing::keepPicture(picture, named ? "review-named" : "review-address");
        // Grabs are in device pixels, while widget geometry is logical. The ratio converts between
        // them.
        const qreal ratio = picture.devicePixelRatio();
        for (const char* label : {"To", "Network", "Fee"}) {
            SCOPED_TRACE(label);
            QLabel* caption = testing::labelHolding(panel.page(), QString::fromLatin1(label));
            ASSERT_NE(caption, nullptr);
            const QWidget& row = *caption->parentWidget();
            const QRect inWindow(row.mapTo(&panel.view, QPoint(0, 0)), row.size());
            const auto pixels = [&](const QRect& rect) {
                // Scaling the top-left corner and the size turns a logical rectangle into device
                // pixels; a QPoint multiplied by a real number is rounded.
                return QRect((rect.topLeft() * ratio), rect.size() * ratio);
            };
            // The row's top-left pixel serves as the background, because rows carry no ink at
            // their corner.
            const QColor background = picture.pixelColor(pixels(inWindow).topLeft());
            // The value's text, past an icon before it.
            const QWidget& value = *row.layout()->itemAt(1)->widget();
            int textLeft = value.width();
            for (const auto* text : value.findChildren<QWidget*>())
                if (qobject_cast<const QLabel*>(text) != nullptr || qobject_cast<const QTextEdit*>(text) != nullptr)
                    textLeft = std::min(textLeft, text->mapTo(&value, QPoint(0, 0)).x());
            const int valueLeft = value.mapTo(&panel.view, QPoint(textLeft, 0)).x();
            // The caption is measured only across its own width, and the value from its text to
            // the row's right edge, so neither includes the other's ink.
            const auto captionLine = firstInkBottom(
                picture, pixels(QRect(inWindow.left(), inWindow.top(), caption->width(), inWindow.height())), background);
            const auto valueLine = firstInkBottom(
                picture, pixels(QRect(valueLeft, inWindow.top(), inWindow.right() - valueLeft, inWindow.height())),
                background);
            ASSERT_TRUE(captionLine && valueLine);
            // Both texts have no descenders, so equal lowest ink rows mean equal baselines.
            EXPECT_EQ(*captionLine, *valueLine);
        }
    }
}

// The contacts menu opens inside the panel, under its button near the panel's right edge, and is
// drawn in the panel's own colours, light and dark, not the desktop style's.
TEST_F(SendPages, TheContactsMenuOpensInsideThePanelInItsColours)
{
    model->setLoaded(true);
    model->addContact("Anna", evmRecipient, "tarvel");
    testing::ShownPanel panel(*model);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The desktop-style palette is set on the view, so the menu must override it with the
        // panel's own colours.
        panel.view.setPalette(testing::desktopColours(dark));
        QMenu* menu = openContactsMenu(panel);
        ASSERT_NE(menu, nullptr);
        // The panel's rectangle in global coordinates, the same space as a popup menu's geometry.
        const QRect inside(panel.view.mapToGlobal(QPoint(0, 0)), panel.view.size());
        EXPECT_TRUE(inside.contains(menu->geometry())) << testing::describe(menu->geometry()) << " in "
                                                       << testing::describe(inside);
        const QImage drawn = menu->grab().toImage();
        // Samples the menu's fill at the middle of its top edge, two pixels down, above any entry.
        const QColor fill = drawn.pixelColor(drawn.width() / 2, 2);
        const QColor raised = Look::raisedBackground(panel.page());
        // The fill's lightness must be within 8 of the panel's raised background.
        EXPECT_LE(std::abs(fill.lightness() - raised.lightness()), 8)
            << fill.name().toStdString() << " for " << raised.name().toStdString();
        // Closed before the next palette, so openContactsMenu finds a fresh menu.
        menu->close();
    }
}

// The contacts menu heads the saved names with its caption, which takes no choice and is painted;
// no bare rule stands above the first name, only before "Manage contacts…".
TEST_F(SendPages, TheContactsMenuHeadsItsNamesWithACaption)
{
    model->setLoaded(true);
    model->addContact("Anna", evmRecipient, "tarvel");
    testing::ShownPanel panel(*model);
    struct Case {
        const char* asset;
        std::vector<std::string> entries; // a caption in brackets, a rule as "—"
    };
    // With an ETH asset, the wallet's own Ethereum address is offered before the caption.
    const std::vector<Case> cases = {
        {"tarvel:usdt", {"[Contacts]", "Anna", "—", "Manage contacts…"}},
        {"eth:eth", {"My Ethereum address", "[Contacts]", "Anna", "—", "Manage contacts…"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asset);
        model->setSendAsset(c.asset);
        QMenu* menu = openContactsMenu(panel);
        ASSERT_NE(menu, nullptr);
        std::vector<std::string> entries;
        QAction* caption = nullptr;
        // Separators are written as "—" and disabled actions as the bracketed caption. The last
        // disabled action found is the one whose paint is checked.
        for (QAction* action : menu->actions()) {
            const std::string text = action->text().toStdString();
            if (action->isSeparator()) {
                entries.push_back("—");
            } else if (!action->isEnabled()) {
                entries.push_back("[" + text + "]");
                caption = action;
            } else {
                entries.push_back(text);
            }
        }
        EXPECT_EQ(entries, c.entries);
        ASSERT_NE(caption, nullptr);
        const QImage drawn = menu->grab().toImage();
        const qreal scale = drawn.devicePixelRatio();
        const QRect place = menu->actionGeometry(caption);
        const QColor fill = drawn.pixelColor(drawn.width() / 2, 2);
        int ink = 0;
        // QRect's right and bottom are inclusive, hence the +1. Both ends are scaled to device
        // pixels.
        for (int y = int(place.top() * scale); y < int((place.bottom() + 1) * scale); ++y)
            for (int x = int(place.left() * scale); x < int((place.right() + 1) * scale); ++x)
                ink += Look::contrast(drawn.pixelColor(x, y), fill) >= 1.5 ? 1 : 0;
        EXPECT_GE(ink, 20) << "the caption's place holds no text";
        menu->close();
    }
}

// Not a check: draws the pages to PNGs for review by eye when TARVEL_SHOTS names a folder.
TEST_F(SendPages, DrawsThePages)
{
    // An empty or unset variable skips the test, so ordinary runs write no files.
    const QString folder = qEnvironmentVariable("TARVEL_SHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "set TARVEL_SHOTS to a folder to draw the pages";
    const auto draw = [&](QWidget& page, const char* name) {
        // Each page is drawn at a fixed 420 by 580, so pictures from different runs line up.
        page.resize(420, 580);
        EXPECT_TRUE(page.grab().save(QDir(folder).filePath(QString::fromLatin1(name))));
    };
    model->setSendTo(QString::fromStdString(evmRecipient));
    model->setSendAmount(QStringLiteral("12.5"));
    // Solana makes the form and review show a bridge-out send.
    model->setSendNet("solana");
    SendView bridge(*model);
    draw(bridge, "send.png");
    ReviewView review(*model);
    draw(review, "review.png");
    // The sent page is drawn for the own chain.
    model->setSendNet("tarvel");
    SentView sent(*model);
    draw(sent, "sent.png");
    // The last form shows the ETH asset with an amount of 0.5, within its balance of 1.
    model->setSendAsset("eth:eth");
    model->setSendAmount(QStringLiteral("0.5"));
    SendView eth(*model);
    draw(eth, "send-eth-eth.png");
}

} // namespace
} // namespace tarvel
