#pragma once

// The recovery-phrase page: the words the model revealed, numbered, with "Copy" (cleared from the
// clipboard again after a minute). The page keeps no word of its own: it draws the model's
// revealed words and drops their widgets as soon as the model forgets them.

#include <QWidget>

namespace tarvel {

class FaceButton;
class Pasteboard;
class PhraseGrid;
class WalletModel;

class PhraseView : public QWidget {
    Q_OBJECT

public:
    // `board` is where "Copy" puts the words; the general clipboard unless given.
    explicit PhraseView(WalletModel& model, QWidget* parent = nullptr, Pasteboard* board = nullptr);

    // None while the model holds no words.
    PhraseGrid* grid() const { return grid_; }
    FaceButton* copyButton() const { return copy_; }

private:
    void showWords();
    void dropWords();

    WalletModel& model_;
    Pasteboard& board_;
    QWidget* words_ = nullptr; // the note, the grid and the copy button, present only with words
    PhraseGrid* grid_ = nullptr;
    FaceButton* copy_ = nullptr;
};

} // namespace tarvel
