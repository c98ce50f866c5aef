#include "TARVEL/Screens/Security/KeyPrompt.hpp"

#include "TARVEL/Kit/Spinner.hpp"
#include "TARVEL/Kit/Texts.hpp"
#include "TARVEL/Model/WalletModel.hpp"
#include "TARVEL/Screens/Security/ScreenParts.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

namespace tarvel {

KeyPrompt::KeyPrompt(WalletModel& model, QWidget* parent)
    : PromptCard(parent, QStringLiteral("key"), QStringLiteral("PIN"), QStringLiteral("Continue"))
    , model_(model)
    , problem_(new ErrorLine)
    , waiting_(new Spinner(16))
{
    setObjectName(QStringLiteral("KeyPrompt"));
    field().setObjectName(QStringLiteral("pin"));
    answerButton().setObjectName(QStringLiteral("continue"));
    addAboveField(problem_);
    addBelowField(waiting_, Qt::AlignHCenter);
    connect(&model_, &WalletModel::keyAskChanged, this, &KeyPrompt::follow);
    follow();
}

void KeyPrompt::follow()
{
    const auto& ask = model_.keyAsk();
    if (!ask) {
        withdraw();
        return;
    }
    const bool askingPIN = ask->step == WalletModel::KeyAsk::Step::pin;
    title().setText(askingPIN ? QStringLiteral("Security key PIN") : QStringLiteral("Touch your security key."));
    setReason(ask->reason);
    problem_->setText(askingPIN ? ask->problem : std::nullopt);
    if (!askingPIN)
        problem_->hide(); // at once, not faded: the card takes its new size now
    emptyField(field());
    showField(askingPIN);
    waiting_->setVisible(!askingPIN);
    // While the key waits the card itself holds the keyboard, for Escape.
    present(askingPIN ? static_cast<QWidget&>(field()) : *this);
}

// An empty answer cancels, in the model.
void KeyPrompt::answered(SecureString typed) { model_.answerPIN(std::move(typed)); }

void KeyPrompt::cancelled() { model_.cancelPasskey(); }

} // namespace tarvel
