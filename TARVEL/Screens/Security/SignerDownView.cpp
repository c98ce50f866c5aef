/*
 * Shows why the wallet can't be reached or opened and offers a retry. The constructor builds a
 * centred column: a warning symbol, a title, the reason, a note, and the "Try again" button at the
 * foot. showState refills the texts from the model whenever its error or status changes. retry
 * marks the button busy and asks the model to poll the status again.
 */
#include "TARVEL/Screens/Security/SignerDownView.hpp"

#include "TARVEL/Kit/Buttons.hpp"
#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/Pictures.hpp"
#include "TARVEL/Model/WalletModel.hpp"
#include "TARVEL/Screens/Security/ScreenParts.hpp"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace tarvel {

SignerDownView::SignerDownView(WalletModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , title_(newLabel({}, Look::font(17, Look::Weight::semibold), Tone::primary))
    , reason_(newLabel({}, Look::font(13), Tone::secondary))
    , note_(newLabel({}, Look::font(12), Tone::tertiary))
    , retry_(new PrimaryButton(QStringLiteral("Try again")))
{
    setObjectName(QStringLiteral("SignerDownView"));
    retry_->setObjectName(QStringLiteral("retry"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    // This stretch and the one before the button centre the symbol and texts vertically and keep
    // the button at the bottom.
    column->addStretch();
    auto* symbol = new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 30, Look::secondary(*this));
    symbol->setFixedSize(36, 36);
    column->addWidget(symbol, 0, Qt::AlignCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    title_->setAlignment(Qt::AlignCenter);
    reason_->setAlignment(Qt::AlignCenter);
    texts->addWidget(title_);
    texts->addWidget(reason_);
    column->addLayout(texts);
    note_->setAlignment(Qt::AlignCenter);
    column->addWidget(note_);
    column->addStretch();
    column->addWidget(retry_);

    connect(retry_, &QAbstractButton::clicked, this, &SignerDownView::retry);
    // Both signals lead to the same refresh, because the reason comes from the error and the title
    // and note come from the status.
    connect(&model_, &WalletModel::errorMessageChanged, this, &SignerDownView::showState);
    connect(&model_, &WalletModel::statusChanged, this, &SignerDownView::showState);
    // Fills the labels once now, since neither signal may fire before the view is first shown.
    showState();
}

void SignerDownView::showState()
{
    // With no error from the model, the reason falls back to saying the Signer isn't running.
    reason_->setText(model_.errorMessage().value_or(QStringLiteral("The Signer isn't running.")));
    // A refusal means the Signer answered but won't open the wallet, so it gets its own title and
    // note and skips the unreachable texts below.
    if (model_.statusRefused()) {
        title_->setText(QStringLiteral("Tarvel can't open your wallet"));
        note_->setText(QStringLiteral("Nothing was changed. Try again once that is put right."));
        return;
    }
    title_->setText(QStringLiteral("Tarvel can't reach its Signer"));
    note_->setText(QStringLiteral("The Signer keeps your wallet apart from the app. Nothing is lost while "
                                  "Tarvel can't reach it."));
}

void SignerDownView::retry()
{
    // Busy is set before the poll starts, so the spinner lasts the whole read; only the poll's
    // callback clears it.
    retry_->setBusy(true);
    // The view goes as soon as the Signer answers; the button is only touched while it stays.
    model_.pollStatus([button = QPointer<PrimaryButton>(retry_)] {
        if (button)
            button->setBusy(false);
    });
}

} // namespace tarvel
