#pragma once

// The backup screen of a new wallet, shown while the model holds backupWords: "Write down your
// recovery phrase", the words numbered in a grid, "Copy" (to the clipboard, cleared again after
// a minute), the check box "I wrote the words down and keep them somewhere safe." and
// "Continue", which stays inactive until the box is ticked and then ends the backup in the model.
// The box starts clear at every showing. PhraseGrid, the numbered grid, is shared with the
// recovery-phrase page of the settings.

#include "TarvelKit/Crypto/SecureBytes.hpp"

#include <QWidget>

#include <vector>

class QCheckBox;
class QLabel;

namespace tarvel {

class FaceButton;
class Pasteboard;
class PrimaryButton;
class WalletModel;

// The words in three equal columns, each with its 1-based position, in reading order.
class PhraseGrid : public QWidget {
    Q_OBJECT

public:
    explicit PhraseGrid(const std::vector<SecureString>& words, QWidget* parent = nullptr);

    // The word shown at a 0-based position.
    QString wordAt(int index) const;
};

// Copies the words, one blank between neighbours, to the clipboard, cleared again after a minute,
// and says so in a toast. The joined text lives only in wiped buffers.
void copyRecoveryWords(WalletModel& model, const std::vector<SecureString>& words, Pasteboard& board);

class BackupView : public QWidget {
    Q_OBJECT

public:
    BackupView(WalletModel& model, QWidget* parent = nullptr);

    QCheckBox& savedBox() const { return *saved_; }
    FaceButton& copyButton() const { return *copy_; }
    PrimaryButton& continueButton() const { return *continue_; }
    PhraseGrid* grid() const { return grid_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showWords();
    void copyWords();

    WalletModel& model_;
    QLabel* about_;
    PhraseGrid* grid_ = nullptr;
    FaceButton* copy_;
    QCheckBox* saved_;
    PrimaryButton* continue_;
};

} // namespace tarvel
