#pragma once

// Shown once the first status read has failed and for as long as the Signer has never answered,
// and again once a status read finds it gone: with no answer the app knows nothing of the wallet,
// so it neither offers to make a new one nor asks for a password. It says that Tarvel can't reach its Signer, gives the model's error
// ("The Signer isn't running." and the like), and offers "Try again", which reads the status
// again (starting the Signer when none answers) and spins until that read has ended.

#include <QWidget>

class QLabel;

namespace tarvel {

class PrimaryButton;
class WalletModel;

class SignerDownView : public QWidget {
    Q_OBJECT

public:
    SignerDownView(WalletModel& model, QWidget* parent = nullptr);

    QLabel& reasonLabel() const { return *reason_; }
    PrimaryButton& retryButton() const { return *retry_; }

private:
    void retry();

    WalletModel& model_;
    QLabel* reason_;
    PrimaryButton* retry_;
};

} // namespace tarvel
