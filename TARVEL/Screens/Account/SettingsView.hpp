#pragma once

// The settings page: security (auto-lock time, the recovery phrase, lock now), the way into the
// contacts, the network in use, the wallet's addresses, removing the wallet after typing REMOVE,
// the update settings, the version and "Quit Tarvel". Its only own state is whether the remove
// confirmation is open and the word typed into it; everything else is drawn from the model and
// the update client, and every action is one of their operations.

#include <QWidget>

#include <functional>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;

namespace tarvel {

class ErrorLine;
class FinePrint;
class PageScroll;
class Row;
class Switch;
class Updates;
class WalletModel;

class SettingsView : public QWidget {
    Q_OBJECT

public:
    // Without an update client the updates block offers nothing to change; with one whose build
    // names no update feed it says that this build doesn't check for updates, and offers no control.
    SettingsView(WalletModel& model, Updates* updates, QWidget* parent = nullptr);

    QComboBox& lockPicker() const { return *lockPicker_; }
    FinePrint& securityNote() const { return *securityNote_; }
    // None for a passkey wallet.
    Row* phraseRow() const { return phraseRow_; }
    QWidget* passkeyCard() const { return passkeyCard_; }
    Row& lockRow() const { return *lockRow_; }
    Row& contactsRow() const { return *contactsRow_; }
    QWidget& addressesBox() const { return *addresses_; }
    QAbstractButton& removeOpener() const { return *removeOpener_; }
    bool confirmingRemove() const { return confirmErase_; }
    QLineEdit& removeField() const { return *removeField_; }
    QAbstractButton& removeButton() const { return *removeButton_; }
    QAbstractButton& cancelRemove() const { return *cancelRemove_; }
    FinePrint& removeWarning() const { return *removeWarning_; }
    // None, like "Check now", in a build that doesn't check for updates.
    Switch* autoUpdate() const { return autoUpdate_; }
    QAbstractButton* checkNow() const { return checkNow_; }
    ErrorLine& errorLine() const { return *error_; }
    QString versionText() const;

    // What "Quit Tarvel" does; the application's quit unless set (tests record it instead).
    void setQuit(std::function<void()> quit) { quit_ = std::move(quit); }

private:
    QWidget* makeSecurity();
    QWidget* makeRemove();
    QWidget* makeUpdates();
    QWidget* makeFooter();
    void showStatus();
    void showContacts();
    void showAddresses();
    void openRemove(bool open);
    void placeError(QWidget& block);
    void showError();

    WalletModel& model_;
    Updates* updates_;
    bool confirmErase_ = false;
    std::function<void()> quit_;

    QComboBox* lockPicker_ = nullptr;
    FinePrint* securityNote_ = nullptr;
    QWidget* kindBlock_ = nullptr; // the phrase row or the passkey card
    Row* phraseRow_ = nullptr;
    QWidget* passkeyCard_ = nullptr;
    Row* lockRow_ = nullptr;
    Row* contactsRow_ = nullptr;
    QWidget* addresses_ = nullptr;
    QWidget* removeClosed_ = nullptr;
    QWidget* removeOpen_ = nullptr;
    QAbstractButton* removeOpener_ = nullptr;
    FinePrint* removeWarning_ = nullptr;
    QLineEdit* removeField_ = nullptr;
    QAbstractButton* removeButton_ = nullptr;
    QAbstractButton* cancelRemove_ = nullptr;
    Switch* autoUpdate_ = nullptr;
    QAbstractButton* checkNow_ = nullptr;
    ErrorLine* error_ = nullptr;
    QLabel* chainID_ = nullptr;
    PageScroll* page_ = nullptr;
    QWidget* securityCard_ = nullptr;
    QWidget* removeCard_ = nullptr;
};

} // namespace tarvel
