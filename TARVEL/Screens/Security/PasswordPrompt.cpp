/*
 * Ties the password card to the model. Each change of the model's password question runs follow,
 * which shows the card with the question's reason or withdraws it once the question is gone. Typed
 * answers go back through answerPassword, and a cancel goes back as nullopt.
 */
#include "TARVEL/Screens/Security/PasswordPrompt.hpp"

#include "TARVEL/Model/WalletModel.hpp"
#include "TARVEL/Screens/Security/ScreenParts.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

namespace tarvel {

PasswordPrompt::PasswordPrompt(WalletModel& model, QWidget* parent)
    : PromptCard(parent, QStringLiteral("lock.fill"), QStringLiteral("Password"), QStringLiteral("Approve")), model_(model)
{
    setObjectName(QStringLiteral("PasswordPrompt"));
    field().setObjectName(QStringLiteral("password"));
    answerButton().setObjectName(QStringLiteral("approve"));
    title().setText(QStringLiteral("Enter your wallet password"));
    connect(&model_, &WalletModel::passwordAskChanged, this, &PasswordPrompt::follow);
    follow();
}

void PasswordPrompt::follow()
{
    const auto& ask = model_.passwordAsk();
    if (!ask) {
        withdraw();
        return;
    }
    setReason(*ask);
    // Emptied on every new question, so a second ask never shows text left from the first.
    emptyField(field());
    present(field());
}

// An empty answer cancels, in the model.
void PasswordPrompt::answered(SecureString typed) { model_.answerPassword(std::move(typed)); }

void PasswordPrompt::cancelled() { model_.answerPassword(std::nullopt); }

} // namespace tarvel
