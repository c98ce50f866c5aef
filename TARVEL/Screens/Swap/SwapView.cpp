/*
 * Runs the swap page in one scrolling column: two coin boxes with a direction button, a coin
 * picker that unrolls in place, a route or bridge section, an error line, progress and result
 * cards, the action button and a foot note. Its state is the two coin ids, the typed amount text,
 * the side whose picker is open, the running flag and the last move's results. setPair and
 * setAmount change the pair or the amount, restart the quote through requote and end in redraw.
 * Picker toggles call redraw directly. redraw rebuilds every visible part from SwapRules and the
 * model, and also runs on signals from the quotes and the model. run hands a move to the model,
 * whose callbacks update the status and end in moveEnded.
 */
#include "TARVEL/Screens/Swap/SwapView.hpp"

#include "TARVEL/Chain/Catalogue/AmountText.hpp"
#include "TARVEL/Kit/Buttons.hpp"
#include "TARVEL/Kit/Keyboard.hpp"
#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/Motion.hpp"
#include "TARVEL/Kit/PageScroll.hpp"
#include "TARVEL/Kit/Spinner.hpp"
#include "TARVEL/Kit/Texts.hpp"
#include "TARVEL/Model/SwapQuotes.hpp"
#include "TARVEL/Model/WalletModel.hpp"
#include "TARVEL/Screens/Picker/AssetPicker.hpp"
#include "TARVEL/Screens/Swap/SwapParts.hpp"
#include "TARVEL/Screens/Swap/SwapResults.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <initializer_list>

namespace tarvel {

namespace {

constexpr int boxPadding = 12;
constexpr int boxSpacing = 8;
// Both the amount field's font and the estimate's fitted text use this size, so the figures in the
// two boxes match.
constexpr int amountSize = 24;
// The picker unrolls down out of its own top edge as it fades in, and rolls back up as it fades
// out; closed, it takes no room and no spacing.
constexpr Motion::Entrance pickerEntrance{.fromTop = true};
// The direction button sits between the boxes, reaching 8 into the page's 14 of spacing on
// either side.
constexpr int directionGap = 14 - 8;

using SwapRules::Side;

QString qtext(const std::string& text)
{
    return QString::fromStdString(text);
}

void clear(QVBoxLayout& slot)
{
    // takeAt(0) runs until it returns null, which empties the layout, spacers included. Only
    // widget items are scheduled for deletion, and every layout item is freed.
    while (auto* item = slot.takeAt(0)) {
        if (auto* widget = item->widget()) {
            // Later, not now: it may be in the middle of its own click. Out of the page at once.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace

// This constructor creates its own quotes object. The other constructor accepts one from the
// caller, and both reparent it to the view.
SwapView::SwapView(WalletModel& model, QWidget* parent) : SwapView(model, new SwapQuotes, parent) {}

SwapView::SwapView(WalletModel& model, SwapQuotes* quotes, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , quotes_(quotes)
{
    setObjectName(QStringLiteral("SwapView"));
    // Parented to the view, so it is deleted along with it.
    quotes_->setParent(this);
    // build() must run before the connections, because redraw uses the widgets it creates.
    build();
    connect(quotes_, &SwapQuotes::changed, this, &SwapView::redraw);
    // Each of these model signals only triggers a full redraw; none of them restarts the quote.
    for (auto changed : {&WalletModel::balancesChanged, &WalletModel::accountChanged,
                         &WalletModel::bridgeVaultsChanged, &WalletModel::errorMessageChanged,
                         &WalletModel::statusChanged})
        connect(&model_, changed, this, &SwapView::redraw);
    // A coin page's coin first, so the first quote is for the pair the page shows.
    takeSwapFrom();
    requote();
}

// The ids are kept as strings, and the Asset is looked up again on every call.
Asset SwapView::fromAsset() const { return Asset::findOrOwnCoin(fromID_); }
Asset SwapView::toAsset() const { return Asset::findOrOwnCoin(toID_); }
SwapRules::Plan SwapView::plan() const { return SwapRules::plan(fromAsset(), toAsset()); }
AssetPicker* SwapView::picker() const { return picker_; }

void SwapView::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new PageScroll(this);
    layout->addWidget(scroll_);

    auto* boxes = new QWidget;
    auto* boxColumn = new QVBoxLayout(boxes);
    boxColumn->setContentsMargins(0, 0, 0, 0);
    boxColumn->setSpacing(directionGap);
    boxColumn->addWidget(sideBox(Side::from));
    direction_ = new DirectionButton(boxes);
    direction_->setObjectName(QStringLiteral("direction"));
    connect(direction_, &QAbstractButton::clicked, this, &SwapView::flip);
    boxColumn->addWidget(direction_, 0, Qt::AlignHCenter);
    boxColumn->addWidget(sideBox(Side::to));
    scroll_->add(boxes);

    pickerHolder_ = new QWidget;
    pickerSlot_ = new QVBoxLayout(pickerHolder_);
    pickerSlot_->setContentsMargins(0, 0, 0, 0);
    pickerHolder_->hide();
    scroll_->add(pickerHolder_);

    routeSection_ = new QWidget;
    routeSection_->setObjectName(QStringLiteral("routeSection"));
    routeSlot_ = new QVBoxLayout(routeSection_);
    routeSlot_->setContentsMargins(0, 0, 0, 0);
    scroll_->add(routeSection_);

    error_ = new ErrorLine;
    error_->setObjectName(QStringLiteral("error"));
    scroll_->add(error_);

    // The move's progress line and result cards, each an item of the page's column.
    resultSlot_ = &scroll_->column();

    action_ = new PrimaryButton(QString());
    action_->setObjectName(QStringLiteral("action"));
    connect(action_, &QAbstractButton::clicked, this, &SwapView::run);
    scroll_->add(action_);

    note_ = new FinePrint(QString());
    note_->setObjectName(QStringLiteral("note"));
    scroll_->add(note_);
    // The stretch keeps the content at the top when the page is taller than the content.
    scroll_->column().addStretch();
}

QWidget* SwapView::sideBox(Side side)
{
    const bool source = side == Side::from;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(boxSpacing);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(new LineText(source ? QStringLiteral("From") : QStringLiteral("To"),
                                   Look::font(11, Look::Weight::medium), Look::secondary(*content), content));
    header->addStretch();
    auto* balance = new LineText(QString(), Look::withTabularDigits(Look::font(11)), Look::secondary(*content), content);
    balance->setObjectName(source ? QStringLiteral("fromBalance") : QStringLiteral("toBalance"));
    header->addWidget(balance);
    column->addLayout(header);

    auto* amountRow = new QHBoxLayout;
    amountRow->setSpacing(10);
    auto* coin = new CoinButton(Asset::findOrOwnCoin(source ? fromID_ : toID_), content);
    coin->setObjectName(source ? QStringLiteral("fromCoin") : QStringLiteral("toCoin"));
    // Clicking the same side's coin again closes the picker.
    connect(coin, &QAbstractButton::clicked, this, [this, side] { togglePicker(side); });
    amountRow->addWidget(coin);
    amountRow->addStretch();
    column->addLayout(amountRow);

    if (source) {
        max_ = new LinkButton(QStringLiteral("Max"), Look::font(11), QColor(), content);
        max_->setObjectName(QStringLiteral("max"));
        connect(max_, &QAbstractButton::clicked, this, &SwapView::fillMax);
        header->addWidget(max_);
        amountEdit_ = new QLineEdit(content);
        amountEdit_->setObjectName(QStringLiteral("amount"));
        amountEdit_->setPlaceholderText(QStringLiteral("0"));
        amountEdit_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        amountEdit_->setFrame(false);
        amountEdit_->setFont(Look::withTabularDigits(Look::font(amountSize, Look::Weight::semibold)));
        amountEdit_->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
        amountEdit_->setAccessibleName(QStringLiteral("Amount"));
        ringAround(*amountEdit_);
        QPalette palette = amountEdit_->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        amountEdit_->setPalette(palette);
        // textEdited fires only for user edits, not for setText. The setText inside setAmount
        // therefore does not call setAmount again.
        connect(amountEdit_, &QLineEdit::textEdited, this, &SwapView::setAmount);
        amountRow->addWidget(amountEdit_, 1);
        fromCoin_ = coin;
        fromBalance_ = balance;
    } else {
        estimate_ = new FittedText(amountSize, content);
        estimate_->setObjectName(QStringLiteral("estimate"));
        amountRow->addWidget(estimate_, 1);
        toCoin_ = coin;
        toBalance_ = balance;
    }
    auto* box = new Card(content, boxPadding);
    box->setObjectName(source ? QStringLiteral("fromBox") : QStringLiteral("toBox"));
    return box;
}

void SwapView::takeSwapFrom()
{
    const auto& swapFrom = model_.swapFrom();
    // The model's coin is used once: it is cleared in the model, so a later call does not take it
    // again.
    const auto pair = SwapRules::takeSwapFrom(swapFrom, {fromID_, toID_});
    if (swapFrom)
        model_.setSwapFrom(std::nullopt);
    fromID_ = pair.from;
    toID_ = pair.to;
}

void SwapView::setPair(std::string fromID, std::string toID)
{
    // changed is worked out before the ids are moved in. Routes are cleared either way. Only a
    // real change restarts the quote; otherwise a redraw shows the cleared routes.
    const bool changed = fromID != fromID_ || toID != toID_;
    fromID_ = std::move(fromID);
    toID_ = std::move(toID);
    quotes_->clearRoutes();
    if (changed)
        requote();
    else
        redraw();
}

void SwapView::setAmount(const QString& typed)
{
    // Max and moveEnded pass text the field does not show yet. A typed change already matches the
    // field.
    if (amountEdit_->text() != typed)
        amountEdit_->setText(typed);
    // The same text again does nothing, so it starts no new quote and does not drop the result
    // cards.
    if (typed == amount_)
        return;
    amount_ = typed;
    requote();
}

// The two coins trade places: each glides from the other box into its own, with its balance.
void SwapView::flip()
{
    // setPair runs first, so the coins already show their new assets when tradePlaces animates
    // them.
    setPair(toID_, fromID_);
    Motion::tradePlaces(*fromCoin_, *toCoin_, Motion::panelSpring());
    Motion::tradePlaces(*fromBalance_, *toBalance_, Motion::panelSpring());
}

void SwapView::togglePicker(Side side)
{
    // The same side again closes the picker; the other side switches the picker to that side.
    picking_ = picking_ == side ? std::nullopt : std::optional(side);
    redraw();
}

void SwapView::pick(const std::string& assetID)
{
    // A pick when no side is open goes to the source.
    const Side side = picking_.value_or(Side::from);
    picking_.reset();
    // before is a copy, because setPair moves the new ids into the members.
    const std::string before = side == Side::to ? toID_ : fromID_;
    if (side == Side::to)
        setPair(fromID_, assetID);
    else
        setPair(assetID, toID_);
    // The coin picked comes into its box as the picker rolls up.
    if (assetID != before)
        Motion::fadeIn(side == Side::to ? *toCoin_ : *fromCoin_, Motion::panelSpring());
}

void SwapView::fillMax()
{
    // Nothing happens when the balance is unknown or not above zero.
    if (const auto max = SwapRules::maxAmount(model_.balance(fromAsset())))
        setAmount(qtext(*max));
}

void SwapView::requote()
{
    // moveEnded sets keepResult_ just before it clears the amount, so that one requote keeps the
    // result cards. Any other requote drops them.
    if (keepResult_) {
        keepResult_ = false;
    } else {
        done_.reset();
        movedOut_.reset();
    }
    const SwapRules::Plan plan = this->plan();
    const std::string amount = typedAmount(amount_.toStdString());
    const auto addresses = model_.addresses();
    // A plan that is not a swap, an empty or zero amount, or missing addresses restarts the quotes
    // with no ask.
    if (SwapRules::quotable(plan, amount, addresses.has_value()))
        quotes_->restart(SwapQuotes::Ask{fromAsset(), toAsset(), amount, *addresses});
    else
        quotes_->restart(std::nullopt);
    redraw();
}

void SwapView::run()
{
    const SwapRules::Plan plan = this->plan();
    // This is the same test that sets the button's enabled state, plus the button's busy flag. A
    // click while quoting or running therefore does nothing.
    if (!primaryButtonTakesClicks(action_->busy(), SwapRules::canRun(actionInput(plan))))
        return;
    const auto kind = SwapRules::moveKind(plan);
    if (!kind)
        return;
    SwapMove move{*kind, fromAsset(), toAsset(), typedAmount(amount_.toStdString()), std::nullopt};
    if (*kind == SwapMove::Kind::swap) {
        // A swap uses the first route, the same one the estimate and the route box show.
        if (quotes_->routes().empty())
            return;
        move.route = quotes_->routes().front();
    }
    SwapMoveWatch watch{
        [this](const std::string& status) {
            status_ = status;
            redraw();
        },
        [this](std::optional<SwapMoveResult> result) { moveEnded(result); },
    };
    // running_ is set before the call, so any redraw during it shows the move as running. If the
    // model refuses to start, the flag is reset.
    running_ = true;
    if (!model_.startSwapMove(std::move(move), this, std::move(watch)))
        running_ = false;
    redraw();
}

void SwapView::moveEnded(const std::optional<SwapMoveResult>& result)
{
    if (result) {
        // Each part of the result replaces its card only when present. A missing result still ends
        // the running state.
        if (result->done)
            done_ = result->done;
        if (result->movedOut)
            movedOut_ = result->movedOut;
        // Clearing the amount starts a requote that would drop the new cards, so keepResult_ tells
        // that requote to keep them. When the amount is already empty, no requote happens and the
        // flag stays unset.
        if (!amount_.isEmpty()) {
            keepResult_ = true;
            setAmount(QString());
        }
    }
    running_ = false;
    redraw();
}

SwapRules::ActionInput SwapView::actionInput(const SwapRules::Plan& plan) const
{
    const Asset from = fromAsset();
    return {plan,
            from,
            toAsset(),
            SwapRules::amountValue(typedAmount(amount_.toStdString())),
            model_.balance(from),
            running_,
            quotes_->routes().size(),
            walletKind(model_.status())};
}

void SwapView::redraw()
{
    const SwapRules::Plan plan = this->plan();
    const Asset from = fromAsset();
    const Asset to = toAsset();
    drawSide(Side::from);
    drawSide(Side::to);

    const Decimal amount = SwapRules::amountValue(typedAmount(amount_.toStdString()));
    estimate_->setText(
        qtext(SwapRules::estimate(plan, from, to, amount, quotes_->routes(), model_.bridgeVaults())));
    // For a swap with no routes yet, the "0" estimate is drawn in the tertiary colour.
    const bool quiet = plan.kind == SwapRules::Plan::Kind::swap && quotes_->routes().empty();
    estimate_->setColor(quiet ? Look::tertiary(*this) : Look::primary(*this));

    drawPicker();
    drawRouteSection(plan);
    // An error from the quotes takes precedence over the model's error.
    error_->setText(quotes_->error() ? quotes_->error() : model_.errorMessage());
    drawResults();

    const auto input = actionInput(plan);
    action_->setText(qtext(SwapRules::actionTitle(input)));
    // The button also shows as busy while a quote is being fetched.
    action_->setBusy(running_ || quotes_->quoting());
    action_->setActionEnabled(SwapRules::canRun(input));
    const std::string note = SwapRules::footNote(plan);
    note_->setText(qtext(note));
    note_->setVisible(!note.empty());
}

void SwapView::drawSide(Side side)
{
    const bool source = side == Side::from;
    const Asset asset = source ? fromAsset() : toAsset();
    CoinButton& coin = source ? *fromCoin_ : *toCoin_;
    // The button only gets a new asset when the asset has changed.
    if (coin.asset() != asset)
        coin.setAsset(asset);
    const auto balance = model_.balance(asset);
    (source ? fromBalance_ : toBalance_)->setText(qtext(SwapRules::balanceText(balance, asset)));
    if (source)
        max_->setVisible(SwapRules::maxAmount(balance).has_value());
}

void SwapView::drawPicker()
{
    if (!picking_) {
        if (picker_)
            closePicker();
        return;
    }
    // opening is true only when no picker existed before this call. Only then does the holder
    // animate in and take over the Escape key.
    const bool opening = picker_ == nullptr;
    const bool source = *picking_ == Side::from;
    const std::string& exclude = source ? toID_ : fromID_;
    // onlyHeld matches the source side. A mismatch means the picker from the other box is open.
    if (picker_ && picker_->onlyHeld() != source) {
        // The other side's button while a picker is open: a new picker, with an empty search.
        pickerSlot_->removeWidget(picker_);
        picker_->hide();
        picker_->deleteLater();
        picker_ = nullptr;
    }
    if (!picker_) {
        picker_ = new AssetPicker(model_);
        picker_->setObjectName(QStringLiteral("picker"));
        picker_->setOnlyHeld(source);
        connect(picker_, &AssetPicker::picked, this, &SwapView::pick);
        pickerSlot_->addWidget(picker_);
    }
    // The other side's coin is passed as excluded, so one coin cannot be picked for both sides.
    if (picker_->exclude() != exclude)
        picker_->setExclude(exclude);
    if (opening) {
        Motion::enter(*pickerHolder_, pickerEntrance, Motion::panelSpring());
        // Closed by Escape, it hands the keyboard back to the button that opened it.
        Escape::whileOpen(
            *pickerHolder_,
            [this] {
                if (picking_)
                    togglePicker(*picking_);
            },
            [this]() -> QWidget* {
                if (!picking_)
                    return nullptr;
                return *picking_ == Side::from ? fromCoin_ : toCoin_;
            });
    }
}

void SwapView::closePicker()
{
    // A QPointer lets drop see null if the picker is deleted elsewhere before the animation ends.
    QPointer<AssetPicker> closing = picker_;
    picker_ = nullptr;
    Escape::closed(*pickerHolder_);
    // Later, not now: the picker may be in the middle of its own click.
    const auto drop = [closing] {
        if (closing) {
            closing->hide();
            closing->deleteLater();
        }
    };
    // When leave returns no animation, drop runs at once.
    if (QPropertyAnimation* rolling = Motion::leave(*pickerHolder_, pickerEntrance, Motion::panelSpring()))
        connect(rolling, &QAbstractAnimation::finished, this, drop);
    else
        drop();
}

void SwapView::drawRouteSection(const SwapRules::Plan& plan)
{
    // The section is rebuilt from scratch on every redraw.
    clear(*routeSlot_);
    const Asset to = toAsset();
    QWidget* shown = nullptr;
    switch (plan.kind) {
    case SwapRules::Plan::Kind::swap:
        // A swap shows the best route's box, a spinner row while quoting, or nothing at all.
        if (!quotes_->routes().empty()) {
            shown = new Card(lineBox(SwapRules::routeLines(quotes_->routes().front(), quotes_->routes().size(), to)),
                             boxPadding);
            shown->setObjectName(QStringLiteral("routeBox"));
        } else if (quotes_->quoting()) {
            shown = new QWidget;
            shown->setObjectName(QStringLiteral("finding"));
            auto* row = new QHBoxLayout(shown);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(8);
            row->addWidget(new Spinner(12, shown));
            row->addWidget(new LineText(QStringLiteral("Finding the best route…"), Look::font(12), Look::secondary(*shown),
                                        shown));
            row->addStretch();
        }
        break;
    case SwapRules::Plan::Kind::deposit:
    case SwapRules::Plan::Kind::withdraw:
        shown = new Card(lineBox(SwapRules::bridgeLines(plan, to)), boxPadding);
        shown->setObjectName(QStringLiteral("bridgeBox"));
        break;
    case SwapRules::Plan::Kind::message:
        shown = new FinePrint(qtext(plan.message));
        shown->setObjectName(QStringLiteral("planMessage"));
        break;
    }
    // An empty section is hidden so it takes no room.
    routeSection_->setVisible(shown != nullptr);
    if (shown)
        routeSlot_->addWidget(shown);
}

void SwapView::drawResults()
{
    // In the order progress, submitted, moved, just before the action button.
    const auto place = [this](QWidget* widget, std::initializer_list<QWidget*> after) {
        // place inserts the widget before the first non-null widget in after, or before action_ if
        // they are all null. Progress goes before submitted_ if it exists, otherwise before
        // moved_, otherwise before action_.
        QWidget* before = action_;
        for (QWidget* next : after)
            if (next) {
                before = next;
                break;
            }
        resultSlot_->insertWidget(resultSlot_->indexOf(before), widget);
    };
    const auto drop = [](auto*& widget) {
        if (!widget)
            return;
        // Later, not now: a card's link may be in the middle of its click.
        widget->hide();
        widget->setParent(nullptr);
        widget->deleteLater();
        widget = nullptr;
    };

    // The progress line shows only while a move runs and a status has arrived. Otherwise it is
    // dropped.
    if (running_ && status_) {
        if (!progress_) {
            progress_ = new SwapProgressLine(qtext(*status_));
            progress_->setObjectName(QStringLiteral("progress"));
            place(progress_, {submitted_, moved_});
        }
        progress_->setStatus(qtext(*status_));
    } else {
        drop(progress_);
    }

    // The result is compared with the one already shown, so repeated redraws do not rebuild the
    // card. A new result replaces it.
    if (done_ != shownDone_) {
        drop(submitted_);
        shownDone_ = done_;
        if (done_) {
            submitted_ = new SwapSubmittedCard(model_, *done_);
            submitted_->setObjectName(QStringLiteral("submitted"));
            place(submitted_, {moved_});
        }
    }
    if (movedOut_ != shownMovedOut_) {
        drop(moved_);
        shownMovedOut_ = movedOut_;
        if (movedOut_) {
            moved_ = new SwapMovedCard(model_, *movedOut_);
            moved_->setObjectName(QStringLiteral("moved"));
            // The moved card comes last, just before action_.
            place(moved_, {});
        }
    }
}

} // namespace tarvel
