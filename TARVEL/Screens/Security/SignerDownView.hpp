#pragma once

// Shown while the app knows nothing of the wallet: the first status read has failed and the
// Signer has never answered, a status read found it gone, or the Signer refuses to read its
// wallet (a file it can't read, say) while no wallet was known. Either way the app neither offers
// to make a new wallet nor asks for a password. It says that Tarvel can't reach its Signer, or
// can't open the wallet when the Signer answered with a refusal; gives the model's error ("The
// Signer isn't running.", the Signer's sentence); and offers "Try again", which reads the status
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

    QLabel& titleLabel() const { return *title_; }
    QLabel& reasonLabel() const { return *reason_; }
    PrimaryButton& retryButton() const { return *retry_; }

private:
    void retry();
    void showState();

    WalletModel& model_;
    QLabel* title_;
    QLabel* reason_;
    QLabel* note_;
    PrimaryButton* retry_;
};

} // namespace tarvel
