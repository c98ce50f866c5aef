#pragma once

// The first page of an open wallet: the dollar total, the four actions, the own chain's USD₮ in a
// card of its own, the coins on the other networks (only those held, or all of them), and the
// status of the last refresh. Above them the update card, the model's error and, for the public
// test wallet, a warning; below all of it, outside the scrolling part so that it stays in view, a
// notice while the networks can't be reached. Everything but the list switch is read from the
// model.

#include "TARVEL/Model/Updates.hpp"
#include "TARVEL/Model/WalletModel.hpp"

#include <QWidget>

class QAbstractButton;
class QVBoxLayout;

namespace tarvel {

class ErrorLine;
class LineText;
class PageScroll;
class Spinner;
class UpdateCard;

class HomeView : public QWidget {
    Q_OBJECT

public:
    // `updates` may be none (no update client): then there is no update card.
    HomeView(WalletModel& model, Updates* updates, QWidget* parent = nullptr);

    bool showAll() const { return showAll_; }
    // Flips the list switch and stores it at once.
    void toggleShowAll();

    // What is shown now, for tests.
    UpdateCard* updateCard() const { return updateCard_; }
    QString totalText() const;
    QString ownBalanceText() const; // empty while the spinner shows, "—" while the balance is unknown
    bool showsFrozenNotice() const;
    bool showsTestWalletWarning() const;
    // "Couldn't reach the networks." beside a warning sign; hidden while the networks answer.
    QWidget* offlineNotice() const { return offline_; }
    QString statusText() const;
    QAbstractButton* showAllButton() const { return showAllButton_; }
    QAbstractButton* ownCoinCard() const { return ownCoinCard_; }
    QAbstractButton* refreshButton() const { return refreshButton_; }
    // The list's rows, top to bottom (none when the empty text shows).
    QList<QAbstractButton*> rows() const;
    QAbstractButton* actionButton(const QString& title) const;

private:
    QWidget* totalHeader();
    QWidget* actions();
    QWidget* testWalletWarning();
    QWidget* makeOfflineNotice();
    QWidget* makeOwnCoinCard();
    QWidget* otherNetworksHeader();
    QWidget* statusLine();
    void sendOwnCoin();
    void redrawTotal();
    void redrawOwnCoin();
    void redrawList();
    void redrawStatus();

    WalletModel& model_;
    bool showAll_;
    UpdateCard* updateCard_ = nullptr;
    LineText* total_ = nullptr;
    ErrorLine* error_ = nullptr;
    QWidget* offline_ = nullptr;
    QWidget* warning_ = nullptr;
    QAbstractButton* ownCoinCard_ = nullptr;
    LineText* ownBalance_ = nullptr;
    Spinner* ownSpinner_ = nullptr;
    QWidget* frozen_ = nullptr;
    QAbstractButton* showAllButton_ = nullptr;
    QVBoxLayout* listSlot_ = nullptr;
    QWidget* list_ = nullptr;
    Spinner* refreshSpinner_ = nullptr;
    LineText* status_ = nullptr;
    QAbstractButton* refreshButton_ = nullptr;
};

} // namespace tarvel
