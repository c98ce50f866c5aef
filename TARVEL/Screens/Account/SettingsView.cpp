/*
 * Builds the settings page as one scroll page of cards: security, contacts, network, the wallet's
 * addresses with the remove block, updates and a footer. Each card reads the model and is redrawn
 * by a signal: statusChanged drives showStatus and showAddresses, contactsChanged drives the
 * contacts count, networkChanged drives the chain id, and errorMessageChanged drives the single
 * error line. Before an action calls the model, placeError moves that line under the card acted
 * on. The remove block needs the exact word before its button works, and Escape closes it.
 */
#include "TARVEL/Screens/Account/SettingsView.hpp"

#include "TARVEL/Chain/Net/BundleInfo.hpp"
#include "TARVEL/Kit/Buttons.hpp"
#include "TARVEL/Kit/Keyboard.hpp"
#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/Motion.hpp"
#include "TARVEL/Kit/PageScroll.hpp"
#include "TARVEL/Kit/Pictures.hpp"
#include "TARVEL/Kit/Rows.hpp"
#include "TARVEL/Kit/Texts.hpp"
#include "TARVEL/Model/PlatformWords.hpp"
#include "TARVEL/Model/Updates.hpp"
#include "TARVEL/Model/WalletModel.hpp"
#include "TARVEL/Screens/Account/AccountParts.hpp"
#include "TARVEL/Screens/Account/AccountRules.hpp"
#include "TARVEL/Screens/Coin/TokenPage.hpp"
#include "TARVEL/Screens/Security/ScreenParts.hpp"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tarvel {
namespace {

QVBoxLayout* newColumn(QWidget* owner, int spacing)
{
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

// Fixed at 24 px wide so the icons of stacked rows line up whatever the symbol's own width.
QWidget* symbolFrame(const QString& symbol, const QWidget& tone)
{
    auto* view = new SymbolView(symbol, 16, Look::secondary(tone));
    view->setFixedWidth(24);
    return view;
}

QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: rgba(128, 128, 128, 60)"));
    return line;
}

// One of the wallet's addresses: its networks above it, the copy button beside it.
QWidget* addressRow(WalletModel& model, const QString& label, const std::string& address)
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(newLabel(label, Look::font(11), Tone::secondary, false));
    const QString whole = QString::fromStdString(address);
    texts->addWidget(new MiddleCutText(whole, Look::monoFont(11), Look::primary(*row)));
    line->addLayout(texts, 1);
    auto* copy = new SymbolButton(QStringLiteral("doc.on.doc"), 14, true, QStringLiteral("Copy"));
    copy->setObjectName(QStringLiteral("copyAddress"));
    // The lambda keeps its own copy of the address and a reference to the model, and the row is
    // its context, so the connection ends with the row.
    QObject::connect(copy, &QAbstractButton::clicked, row, [&model, address] { copyAddress(model, address); });
    line->addWidget(copy);
    return row;
}

} // namespace

// quit_ starts as a call to QApplication::quit; the footer's link only ever calls quit_.
SettingsView::SettingsView(WalletModel& model, Updates* updates, QWidget* parent)
    : QWidget(parent), model_(model), updates_(updates), quit_([] { QApplication::quit(); })
{
    setObjectName(QStringLiteral("SettingsView"));
    auto* outer = newColumn(this, 0);
    auto* page = new PageScroll;
    // Kept so that placeError, showError and openRemove can reach the page's column and scroll it.
    page_ = page;
    outer->addWidget(page);

    page->add(new SectionTitle(QStringLiteral("Security")));
    securityCard_ = new Card(makeSecurity(), 14);
    page->add(securityCard_);
    contactsRow_ = new Row(RowTexts{QStringLiteral("Contacts"), QString(), std::nullopt, std::nullopt, true}, true,
                           symbolFrame(QStringLiteral("person.2"), *this));
    contactsRow_->setObjectName(QStringLiteral("contacts"));
    // The row only asks the model to route to contacts; the page does not switch by itself.
    connect(contactsRow_, &QAbstractButton::clicked, this, [this] { model_.go(WalletModel::Page::Kind::contacts); });
    page->add(new Card(contactsRow_, 10));

    page->add(new SectionTitle(QStringLiteral("Network")));
    auto* network = new QWidget;
    auto* networkColumn = newColumn(network, 8);
    auto* networkLine = new QHBoxLayout;
    networkLine->addWidget(newLabel(QStringLiteral("Tarvel Mainnet"), Look::font(13, Look::Weight::medium), Tone::primary, false));
    networkLine->addStretch();
    // Shows the model's chain id as it is now; the networkChanged connection below keeps it
    // current.
    chainID_ = newLabel(QString::fromStdString(model_.network().chain), Look::monoFont(11), Tone::secondary, false);
    chainID_->setObjectName(QStringLiteral("chainID"));
    networkLine->addWidget(chainID_);
    networkColumn->addLayout(networkLine);
    networkColumn->addWidget(new FinePrint(QStringLiteral("Real balances on every chain. Every amount here is real money.")));
    page->add(new Card(network, 14));

    page->add(new SectionTitle(QStringLiteral("This wallet")));
    addresses_ = new QWidget;
    addresses_->setObjectName(QStringLiteral("addresses"));
    // The column is made here with no rows; showAddresses fills it once the model has addresses.
    newColumn(addresses_, 8);
    page->add(new Card(addresses_, 14));
    removeCard_ = new Card(makeRemove(), 14);
    page->add(removeCard_);

    page->add(new SectionTitle(QStringLiteral("Updates")));
    page->add(new Card(makeUpdates(), 14));
    page->add(makeFooter());
    // The error line is made once and afterwards only moved between cards; its first place is
    // under the security card.
    error_ = new ErrorLine;
    placeError(*securityCard_);
    page->column().addStretch();

    // Both handlers run on the same signal: first the lock choice and the kind block, then the
    // address rows.
    connect(&model_, &WalletModel::statusChanged, this, &SettingsView::showStatus);
    connect(&model_, &WalletModel::statusChanged, this, &SettingsView::showAddresses);
    connect(&model_, &WalletModel::contactsChanged, this, &SettingsView::showContacts);
    connect(&model_, &WalletModel::networkChanged, this, [this] {
        chainID_->setText(QString::fromStdString(model_.network().chain));
    });
    connect(&model_, &WalletModel::errorMessageChanged, this, &SettingsView::showError);
    // The present error, status, contacts and addresses are drawn once now, since the signals only
    // report later changes.
    error_->setText(model_.errorMessage());
    showStatus();
    showContacts();
    showAddresses();
}

QWidget* SettingsView::makeSecurity()
{
    auto* security = new QWidget;
    security->setFont(Look::font(13));
    auto* column = newColumn(security, 12);

    auto* lockLine = new QHBoxLayout;
    lockLine->addWidget(newLabel(QStringLiteral("Lock after"), Look::font(13), Tone::primary, false));
    lockLine->addStretch();
    lockPicker_ = new QComboBox;
    lockPicker_->setObjectName(QStringLiteral("lockAfter"));
    lockPicker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ringAround(*lockPicker_);
    for (const auto& choice : lockChoices)
        lockPicker_->addItem(QString::fromLatin1(choice.label), QVariant::fromValue<qlonglong>(choice.minutes));
    lockLine->addWidget(lockPicker_);
    column->addLayout(lockLine);
    // Only the user's own choice reaches the Signer (activated never fires for a redraw), and the
    // picker goes straight back to what the status says: it changes when the Signer's answer does.
    connect(lockPicker_, &QComboBox::activated, this, [this](int index) {
        // The minutes come from the item's data, so they are those of the lockChoices entry, not
        // the index.
        const auto minutes = lockPicker_->itemData(index).toLongLong();
        showStatus();
        // Placed before the call so an error from setAutoLock shows under the security card.
        placeError(*securityCard_);
        model_.setAutoLock(minutes);
    });

    // Empty until showStatus writes the note for the wallet's kind.
    securityNote_ = new FinePrint(QString());
    securityNote_->setObjectName(QStringLiteral("securityNote"));
    column->addWidget(securityNote_);
    column->addWidget(divider());
    // The phrase row or the passkey card goes in at position 3 once the wallet's kind is known.
    lockRow_ = new Row(RowTexts{QStringLiteral("Lock now"), std::nullopt, std::nullopt, std::nullopt, false}, true, symbolFrame(QStringLiteral("lock"), *this));
    lockRow_->setObjectName(QStringLiteral("lockNow"));
    connect(lockRow_, &QAbstractButton::clicked, this, [this] {
        placeError(*securityCard_);
        model_.lock();
    });
    column->addWidget(lockRow_);
    return security;
}

QWidget* SettingsView::makeRemove()
{
    auto* block = new QWidget;
    auto* column = newColumn(block, 10);

    // removeClosed_ holds the link and removeOpen_ holds the warning, the field and the buttons;
    // openRemove opens one and closes the other.
    removeClosed_ = new QWidget;
    auto* closedLine = new QHBoxLayout(removeClosed_);
    closedLine->setContentsMargins(0, 0, 0, 0);
    removeOpener_ = new LinkButton(QStringLiteral("Remove this wallet from %1…").arg(PlatformWords::device()), Look::font(13),
                                   Look::red(*this));
    removeOpener_->setObjectName(QStringLiteral("removeOpener"));
    closedLine->addWidget(removeOpener_);
    closedLine->addStretch();
    column->addWidget(removeClosed_);

    removeOpen_ = new QWidget;
    auto* openColumn = newColumn(removeOpen_, 10);
    removeWarning_ = new FinePrint(QString());
    openColumn->addWidget(removeWarning_);
    removeField_ = new QLineEdit;
    removeField_->setObjectName(QStringLiteral("removeWord"));
    // The placeholder shows the very word the user has to type.
    removeField_->setPlaceholderText(QString::fromLatin1(removeWord));
    removeField_->setFont(Look::font(13));
    openColumn->addWidget(new FieldBox(removeField_));
    auto* buttons = new QHBoxLayout;
    auto* cancel = new FaceButton(FaceButton::Face::bordered, QStringLiteral("Cancel"), std::nullopt, false, nullptr);
    cancel->setObjectName(QStringLiteral("cancelRemove"));
    cancelRemove_ = cancel;
    // Starts with no text; showStatus gives it the remove title for the wallet's kind.
    auto* remove = new DestructiveButton(QString());
    remove->setObjectName(QStringLiteral("remove"));
    removeButton_ = remove;
    buttons->addWidget(cancel);
    buttons->addStretch();
    buttons->addWidget(remove);
    openColumn->addLayout(buttons);
    column->addWidget(removeOpen_);

    connect(removeOpener_, &QAbstractButton::clicked, this, [this] { openRemove(true); });
    connect(cancelRemove_, &QAbstractButton::clicked, this, [this] { openRemove(false); });
    // The button is on only while the field holds the word exactly: "REMOVE" turns it on, "remove"
    // or " REMOVE" does not.
    connect(removeField_, &QLineEdit::textChanged, this,
            [this](const QString& typed) { removeButton_->setEnabled(removeConfirmed(typed)); });
    connect(removeButton_, &QAbstractButton::clicked, this, [this] {
        // The word is checked again here, so this handler calls removeWallet only while the field
        // holds it.
        if (!removeConfirmed(removeField_->text()))
            return;
        placeError(*removeCard_);
        model_.removeWallet();
    });
    // The button stays off until the word is typed, and the block starts closed.
    removeButton_->setEnabled(false);
    openRemove(false);
    return block;
}

// The page's one error line stands under the card the user last acted on, so a refusal (a wrong
// password for the phrase, a failed removal) shows where they look, not below the fold; before any
// action it stands under the security card, at the top.
void SettingsView::placeError(QWidget& block)
{
    QVBoxLayout& column = page_->column();
    // Taking the line out first keeps its old place above the block from shifting indexOf, so the
    // index plus one is the slot right after the block.
    column.removeWidget(error_);
    column.insertWidget(column.indexOf(&block) + 1, error_);
}

void SettingsView::showError()
{
    error_->setText(model_.errorMessage());
    // Only a present message scrolls into view; clearing the message leaves the scroll where it
    // is.
    if (model_.errorMessage())
        page_->reveal(*error_);
}

// Closing forgets the typed word, so the block always reopens empty. The block opens and closes
// in place of the link with the quick spring.
void SettingsView::openRemove(bool open)
{
    confirmErase_ = open;
    // Clearing the field fires textChanged, which turns the remove button off again.
    if (!open)
        removeField_->clear();
    // Read before any focus moves, to know whether the keyboard was inside the block that is about
    // to close.
    const bool inside = removeOpen_->isAncestorOf(QApplication::focusWidget());
    const Motion::Spring& quick = Motion::quickSpring();
    if (!open) {
        Motion::open(*removeClosed_, quick);
        Motion::close(*removeOpen_, quick);
        Escape::closed(*removeOpen_);
        // The keyboard goes back to the link that opened the block.
        if (inside)
            removeOpener_->setFocus(Qt::OtherFocusReason);
        return;
    }
    Motion::close(*removeClosed_, quick);
    QPropertyAnimation* opening = Motion::open(*removeOpen_, quick);
    // While the block is open, Escape closes it through the same path as Cancel.
    Escape::whileOpen(*removeOpen_, [this] { openRemove(false); });
    // Focus goes straight to the word field so the user can type at once.
    removeField_->setFocus(Qt::OtherFocusReason);
    // The block opens downwards, towards the fold: its buttons come into view once it stands whole.
    if (opening != nullptr)
        connect(opening, &QAbstractAnimation::finished, this, [this] { page_->reveal(*removeOpen_); });
    else
        page_->reveal(*removeOpen_);
}

QWidget* SettingsView::makeUpdates()
{
    auto* block = new QWidget;
    block->setFont(Look::font(13));
    auto* column = newColumn(block, 8);
    // A switch and a button that could never bring an update would promise one.
    if (updates_ != nullptr && !updates_->checksForUpdates()) {
        auto* never = newLabel(QStringLiteral("This build of Tarvel doesn't check for updates."), Look::font(13), Tone::primary);
        never->setObjectName(QStringLiteral("noUpdates"));
        column->addWidget(never);
        return block;
    }
    autoUpdate_ = new Switch(QStringLiteral("Install updates automatically"));
    autoUpdate_->setObjectName(QStringLiteral("autoUpdate"));
    column->addWidget(autoUpdate_);
    column->addWidget(new FinePrint(PlatformWords::updateChecks()));
    auto* checkLine = new QHBoxLayout;
    auto* check = new SmallButton(QStringLiteral("Check now"));
    check->setObjectName(QStringLiteral("checkNow"));
    checkNow_ = check;
    checkLine->addWidget(check);
    checkLine->addStretch();
    column->addLayout(checkLine);

    // Without an update client the switch and the button stay visible but disabled; only a client
    // that never checks hides them.
    if (updates_ == nullptr) {
        autoUpdate_->setEnabled(false);
        checkNow_->setEnabled(false);
        return block;
    }
    autoUpdate_->setChecked(updates_->autoUpdate());
    // Listening to clicked means only the user's flips reach setAutoUpdate.
    connect(autoUpdate_, &QAbstractButton::clicked, this, [this](bool on) { updates_->setAutoUpdate(on); });
    connect(updates_, &Updates::autoUpdateChanged, this, [this] {
        // The blocker keeps the redraw from the client's state from notifying the switch's
        // listeners.
        const QSignalBlocker quiet(autoUpdate_);
        autoUpdate_->setChecked(updates_->autoUpdate());
    });
    connect(checkNow_, &QAbstractButton::clicked, this, [this] { updates_->check(true); });
    return block;
}

QWidget* SettingsView::makeFooter()
{
    auto* footer = new QWidget;
    auto* line = new QHBoxLayout(footer);
    line->setContentsMargins(0, 0, 0, 0);
    auto* version = newLabel(versionText(), Look::font(11), Tone::tertiary, false);
    version->setObjectName(QStringLiteral("version"));
    line->addWidget(version);
    line->addStretch();
    auto* quit = new LinkButton(QStringLiteral("Quit Tarvel"), Look::font(11), QColor(), footer);
    quit->setObjectName(QStringLiteral("quit"));
    connect(quit, &QAbstractButton::clicked, this, [this] { quit_(); });
    line->addWidget(quit);
    return footer;
}

QString SettingsView::versionText() const
{
    return QStringLiteral("Tarvel ") + QString::fromStdString(bundleVersion(mainBundle()));
}

void SettingsView::showStatus()
{
    {
        // The blocker keeps setCurrentIndex from firing handlers; index -1 leaves the picker blank
        // when the minutes match no choice, for example 30.
        const QSignalBlocker quiet(lockPicker_);
        const auto index = lockChoiceIndex(model_.status().autoLockMinutes);
        lockPicker_->setCurrentIndex(index ? static_cast<int>(*index) : -1);
    }
    const WalletKind kind = walletKind(model_.status());
    const PlatformWords::KindWords texts = PlatformWords::forKind(kind);
    securityNote_->setText(QStringLiteral("Unused for this long, the Signer wipes the keys from memory. ") +
                           texts.securityNote);
    removeWarning_->setText(texts.removeWarning);
    removeButton_->setText(texts.removeTitle);
    // The title's length changes with the kind, so the button's size hint has to be worked out
    // again.
    removeButton_->updateGeometry();

    // The old phrase row or passkey card is deleted and both pointers cleared before the block for
    // the current kind is built, so repeated status changes never stack blocks.
    delete kindBlock_;
    phraseRow_ = nullptr;
    passkeyCard_ = nullptr;
    if (kind == WalletKind::passkey) {
        passkeyCard_ = new QWidget;
        passkeyCard_->setObjectName(QStringLiteral("passkeyCard"));
        auto* line = new QHBoxLayout(passkeyCard_);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        line->addWidget(symbolFrame(QStringLiteral("person.badge.key"), *this), 0, Qt::AlignTop);
        auto* about = new QVBoxLayout;
        about->setSpacing(2);
        about->addWidget(newLabel(QStringLiteral("Passkey wallet"), Look::font(13), Tone::primary, false));
        about->addWidget(newLabel(PlatformWords::passkeyCard(), Look::font(11), Tone::secondary));
        line->addLayout(about, 1);
        kindBlock_ = passkeyCard_;
    } else {
        phraseRow_ = new Row(RowTexts{QStringLiteral("Recovery phrase"), texts.phraseDetail, std::nullopt, std::nullopt, true},
                             true, symbolFrame(QStringLiteral("key"), *this));
        phraseRow_->setObjectName(QStringLiteral("phrase"));
        connect(phraseRow_, &QAbstractButton::clicked, this, [this] {
            // A refused reveal, such as a wrong password, then shows under the security card.
            placeError(*securityCard_);
            model_.revealPhrase();
        });
        kindBlock_ = phraseRow_;
    }
    // The security column holds the lock line, the note, the divider and the lock row, so index 3
    // puts the block between the divider and the lock row.
    auto* security = lockRow_->parentWidget();
    static_cast<QVBoxLayout*>(security->layout())->insertWidget(3, kindBlock_);
}

void SettingsView::showContacts()
{
    // Example: three contacts read "3 saved".
    contactsRow_->detail()->setText(QString::number(model_.contacts().size()) + QStringLiteral(" saved"));
}

void SettingsView::showAddresses()
{
    auto* column = addresses_->layout();
    // The old rows go first, so a status change redraws the list instead of adding to it.
    emptyLayout(*column);
    const auto book = model_.addresses();
    // With no addresses from the model the card stays empty.
    if (!book)
        return;
    // All the EVM networks share one row and one address, then Solana, Tron and Bitcoin get one
    // row each.
    const std::pair<const char*, const std::string*> rows[] = {
        {"Tarvel, Ethereum, BNB Chain, Base, Arbitrum", &book->evm},
        {"Solana", &book->solana},
        {"Tron", &book->tron},
        {"Bitcoin", &book->bitcoin},
    };
    for (const auto& [label, address] : rows)
        column->addWidget(addressRow(model_, QString::fromUtf8(label), *address));
}

} // namespace tarvel
