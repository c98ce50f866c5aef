#pragma once

// The lock screen: shown while a wallet exists (the status has an EVM address), the Signer
// reports it locked and no new phrase waits for its backup. It shows the wallet's symbol, "Tarvel
// is locked", a line saying how this wallet unlocks, the short form of the wallet's address, the
// model's error, and the one way to unlock that suits the wallet's kind:
//   - a password wallet: a password field and "Unlock" (inactive while the field is empty);
//   - a passkey wallet: "Unlock with passkey";
//   - any other wallet: "Unlock".
// Return presses the button; in the password field it unlocks with what was typed. The typed
// password leaves the field for the model at once, and the field is emptied whenever the screen
// is hidden. It follows the model's status, so it can stay in place across lock and unlock.

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;

namespace tarvel {

class ErrorLine;
class PrimaryButton;
class SymbolView;
class WalletModel;

class LockedView : public QWidget {
    Q_OBJECT

public:
    LockedView(WalletModel& model, QWidget* parent = nullptr);

    QLineEdit& passwordField() const { return *password_; }
    PrimaryButton& unlockButton() const { return *unlock_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showStatus();
    void unlock();

    WalletModel& model_;
    QHBoxLayout* symbolRow_;
    SymbolView* symbol_ = nullptr;
    QLabel* subtitle_;
    QLabel* address_;
    ErrorLine* error_;
    QLineEdit* password_;
    QWidget* passwordBox_ = nullptr;
    PrimaryButton* unlock_;
    bool typesPassword_ = false;
};

} // namespace tarvel
