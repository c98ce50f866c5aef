#pragma once

// The screens of the panel while the Signer reports no wallet (the status has no EVM address).
//
// OnboardView is the one the router places: it shows the screen of the model's onboarding step
// and makes it anew, with empty fields, at every change of step:
//   - welcome (and create): WelcomeView, the emblem, "Your crypto. Your keys.", the passkey
//     buttons ("Create wallet with passkey", "Sign in with passkey") and the two recovery phrase
//     roads ("Create a phrase", "Import a phrase");
//   - restore: RestoreView, where the user types or pastes a recovery phrase, sees its word count
//     and the words that are not recovery words, and continues to the model's check; a phrase
//     the check refuses stays in the box to be corrected;
//   - newPassword and importPassword: SetPasswordView, the wallet password twice, with its
//     strength, its problems and the button that creates or imports the wallet.
// Typed passwords and accepted phrases go to the model at once and leave their fields empty;
// every field is emptied whenever its screen is hidden.

#include "TARVEL/Model/WalletModel.hpp"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace tarvel {

class ErrorLine;
class FaceButton;
class FinePrint;
class LineText;
class PrimaryButton;
class SecondaryButton;

class OnboardView : public QWidget {
    Q_OBJECT

public:
    OnboardView(WalletModel& model, QWidget* parent = nullptr);

    // The screen of the current step.
    QWidget& current() const { return *current_; }

private:
    void showStep();

    WalletModel& model_;
    QWidget* current_ = nullptr;
    std::optional<WalletModel::Onboard> shown_;
};

class WelcomeView : public QWidget {
    Q_OBJECT

public:
    WelcomeView(WalletModel& model, QWidget* parent = nullptr);

    PrimaryButton& createPasskeyButton() const { return *createPasskey_; }
    SecondaryButton& signInButton() const { return *signIn_; }
    SecondaryButton& createPhraseButton() const { return *createPhrase_; }
    SecondaryButton& importPhraseButton() const { return *importPhrase_; }

private:
    void showBusy();
    void openStep(WalletModel::Onboard step);

    WalletModel& model_;
    ErrorLine* error_;
    PrimaryButton* createPasskey_;
    SecondaryButton* signIn_;
    SecondaryButton* createPhrase_;
    SecondaryButton* importPhrase_;
};

class SetPasswordView : public QWidget {
    Q_OBJECT

public:
    SetPasswordView(WalletModel& model, bool importing, QWidget* parent = nullptr);

    QLineEdit& passwordField() const { return *password_; }
    QLineEdit& againField() const { return *again_; }
    PrimaryButton& submitButton() const { return *submit_; }
    ErrorLine& errorLine() const { return *error_; }
    // The strength row; hidden while the password field is empty.
    QWidget& strengthRow() const { return *strengthRow_; }
    QString strengthText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showRules();
    void submit();

    WalletModel& model_;
    bool importing_;
    QLineEdit* password_;
    QLineEdit* again_;
    QWidget* strengthRow_;
    QWidget* strengthBar_;
    QLabel* strengthLabel_;
    ErrorLine* error_;
    PrimaryButton* submit_;
};

class RestoreView : public QWidget {
    Q_OBJECT

public:
    RestoreView(WalletModel& model, QWidget* parent = nullptr);

    QPlainTextEdit& editor() const { return *editor_; }
    FaceButton& pasteButton() const { return *paste_; }
    PrimaryButton& continueButton() const { return *continue_; }
    QString countText() const;
    QString unknownText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showWords();
    void paste();
    void proceed();
    void empty();

    WalletModel& model_;
    // The check's sentence while it stands for the phrase as it is in the box.
    std::optional<QString> refusal_;
    QPlainTextEdit* editor_;
    QLabel* count_;
    QLabel* unknown_;
    FaceButton* paste_;
    ErrorLine* error_;
    PrimaryButton* continue_;
};

} // namespace tarvel
