/*
 * Builds one coin's page as a scrolling column of header, action buttons, search field, direction
 * pills and a content slot, and keeps each part current by redrawing it on the wallet model's
 * signals. A filter or search change stores the new value in kind_ or q_ and rebuilds only the
 * content. Coin::content picks what the content slot shows from the asset, history_, kind_ and q_,
 * and a matching builder makes it from scratch every time. For a coin of another network the
 * constructor starts one background read through reader_; its lines or its failure land in
 * history_, and the content is redrawn.
 */
#include "TARVEL/Screens/Coin/TokenPage.hpp"

#include "TARVEL/Kit/Buttons.hpp"
#include "TARVEL/Kit/CoinIcons.hpp"
#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/PageScroll.hpp"
#include "TARVEL/Kit/Pasteboard.hpp"
#include "TARVEL/Kit/Spinner.hpp"
#include "TARVEL/Kit/Texts.hpp"
#include "TARVEL/Model/Async.hpp"
#include "TARVEL/Model/ErrorText.hpp"
#include "TARVEL/Model/WalletModel.hpp"
#include "TARVEL/Screens/Activity/HistoryParts.hpp"
#include "TARVEL/Screens/Security/ScreenParts.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace tarvel {

namespace {

constexpr int headerSpacing = 8;
constexpr int iconSize = 52;
constexpr int balanceSize = 28;
// The gap between day sections, and between a section's caption and its card.
constexpr int sectionSpacing = 14;

QString qs(const std::string& text) { return QString::fromStdString(text); }

// One centred line that gives up to half its type size before it cuts the text: a long balance
// still reads whole.
class FittedLine final : public QWidget {
public:
    // Expands sideways but keeps a fixed height of one line of font_, so the width the layout
    // gives decides how far paintEvent shrinks the type.
    FittedLine(const QFont& font, QWidget* parent) : QWidget(parent), font_(font)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QString text() const { return text_; }
    void setText(const QString& text)
    {
        text_ = text;
        setAccessibleName(text);
        update();
    }
    // The hint asks for the whole text at full size, but the zero minimum width lets the layout
    // squeeze the line; paintEvent then fits the text to whatever width it gets.
    QSize sizeHint() const override { return {Look::textWidth(font_, text_), QFontMetrics(font_).height()}; }
    QSize minimumSizeHint() const override { return {0, QFontMetrics(font_).height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QFont font = font_;
        // Shrinks one pixel at a time but never below half the set size: from 28 px it stops at
        // 14. If the text is still wider than the widget at that size, the elision cuts its end.
        const int smallest = font_.pixelSize() / 2;
        while (font.pixelSize() > smallest && Look::textWidth(font, text_) > width())
            font.setPixelSize(font.pixelSize() - 1);
        QPainter painter(this);
        painter.setFont(font);
        painter.setPen(Look::primary(*this));
        const QString shown = QFontMetrics(font).elidedText(text_, Qt::ElideRight, width());
        painter.drawText(rect(), Qt::AlignCenter, shown);
    }

private:
    QFont font_;
    QString text_;
};

QLabel* centredLabel(const QString& text, const QFont& font, Tone tone, QWidget* parent)
{
    QLabel* label = newLabel(text, font, tone, false, parent);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

// A layout with no margins, installed on owner; spacing is the gap between its items.
QVBoxLayout* bareColumn(QWidget* owner, int spacing)
{
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

// Empties a slot; its widgets go later, not now: a click of theirs may have led here.
void clearSlot(QVBoxLayout& slot)
{
    // takeAt(0) returns null once the layout is empty, which ends the loop. The layout item is
    // deleted at once. Its widget is hidden now so it vanishes at once, and deleted later.
    while (auto* item = slot.takeAt(0)) {
        if (auto* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace

void copyAddress(WalletModel& model, const std::string& address)
{
    copyToPasteboard(qs(address), false);
    model.showToast(QStringLiteral("Address copied"));
}

// The header is built before the redraws because it makes title_, balance_ and dollars_, which
// redrawHeader fills. Each part is drawn once, then the history read starts.
TokenPage::TokenPage(WalletModel& model, Asset asset, QWidget* parent, Coin::HistoryReader reader)
    : QWidget(parent), model_(model), asset_(std::move(asset)), reader_(std::move(reader))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new PageScroll(this);
    layout->addWidget(page);

    page->add(header());

    actions_ = new QWidget;
    actionsSlot_ = bareColumn(actions_, 0);
    page->add(actions_);

    search_ = new SearchField(QStringLiteral("Search address or hash"));
    search_->setObjectName(QStringLiteral("search"));
    connect(search_, &SearchField::textChanged, this, &TokenPage::setQuery);
    page->add(search_);

    // The pills carry plain ints, so each Coin::Kind is cast to int here and cast back in the
    // selected handler.
    std::vector<std::pair<int, QString>> options;
    for (const auto& [kind, label] : Coin::kindPills())
        options.emplace_back(static_cast<int>(kind), label);
    pills_ = new FilterPills(std::move(options), static_cast<int>(kind_));
    pills_->setObjectName(QStringLiteral("filter"));
    connect(pills_, &FilterPills::selected, this, [this](int value) { setKind(static_cast<Coin::Kind>(value)); });
    page->add(pills_);

    content_ = new QWidget;
    contentSlot_ = bareColumn(content_, 0);
    page->add(content_);
    page->column().addStretch();

    // A change of balance, price or account touches only the header's texts. A status change
    // rebuilds the action buttons, which are made from model_.addresses().
    for (auto signal : {&WalletModel::balancesChanged, &WalletModel::pricesChanged, &WalletModel::accountChanged})
        connect(&model_, signal, this, &TokenPage::redrawHeader);
    connect(&model_, &WalletModel::statusChanged, this, &TokenPage::redrawActions);
    // Redraws only: the other networks' history is read once per page.
    for (auto signal : {&WalletModel::accountChanged, &WalletModel::statusChanged, &WalletModel::networkChanged,
                        &WalletModel::contactsChanged, &WalletModel::accountProblemChanged})
        connect(&model_, signal, this, &TokenPage::redrawContent);

    redrawHeader();
    redrawActions();
    redrawContent();
    loadHistory();
}

void TokenPage::setKind(Coin::Kind kind)
{
    // The pills are set here as well, so a call from code and a tap on a pill leave them in the
    // same state.
    kind_ = kind;
    pills_->setSelection(static_cast<int>(kind));
    redrawContent();
}

void TokenPage::setQuery(const QString& q)
{
    q_ = q;
    redrawContent();
}

// ---- Header and actions

QWidget* TokenPage::header()
{
    auto* header = new QWidget;
    auto* column = bareColumn(header, headerSpacing);
    column->addWidget(new TokenIcon(asset_, iconSize, Pictures::bundled(), header), 0, Qt::AlignHCenter);
    title_ = centredLabel(Coin::title(asset_), Look::font(13), Tone::secondary, header);
    column->addWidget(title_);
    balance_ = new FittedLine(Look::withTabularDigits(Look::font(balanceSize, Look::Weight::semibold)), header);
    column->addWidget(balance_);
    dollars_ = centredLabel(QString(), Look::withTabularDigits(Look::font(13)), Tone::secondary, header);
    column->addWidget(dollars_);
    return header;
}

void TokenPage::redrawHeader()
{
    const auto balance = model_.balance(asset_);
    // balance_ is declared as a plain QWidget, but header() always makes it a FittedLine, and that
    // is what makes this cast hold.
    static_cast<FittedLine*>(balance_)->setText(Coin::balanceText(asset_, balance));
    const auto dollars = Coin::dollarText(asset_, balance, model_.price(asset_));
    dollars_->setText(dollars.value_or(QString()));
    // The label is hidden when dollarText gives none, for instance for the own chain's coin or
    // without a price; dollarText() below reads this visibility.
    dollars_->setVisible(dollars.has_value());
}

void TokenPage::redrawActions()
{
    // The old buttons are only scheduled for deletion, since a click on one of them may be what
    // led here.
    clearSlot(*actionsSlot_);
    auto* bar = new QWidget(actions_);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(0);
    for (const Coin::ActionEntry& entry : Coin::actions(asset_, model_.addresses())) {
        auto* button = new ActionButton(entry.title, entry.symbol, bar);
        // The title doubles as the object name, which is how actionButton(title) finds the button.
        button->setObjectName(entry.title);
        // The action is captured by value because entry belongs to a temporary vector that is gone
        // before any click.
        connect(button, &QAbstractButton::clicked, this, [this, action = entry.action] { runAction(action); });
        row->addWidget(button, 1, Qt::AlignVCenter);
    }
    actionsSlot_->addWidget(bar);
}

void TokenPage::runAction(Coin::Action action)
{
    using Kind = WalletModel::Page::Kind;
    switch (action) {
    case Coin::Action::send:
        // The model's send state is reset before this coin is set as the one to send. Receive
        // changes pages only and passes no coin.
        model_.resetSend();
        model_.setSendAsset(asset_.id);
        model_.go(Kind::send);
        return;
    case Coin::Action::receive:
        model_.go(Kind::receive);
        return;
    case Coin::Action::swap:
        model_.setSwapFrom(asset_.id);
        model_.go(Kind::swap);
        return;
    case Coin::Action::explorer:
        model_.openExternal(Coin::explorerLink(asset_, model_.addresses()));
        return;
    }
}

// ---- History

void TokenPage::loadHistory()
{
    const auto addresses = model_.addresses();
    // There is no read for the own chain's coin, for a network without a history service, while
    // the addresses are unknown, or without a reader. history_ then keeps neither lines nor error.
    if (!Coin::readsHistory(asset_, addresses) || !reader_)
        return;
    // The page is the context: once it is gone the outcome is dropped, and the read keeps only
    // its own copies of what it needs.
    Async::run(this, [reader = reader_, asset = asset_, book = *addresses] { return reader(asset, book); },
               [this](Async::Outcome<std::vector<TokenTx>> outcome) {
                   // Only one of txs and err is ever set. The redraw that follows lets
                   // Coin::content move on from the spinner.
                   if (outcome.ok())
                       history_.txs = std::move(outcome.get());
                   else
                       history_.err = Coin::readFailure(userMessage(outcome.error()));
                   redrawContent();
               });
}

void TokenPage::redrawContent()
{
    // Every redraw rebuilds the whole content widget rather than updating it.
    clearSlot(*contentSlot_);
    contentSlot_->addWidget(buildContent());
}

QWidget* TokenPage::buildContent()
{
    // The chosen branch is kept in shown_, which shownContent() reports.
    shown_ = Coin::content(asset_, history_, kind_, q_);
    switch (shown_) {
    case Coin::Content::ownChainList:
        return ownChainList();
    case Coin::Content::bscNote:
        return bscNote();
    case Coin::Content::error: {
        auto* line = new ErrorLine;
        line->setText(history_.err);
        return line;
    }
    case Coin::Content::loading:
        return spinner();
    case Coin::Content::sections:
        return otherChainSections();
    case Coin::Content::empty:
        // Coin::content picks empty only after the error and spinner cases, so txs is known here.
        // anyLine is true when the read gave lines but the filter or search hid them all, which
        // gives "Nothing matches."
        return new EmptyNote(Coin::emptyText(asset_, !history_.txs->empty()));
    }
    return new QWidget;
}

QWidget* TokenPage::spinner()
{
    auto* box = new QWidget;
    auto* column = bareColumn(box, 0);
    column->setContentsMargins(0, 30, 0, 0);
    column->addWidget(new Spinner(18, box), 0, Qt::AlignHCenter);
    return box;
}

QWidget* TokenPage::otherChainSections()
{
    // Lines are filtered first, and only the kept ones are grouped into day sections by their
    // date.
    std::vector<TokenTx> kept;
    for (const TokenTx& line : *history_.txs)
        if (Coin::matches(line, kind_, q_))
            kept.push_back(line);
    auto* list = new QWidget;
    auto* column = bareColumn(list, sectionSpacing);
    // One clock serves both the grouping and the rows, so the day titles and the row times agree
    // on what now is.
    const auto clock = DayClock::current();
    for (const auto& day : groupByDay<TokenTx>(kept, [](const TokenTx& line) { return line.date; }, clock)) {
        std::vector<QWidget*> rows;
        for (const TokenTx& line : day.items)
            rows.push_back(tokenRow(line, clock));
        column->addWidget(daySection(day.title, rows));
    }
    return list;
}

QWidget* TokenPage::ownChainList()
{
    const auto addresses = model_.addresses();
    const auto& account = model_.account();
    // An account problem shows only when the addresses are known, no account was read, and the
    // model reports a problem. Any other missing address book or account shows the spinner.
    if (addresses && !account && model_.accountProblem()) {
        auto* line = new ErrorLine;
        line->setText(Coin::readFailure(*model_.accountProblem()));
        return line;
    }
    if (!addresses || !account)
        return spinner();
    // The wallet's evm address counts as the account's own address, and the network's bridge
    // address comes along with it.
    const auto lines = Coin::ownLines(account->transactions, addresses->evm, model_.network().bridge, contactNames(),
                                      kind_, q_);
    // "No activity yet." when the account has no transactions at all; "Nothing matches." when the
    // filter or search hid every one.
    if (lines.empty())
        return new EmptyNote(account->transactions.empty() ? QStringLiteral("No activity yet.")
                                                           : QStringLiteral("Nothing matches."));
    auto* list = new QWidget;
    auto* column = bareColumn(list, sectionSpacing);
    const auto clock = DayClock::current();
    // Own-chain lines are grouped by the time of their transaction.
    for (const auto& day : groupByDay<Activity::Line>(lines, [](const Activity::Line& l) { return l.t.time; }, clock)) {
        std::vector<QWidget*> rows;
        for (const auto& line : day.items)
            rows.push_back(ownRow(line, clock));
        column->addWidget(daySection(day.title, rows));
    }
    return list;
}

QWidget* TokenPage::daySection(const QString& title, const std::vector<QWidget*>& rows)
{
    // A caption above a card, with the rows stacked inside it with no gap; adding the rows to
    // bodyColumn reparents them to the body.
    auto* section = new QWidget;
    auto* column = bareColumn(section, sectionSpacing);
    auto* caption = new SectionTitle(title, section);
    caption->setContentsMargins(0, 4, 0, 0);
    column->addWidget(caption);
    auto* body = new QWidget;
    auto* bodyColumn = bareColumn(body, 0);
    for (QWidget* row : rows)
        bodyColumn->addWidget(row);
    column->addWidget(new Card(body, 10, section));
    return section;
}

QWidget* TokenPage::tokenRow(const TokenTx& line, const DayClock& clock)
{
    // The line's id becomes the row's object name, so a row can be found with findChild.
    auto* row = new TxRow(Coin::row(line, asset_, contactNames(), clock));
    row->setObjectName(qs(line.id));
    row->setContextMenuPolicy(Qt::CustomContextMenu);
    // A click opens the line's own link; the link is captured by value.
    connect(row, &QAbstractButton::clicked, this, [this, url = line.url] { model_.openExternal(url); });
    connect(row, &QWidget::customContextMenuRequested, this,
            [this, line, row](const QPoint& at) { showRowMenu(line, row->mapToGlobal(at)); });
    return row;
}

QWidget* TokenPage::ownRow(const Activity::Line& line, const DayClock& clock)
{
    auto* row = new TxRow(Coin::ownRow(line, clock));
    row->setObjectName(qs(line.t.hash));
    connect(row, &QAbstractButton::clicked, this,
            [this, t = line.t] { model_.openExternal(t.receiptURL(model_.network())); });
    return row;
}

void TokenPage::showRowMenu(const TokenTx& line, const QPoint& where)
{
    // exec blocks until an entry is picked or the menu is dismissed; the menu lives on the stack
    // and is gone when this returns.
    QMenu menu(this);
    menu.addAction(QStringLiteral("Copy transaction hash"), this, [this, hash = line.hash] {
        copyToPasteboard(qs(hash), false);
        model_.showToast(QStringLiteral("Hash copied"));
    });
    // Copy address is offered only when the line has a counterparty.
    if (line.counterparty)
        menu.addAction(QStringLiteral("Copy address"), this,
                       [this, address = *line.counterparty] { copyAddress(model_, address); });
    menu.exec(where);
}

QWidget* TokenPage::bscNote()
{
    auto* body = new QWidget;
    auto* column = bareColumn(body, 8);
    column->addWidget(new FinePrint(Coin::noHistoryNote(asset_.chain), body));
    // The button is added only when explorerLink gives a link for this coin.
    if (auto link = Coin::explorerLink(asset_, model_.addresses())) {
        auto* open = new SmallButton(QStringLiteral("Open history on BscScan"), body);
        open->setObjectName(QStringLiteral("openHistory"));
        connect(open, &QAbstractButton::clicked, this, [this, link] { model_.openExternal(link); });
        column->addWidget(open, 0, Qt::AlignLeft);
    }
    return new Card(body, 14);
}

Coin::ContactNames TokenPage::contactNames() const
{
    // The function captures this, so it is valid only while the page lives; the row builders call
    // it while they build.
    return [this](std::string_view address) { return model_.contactName(address); };
}

// ---- What is shown, for tests

QString TokenPage::titleText() const { return title_->text(); }
QString TokenPage::balanceText() const { return static_cast<FittedLine*>(balance_)->text(); }
QString TokenPage::dollarText() const
{
    // isVisibleTo(this) judges visibility relative to the page, so the text can be read even while
    // the page itself is not on screen; a hidden label reads as empty.
    return dollars_->isVisibleTo(this) ? dollars_->text() : QString();
}

QList<QAbstractButton*> TokenPage::actionButtons() const
{
    QList<QAbstractButton*> buttons;
    for (auto* button : actions_->findChildren<ActionButton*>())
        buttons << button;
    return buttons;
}

QAbstractButton* TokenPage::actionButton(const QString& title) const
{
    // The lookup goes by object name, which redrawActions sets to each entry's title.
    return actions_->findChild<ActionButton*>(title);
}

} // namespace tarvel
