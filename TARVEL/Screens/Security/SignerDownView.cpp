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
    , reason_(newLabel({}, Look::font(13), Tone::secondary))
    , retry_(new PrimaryButton(QStringLiteral("Try again")))
{
    setObjectName(QStringLiteral("SignerDownView"));
    retry_->setObjectName(QStringLiteral("retry"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    column->addStretch();
    auto* symbol = new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 30, Look::secondary(*this));
    symbol->setFixedSize(36, 36);
    column->addWidget(symbol, 0, Qt::AlignCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* title =
        newLabel(QStringLiteral("Tarvel can't reach its Signer"), Look::font(17, Look::Weight::semibold), Tone::primary);
    title->setAlignment(Qt::AlignCenter);
    reason_->setAlignment(Qt::AlignCenter);
    texts->addWidget(title);
    texts->addWidget(reason_);
    column->addLayout(texts);
    auto* note = newLabel(QStringLiteral("The Signer keeps your wallet apart from the app. Nothing is lost while "
                                         "Tarvel can't reach it."),
                          Look::font(12), Tone::tertiary);
    note->setAlignment(Qt::AlignCenter);
    column->addWidget(note);
    column->addStretch();
    column->addWidget(retry_);

    connect(retry_, &QAbstractButton::clicked, this, &SignerDownView::retry);
    const auto showReason = [this] {
        reason_->setText(model_.errorMessage().value_or(QStringLiteral("The Signer isn't running.")));
    };
    connect(&model_, &WalletModel::errorMessageChanged, this, showReason);
    showReason();
}

void SignerDownView::retry()
{
    retry_->setBusy(true);
    // The view goes as soon as the Signer answers; the button is only touched while it stays.
    model_.pollStatus([button = QPointer<PrimaryButton>(retry_)] {
        if (button)
            button->setBusy(false);
    });
}

} // namespace tarvel
