#pragma once

// The swap page: the coin to swap from with the typed amount, the direction button, the coin to
// receive with the estimated result, the inline picker of one side, the best route (or the
// bridge's terms), the error line, the move's progress and result, the action button and the
// fine print. The kind of move follows from the pair (SwapRules::plan). Routes are quoted by the
// page's SwapQuotes whenever the pair or the amount changes; the move itself is the model's
// (startSwapMove), which reports back only while the page lives.
//
// The page keeps its own view state (the pair, the amount, the open picker, the move's status
// and result); leaving the page discards it, and the next visit starts from the default pair.

// Qt's header first: moc cannot read the standard library's <concepts> unless Qt's own headers
// came before it.
#include <QPointer>
#include <QString>
#include <QWidget>

#ifndef Q_MOC_RUN
#include "TARVEL/Model/SwapMoves.hpp"
#include "TARVEL/Screens/Swap/SwapRules.hpp"
#endif

#include <optional>
#include <string>

class QLineEdit;
class QVBoxLayout;

namespace tarvel {

class AssetPicker;
class CoinButton;
class DirectionButton;
class ErrorLine;
class FinePrint;
class FittedText;
class LineText;
class LinkButton;
class PageScroll;
class PrimaryButton;
class SwapMovedCard;
class SwapProgressLine;
class SwapQuotes;
class SwapSubmittedCard;
class WalletModel;

class SwapView : public QWidget {
    Q_OBJECT

public:
    // Quotes through the aggregator on the real clock.
    explicit SwapView(WalletModel& model, QWidget* parent = nullptr);
    // Quotes through `quotes`, which the page takes over (tests give it a hand-moved clock).
    SwapView(WalletModel& model, SwapQuotes* quotes, QWidget* parent = nullptr);

    // The view state.
    const std::string& fromID() const { return fromID_; }
    const std::string& toID() const { return toID_; }
    const QString& amount() const { return amount_; }
    std::optional<SwapRules::Side> picking() const { return picking_; }
    bool running() const { return running_; }
    const std::optional<std::string>& status() const { return status_; }
    const std::optional<SentTx>& done() const { return done_; }
    const std::optional<NetTx>& movedOut() const { return movedOut_; }
    SwapQuotes& quotes() const { return *quotes_; }

    Asset fromAsset() const;
    Asset toAsset() const;
    SwapRules::Plan plan() const;

    // The page's actions.
    void setAmount(const QString& typed);
    void flip();
    void togglePicker(SwapRules::Side side);
    void pick(const std::string& assetID);
    void fillMax();
    // Starts the move the button offers; does nothing while the button takes no clicks.
    void run();
    // The end of the page's move, as the model reports it: a result stays on the page and the
    // amount is cleared; without one, the amount stays for another try.
    void moveEnded(const std::optional<SwapMoveResult>& result);

    // The parts tests look at.
    QLineEdit& amountEdit() const { return *amountEdit_; }
    FittedText& estimateText() const { return *estimate_; }
    PrimaryButton& actionButton() const { return *action_; }
    ErrorLine& errorLine() const { return *error_; }
    FinePrint& note() const { return *note_; }
    // The open picker; none while closed.
    AssetPicker* picker() const;
    QWidget& routeSection() const { return *routeSection_; }
    SwapProgressLine* progressLine() const { return progress_; }
    SwapSubmittedCard* submittedCard() const { return submitted_; }
    SwapMovedCard* movedCard() const { return moved_; }

private:
    void build();
    QWidget* sideBox(SwapRules::Side side);
    void takeSwapFrom();
    void setPair(std::string fromID, std::string toID);
    // The quoting run for the current pair and amount.
    void requote();
    void redraw();
    void drawSide(SwapRules::Side side);
    void drawPicker();
    void closePicker();
    void drawRouteSection(const SwapRules::Plan& plan);
    void drawResults();
    SwapRules::ActionInput actionInput(const SwapRules::Plan& plan) const;

    WalletModel& model_;
    SwapQuotes* quotes_;

    std::string fromID_{SwapRules::defaultFrom};
    std::string toID_{SwapRules::defaultTo};
    QString amount_;
    std::optional<SwapRules::Side> picking_;
    std::optional<std::string> status_;
    std::optional<SentTx> done_;
    std::optional<NetTx> movedOut_;
    bool running_ = false;
    // Set when the page clears the amount after a successful move: the quoting run this starts
    // leaves the move's result on the page.
    bool keepResult_ = false;

    PageScroll* scroll_ = nullptr;
    CoinButton* fromCoin_ = nullptr;
    CoinButton* toCoin_ = nullptr;
    LineText* fromBalance_ = nullptr;
    LineText* toBalance_ = nullptr;
    LinkButton* max_ = nullptr;
    QLineEdit* amountEdit_ = nullptr;
    FittedText* estimate_ = nullptr;
    DirectionButton* direction_ = nullptr;
    QWidget* pickerHolder_ = nullptr;
    QVBoxLayout* pickerSlot_ = nullptr;
    QPointer<AssetPicker> picker_;
    QWidget* routeSection_ = nullptr;
    QVBoxLayout* routeSlot_ = nullptr;
    ErrorLine* error_ = nullptr;
    QVBoxLayout* resultSlot_ = nullptr;
    SwapProgressLine* progress_ = nullptr;
    SwapSubmittedCard* submitted_ = nullptr;
    SwapMovedCard* moved_ = nullptr;
    // What the two cards show, to make them anew only when it changes.
    std::optional<SentTx> shownDone_;
    std::optional<NetTx> shownMovedOut_;
    PrimaryButton* action_ = nullptr;
    FinePrint* note_ = nullptr;
};

} // namespace tarvel
