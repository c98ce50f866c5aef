#pragma once

// The card that asks for the wallet password while the model waits for one (its passwordAsk is
// set): a lock symbol, "Enter your wallet password", "To <reason>.", a password field, "Cancel"
// and "Approve", laid over the panel and answered as every prompt card is (PromptCard.hpp).

#include "TARVEL/Screens/Security/PromptCard.hpp"

namespace tarvel {

class WalletModel;

class PasswordPrompt : public PromptCard {
    Q_OBJECT

public:
    PasswordPrompt(WalletModel& model, QWidget* parent = nullptr);

    QLineEdit& passwordField() const { return field(); }
    QAbstractButton& approveButton() const { return answerButton(); }

protected:
    void answered(SecureString typed) override;
    void cancelled() override;

private:
    void follow();

    WalletModel& model_;
};

} // namespace tarvel
