#pragma once

// The card a passkey ceremony on a security key shows while it needs the user (the model's
// keyAsk is set), laid over the panel and answered as every prompt card is (PromptCard.hpp). For
// a key that verifies by PIN it first asks for the PIN: a key symbol, "Security key PIN",
// "To <reason>.", why it asks again ("Wrong PIN. 5 tries left."), a PIN field, "Cancel" and
// "Continue". Once the PIN is on its way the same card says "Touch your security key." while the
// key waits, with "Cancel" alone. Cancelling ends the ceremony, whichever it waits for.

#include "TARVEL/Screens/Security/PromptCard.hpp"

namespace tarvel {

class ErrorLine;
class Spinner;
class WalletModel;

class KeyPrompt : public PromptCard {
    Q_OBJECT

public:
    KeyPrompt(WalletModel& model, QWidget* parent = nullptr);

    QLineEdit& pinField() const { return field(); }
    QAbstractButton& continueButton() const { return answerButton(); }
    ErrorLine& problemLine() const { return *problem_; }

protected:
    void answered(SecureString typed) override;
    void cancelled() override;

private:
    void follow();

    WalletModel& model_;
    ErrorLine* problem_;
    Spinner* waiting_;
};

} // namespace tarvel
