/*
 * Shows the model's revealed recovery words in a scroll page and rebuilds them whenever
 * revealedChanged fires. showWords always starts with dropWords, then adds the note, the numbered
 * grid and a Copy button only while the model reveals words. Copy reads the model's words at click
 * time, not the grid's, and hands them to copyRecoveryWords with the chosen pasteboard.
 */
#include "TARVEL/Screens/Account/PhraseView.hpp"

#include "TARVEL/Kit/Buttons.hpp"
#include "TARVEL/Kit/PageScroll.hpp"
#include "TARVEL/Kit/Pasteboard.hpp"
#include "TARVEL/Kit/Texts.hpp"
#include "TARVEL/Model/WalletModel.hpp"
#include "TARVEL/Screens/Security/BackupView.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tarvel {

// A null board falls back to the general pasteboard; the reference then stays fixed for the page's
// life.
PhraseView::PhraseView(WalletModel& model, QWidget* parent, Pasteboard* board)
    : QWidget(parent), model_(model), board_(board != nullptr ? *board : Pasteboard::general())
{
    setObjectName(QStringLiteral("PhraseView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new PageScroll);
    connect(&model_, &WalletModel::revealedChanged, this, &PhraseView::showWords);
    showWords();
}

void PhraseView::showWords()
{
    dropWords();
    if (!model_.revealed())
        return;
    words_ = new QWidget;
    auto* column = new QVBoxLayout(words_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(
        new FinePrint(QStringLiteral("Anyone with these words owns this wallet. This page closes when the panel closes.")));
    grid_ = new PhraseGrid(*model_.revealed());
    column->addWidget(grid_);
    copy_ = new SmallButton(QStringLiteral("Copy"), QStringLiteral("doc.on.doc"));
    copy_->setObjectName(QStringLiteral("copy"));
    auto* copyRow = new QHBoxLayout;
    copyRow->addWidget(copy_);
    copyRow->addStretch();
    column->addLayout(copyRow);
    connect(copy_, &QAbstractButton::clicked, this, [this] {
        // Checked again at click time, in case the model has forgotten the words before the click
        // is handled.
        if (model_.revealed())
            copyRecoveryWords(model_, *model_.revealed(), board_);
    });
    auto* page = findChild<PageScroll*>();
    page->add(words_);
    page->column().addStretch();
}

// The words' labels go at once, not at the next turn of the event loop, so no widget outlives
// the model's copy of the words.
void PhraseView::dropWords()
{
    delete words_;
    words_ = nullptr;
    grid_ = nullptr;
    copy_ = nullptr;
    auto& column = findChild<PageScroll*>()->column();
    // Every item left in the column, the stretch added by showWords among them, is taken out and
    // deleted, so the next showWords starts from an empty column.
    while (column.count() > 0)
        delete column.takeAt(0);
}

} // namespace tarvel
