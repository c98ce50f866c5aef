/*
 * Builds the backup screen for a new wallet's recovery words and the numbered grid that lays them
 * out. BackupView reads the words from WalletModel and rebuilds a PhraseGrid of WordCell tiles on
 * each backupWordsChanged signal. It inserts that grid into the page column between the
 * description and the Copy row. Copy joins the words into one SecureString and hands them to the
 * pasteboard through copyRecoveryWords. Continue is switched only by the check box and calls
 * finishBackup on the model, and the box is cleared on every showing.
 */
#include "TARVEL/Screens/Security/BackupView.hpp"

#include "TARVEL/Kit/Buttons.hpp"
#include "TARVEL/Kit/Keyboard.hpp"
#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/PageScroll.hpp"
#include "TARVEL/Kit/Pasteboard.hpp"
#include "TARVEL/Kit/Texts.hpp"
#include "TARVEL/Model/PlatformWords.hpp"
#include "TARVEL/Model/WalletModel.hpp"
#include "TARVEL/Screens/Security/ScreenParts.hpp"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tarvel {
namespace {

// Shared by the constructor's placement and by wordAt's lookup, which must divide the same way:
// index 7 lands at row 2, column 1.
constexpr int columns = 3;

// Passes the explicit size, so the bytes need not end in a terminator; the returned QString is a
// separate copy of the word.
QString shown(const SecureString& word) { return QString::fromUtf8(word.view().data(), static_cast<qsizetype>(word.size())); }

// One word with its position on a rounded tile.
class WordCell : public QWidget {
public:
    // position is the 1-based number drawn left of the word.
    WordCell(int position, const SecureString& word)
    {
        setObjectName(QStringLiteral("word"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 6, 8, 6);
        row->setSpacing(6);
        auto* number = newLabel(QString::number(position), Look::withTabularDigits(Look::font(10, Look::Weight::medium)),
                                Tone::tertiary, false);
        // A fixed, right-aligned number column keeps the words of "9" and "10" starting at the
        // same x in every tile.
        number->setFixedWidth(16);
        number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        word_ = newLabel(shown(word), Look::monoFont(13), Tone::primary, false);
        // Replaces the font newLabel set with a medium-weight copy of the same mono font.
        word_->setFont([&] {
            QFont font = Look::monoFont(13);
            font.setWeight(QFont::Medium);
            return font;
        }());
        row->addWidget(number);
        row->addWidget(word_);
        row->addStretch();
        // An explicit small minimum overrides the labels' size hint, so the grid's equal column
        // stretches set the tile width rather than the longest word.
        setMinimumWidth(10);
    }
    // wordAt reads the word back from this label's text.
    QString word() const { return word_->text(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // No pen, only a faint fill of the primary colour at 0.06, so the tile has no outline.
        painter.setBrush(Look::primary(*this, 0.06));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }

private:
    QLabel* word_;
};

} // namespace

// Word i goes to row i / 3, column i % 3 with the number i + 1; the 13th word (i = 12) sits at row
// 4, column 0. An empty vector gives an empty grid.
PhraseGrid::PhraseGrid(const std::vector<SecureString>& words, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PhraseGrid"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    for (int column = 0; column < columns; ++column)
        grid->setColumnStretch(column, 1);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const int index = static_cast<int>(i);
        grid->addWidget(new WordCell(index + 1, words[i]), index / columns, index % columns);
    }
}

// An index past the last word finds no item and returns an empty QString.
QString PhraseGrid::wordAt(int index) const
{
    // The cast holds because the constructor installed a QGridLayout as this widget's layout.
    auto* grid = static_cast<QGridLayout*>(layout());
    auto* item = grid->itemAtPosition(index / columns, index % columns);
    return item ? static_cast<WordCell*>(item->widget())->word() : QString();
}

BackupView::BackupView(WalletModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , about_(new FinePrint(QString()))
    , copy_(new FaceButton(FaceButton::Face::bordered, QStringLiteral("Copy"), QStringLiteral("doc.on.doc"), false, nullptr))
    , saved_(new QCheckBox(QStringLiteral("I wrote the words down and keep them somewhere safe.")))
    , continue_(new PrimaryButton(QStringLiteral("Continue")))
{
    setObjectName(QStringLiteral("BackupView"));
    copy_->setObjectName(QStringLiteral("copy"));
    saved_->setObjectName(QStringLiteral("saved"));
    continue_->setObjectName(QStringLiteral("continue"));
    auto* page = new PageScroll;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page);

    page->add(newLabel(QStringLiteral("Write down your recovery phrase"), Look::font(17, Look::Weight::semibold),
                       Tone::primary));
    // The title is index 0 and this text index 1, which is why the grid is inserted at 2, ahead of
    // the Copy row.
    page->add(about_);
    // The grid goes in at position 2 once the words are known.
    auto* copyRow = new QWidget;
    auto* copyLayout = new QHBoxLayout(copyRow);
    copyLayout->setContentsMargins(0, 0, 0, 0);
    copyLayout->addWidget(copy_);
    copyLayout->addStretch();
    page->add(copyRow);
    saved_->setFont(Look::font(12));
    ringAround(*saved_);
    page->add(saved_);
    page->add(continue_);
    page->column().addStretch();

    // The check box drives the button directly, so ticking enables Continue and clearing disables
    // it.
    connect(saved_, &QCheckBox::toggled, continue_, &PrimaryButton::setActionEnabled);
    connect(copy_, &QAbstractButton::clicked, this, &BackupView::copyWords);
    connect(continue_, &QAbstractButton::clicked, this, [this] { model_.finishBackup(); });
    connect(&model_, &WalletModel::backupWordsChanged, this, &BackupView::showWords);
    // toggled fires only on a change, so the unticked start needs this explicit disable.
    continue_->setActionEnabled(false);
    // Builds the first grid now instead of waiting for a model signal.
    showWords();
}

void BackupView::showWords()
{
    static const std::vector<SecureString> none;
    // When the model holds no words, an empty vector is used, so the text reads 0 words and the
    // grid is empty.
    const auto& words = model_.backupWords() ? *model_.backupWords() : none;
    about_->setText(QStringLiteral("These %1 words are the only way back into this wallet if %2 is lost. Write "
                                   "them on paper, in order. Never type them into a website or share them.")
                        .arg(words.size())
                        .arg(PlatformWords::device()));
    // Deleting the old grid also takes it out of the layout; on the first call grid_ is null,
    // which delete accepts.
    delete grid_;
    grid_ = new PhraseGrid(words);
    // The only PageScroll child is the page made in the constructor.
    auto* page = findChild<PageScroll*>();
    page->column().insertWidget(2, grid_);
}

void copyRecoveryWords(WalletModel& model, const std::vector<SecureString>& words, Pasteboard& board)
{
    // The join is built inside a SecureString, so only the QString copy made for the pasteboard
    // needs an explicit wipe.
    SecureString joined;
    for (const auto& word : words) {
        // A space goes in before every word but the first, with none leading or trailing: ["a",
        // "b", "c"] gives "a b c".
        if (!joined.empty())
            joined.push_back(' ');
        joined.append(word.view());
    }
    QString text = shown(joined);
    board.copy(text, true);
    // Wiped right after the pasteboard has taken its text.
    wipeText(text);
    model.showToast(QStringLiteral("Copied · clears in 60 s"));
}

void BackupView::copyWords()
{
    // Does nothing while the model holds no words.
    if (model_.backupWords())
        copyRecoveryWords(model_, *model_.backupWords(), Pasteboard::general());
}

// Every showing starts with the box clear.
void BackupView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // If the box was ticked, this emits toggled(false), which disables Continue again.
    saved_->setChecked(false);
}

} // namespace tarvel
