#pragma once

// The page of one catalogue coin: its balance and dollar value, the actions on it, and its
// history. The own chain's USD₮ lists the account's transactions the model already holds; a
// coin of another network reads its history from that network once, in a task of the page's
// own that is dropped when the page goes; a BNB Chain coin links to the explorer instead.
// Only the direction filter, the search text and the read's result are the page's own.

// Qt's header first: moc cannot read the standard library's <concepts> unless Qt's own headers
// came before it.
#include <QWidget>

#include "TARVEL/Screens/Coin/CoinRules.hpp"

#include <string>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace tarvel {

class ErrorLine;
class FilterPills;
class SearchField;
class WalletModel;

// Puts an address on the clipboard (never cleared by itself) and says so in a toast.
void copyAddress(WalletModel& model, const std::string& address);

class TokenPage : public QWidget {
    Q_OBJECT

public:
    // The network's own reader by default; tests hand in a stand-in.
    TokenPage(WalletModel& model, Asset asset, QWidget* parent = nullptr,
              Coin::HistoryReader reader = Coin::readHistory);

    const Asset& asset() const { return asset_; }
    Coin::Kind kind() const { return kind_; }
    QString query() const { return q_; }
    void setKind(Coin::Kind kind);
    void setQuery(const QString& q);

    // What is shown now, for tests.
    const Coin::HistoryState& history() const { return history_; }
    Coin::Content shownContent() const { return shown_; }
    QString titleText() const;
    QString balanceText() const;
    QString dollarText() const; // empty when none shows
    QList<QAbstractButton*> actionButtons() const;
    QAbstractButton* actionButton(const QString& title) const;
    SearchField& searchField() const { return *search_; }
    FilterPills& filterPills() const { return *pills_; }
    QWidget& content() const { return *content_; }

private:
    QWidget* header();
    void redrawHeader();
    void redrawActions();
    void redrawContent();
    void loadHistory();
    void runAction(Coin::Action action);
    QWidget* buildContent();
    QWidget* otherChainSections();
    QWidget* ownChainList();
    QWidget* bscNote();
    QWidget* spinner();
    QWidget* daySection(const QString& title, const std::vector<QWidget*>& rows);
    QWidget* tokenRow(const TokenTx& line, const DayClock& clock);
    QWidget* ownRow(const Activity::Line& line, const DayClock& clock);
    void showRowMenu(const TokenTx& line, const QPoint& where);
    Coin::ContactNames contactNames() const;

    WalletModel& model_;
    Asset asset_;
    Coin::HistoryReader reader_;
    Coin::Kind kind_ = Coin::Kind::all;
    QString q_;
    Coin::HistoryState history_;
    Coin::Content shown_ = Coin::Content::loading;

    QLabel* title_ = nullptr;
    QWidget* balance_ = nullptr; // a line that shrinks its type to fit
    QLabel* dollars_ = nullptr;
    QWidget* actions_ = nullptr;
    QVBoxLayout* actionsSlot_ = nullptr;
    SearchField* search_ = nullptr;
    FilterPills* pills_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* contentSlot_ = nullptr;
};

} // namespace tarvel
