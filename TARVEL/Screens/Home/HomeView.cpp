/*
 * Builds the wallet's home page once, in the constructor: a scrolling column of sections, with the
 * offline notice fixed below it. Each section builder stores pointers to the widgets that change
 * later. Model signals then reach four redraw methods (total, own coin, list, status), and each
 * reads the model afresh and sets text and visibility. Only the list of other-network coins is
 * rebuilt as new widgets, inside a slot that keeps its place in the page. The show-all switch is
 * the one state the view keeps; it is loaded from the model's settings and written back on each
 * toggle.
 */
#include "TARVEL/Screens/Home/HomeView.hpp"

#include "TARVEL/Chain/Catalogue/AmountText.hpp"
#include "TARVEL/Kit/Buttons.hpp"
#include "TARVEL/Kit/CoinIcons.hpp"
#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/Motion.hpp"
#include "TARVEL/Kit/PageScroll.hpp"
#include "TARVEL/Kit/Pictures.hpp"
#include "TARVEL/Kit/Rows.hpp"
#include "TARVEL/Kit/Spinner.hpp"
#include "TARVEL/Kit/Texts.hpp"
#include "TARVEL/Screens/Home/HomeRules.hpp"
#include "TARVEL/Screens/Home/UpdateCard.hpp"
#include "TARVEL/Screens/Security/ScreenParts.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSettings>
#include <QVBoxLayout>

#include <functional>
#include <tuple>

namespace tarvel {

namespace {

// A whole card that is one button: a tap anywhere on it, empty space included, counts.
class CardButton final : public Button {
public:
    // The content goes inside a Card that is a child of the button, and the layout has no margins,
    // so the card fills the button exactly.
    CardButton(QWidget* content, int padding, QWidget* parent) : Button(parent)
    {
        setCursor(Qt::PointingHandCursor);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* card = new Card(content, padding, this);
        // Without this, presses on the card or its content would land on those widgets and never
        // reach the button. With it, they pass through to the CardButton underneath.
        card->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(card);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

    // The button's own hint would ignore the card, so the size comes from the layout: the card's
    // hint, with zero margins added.
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    // Paints nothing of its own, so only the card's look shows.
    void paintEvent(QPaintEvent*) override {}
    // The focus outline follows the card's rounded shape rather than a plain rectangle.
    QPainterPath focusShape() const override { return Look::focusShape(rect(), Look::cardRadius - 1); }
};

// The layout is installed on `owner` at once. Callers that want margins set them afterwards, as
// actions() and statusLine() do.
QHBoxLayout* newRow(QWidget* owner, int spacing)
{
    auto* row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

// newLabel gives the primary tone, and then the palette's WindowText is replaced, so the colour
// passed in wins over that tone.
QLabel* coloredLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    QLabel* label = newLabel(text, font, Tone::primary, true, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// A symbol before a line of text, both in one colour.
QWidget* symbolLabel(const QString& symbol, const QString& text, const QFont& font, const QColor& color)
{
    auto* label = new QWidget;
    auto* row = newRow(label, 5);
    // The symbol is sized by the font's pixel size so that it stands as tall as the text.
    row->addWidget(new SymbolView(symbol, font.pixelSize(), color, label));
    // Stretch 1 gives the text all the leftover width, so the symbol keeps its own size.
    row->addWidget(coloredLabel(text, font, color, label), 1);
    return label;
}

} // namespace

// The list switch starts from the stored setting and is false when nothing is stored yet.
HomeView::HomeView(WalletModel& model, Updates* updates, QWidget* parent)
    : QWidget(parent), model_(model), showAll_(model.settings().value(QLatin1String(Home::showAllKey), false).toBool())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Every section except the offline notice goes into this scrolling page, in the order added
    // here.
    auto* page = new PageScroll(this);
    layout->addWidget(page);
    // Below the scrolling part: however long the list, and wherever it is scrolled to, the reason
    // for its dashes stays in view; and coming or going it moves nothing the pointer may be on.
    layout->addWidget(makeOfflineNotice());

    // With no update client, updateCard_ stays null, and updateCard() returns null.
    if (updates) {
        updateCard_ = new UpdateCard(*updates, page);
        page->add(updateCard_);
    }
    page->add(totalHeader());
    page->add(actions());
    error_ = new ErrorLine(page);
    page->add(error_);
    page->add(testWalletWarning());
    page->add(makeOwnCoinCard());
    page->add(otherNetworksHeader());
    // A fixed slot for the list. redrawList() swaps the list inside it, so the list keeps its
    // place between the header and the status line.
    auto* slot = new QWidget(page);
    listSlot_ = new QVBoxLayout(slot);
    listSlot_->setContentsMargins(0, 0, 0, 0);
    page->add(slot);
    page->add(statusLine());

    // Whichever of the three signals fires, all three amount parts are redrawn, not only the part
    // it concerns.
    auto redrawAmounts = [this] {
        redrawTotal();
        redrawOwnCoin();
        redrawList();
    };
    // The initializer list needs all three member-pointer types to match, which holds because
    // these signals share one signature.
    for (auto signal : {&WalletModel::balancesChanged, &WalletModel::pricesChanged, &WalletModel::accountChanged})
        connect(&model_, signal, this, redrawAmounts);
    connect(&model_, &WalletModel::errorMessageChanged, this, [this] { error_->setText(model_.errorMessage()); });
    // The warning card shows only for the demo wallet, and never in screenshot mode.
    connect(&model_, &WalletModel::statusChanged, this,
            [this] { warning_->setVisible(model_.isDemoWallet() && !isScreenshotMode()); });
    for (auto signal : {&WalletModel::refreshingChanged, &WalletModel::refreshedAtChanged, &WalletModel::networkChanged,
                        &WalletModel::networksUnreachableChanged})
        connect(&model_, signal, this, &HomeView::redrawStatus);
    // The card's spinner turns only while its account may still come in.
    for (auto signal : {&WalletModel::refreshingChanged, &WalletModel::accountProblemChanged})
        connect(&model_, signal, this, &HomeView::redrawOwnCoin);

    // The first draw must come after every section is built, because each redraw dereferences
    // pointers the builders set (total_, ownBalance_, frozen_, listSlot_, status_, warning_,
    // offline_).
    redrawAmounts();
    error_->setText(model_.errorMessage());
    warning_->setVisible(model_.isDemoWallet() && !isScreenshotMode());
    redrawStatus();
}

QWidget* HomeView::totalHeader()
{
    auto* header = new QWidget;
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(4);
    column->addWidget(new LineText(QStringLiteral("Total"), Look::font(12, Look::Weight::medium), Look::secondary(*header), header));
    // Tabular digits keep every digit the same width, so the rolling digits do not shift their
    // neighbours.
    total_ = new LineText(QString(), Look::withTabularDigits(Look::font(34, Look::Weight::semibold)), Look::primary(*header), header);
    total_->setObjectName(QStringLiteral("total"));
    // A new total rolls in as a counter's does; a long one gives up type size, down to half, before
    // digits.
    total_->rollChanges(Motion::panelSpring());
    total_->shrinkToFit(0.5);
    column->addWidget(total_);
    return header;
}

QWidget* HomeView::actions()
{
    auto* bar = new QWidget;
    auto* row = newRow(bar, 0);
    row->setContentsMargins(0, 2, 0, 2);
    using Kind = WalletModel::Page::Kind;
    // Makes one callback per page kind, capturing the kind by value so each button goes to its own
    // page.
    const auto go = [this](Kind kind) { return [this, kind] { model_.go(kind); }; };
    // Three buttons only switch pages. Send first prepares the send state through sendOwnCoin().
    const std::tuple<QString, QString, std::function<void()>> buttons[] = {
        {QStringLiteral("Receive"), QStringLiteral("arrow.down"), go(Kind::receive)},
        {QStringLiteral("Send"), QStringLiteral("arrow.up"), [this] { sendOwnCoin(); }},
        {QStringLiteral("Swap"), QStringLiteral("arrow.triangle.2.circlepath"), go(Kind::swap)},
        {QStringLiteral("Activity"), QStringLiteral("clock"), go(Kind::activity)}};
    for (const auto& [title, symbol, action] : buttons) {
        auto* button = new ActionButton(title, symbol, bar);
        // The title doubles as the object name, which is how actionButton(title) finds the button.
        button->setObjectName(title);
        connect(button, &QAbstractButton::clicked, this, action);
        // Equal stretch gives all four buttons the same width.
        row->addWidget(button, 1);
    }
    return bar;
}

QWidget* HomeView::testWalletWarning()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("This is the public test wallet"),
                                  Look::font(13, Look::Weight::semibold), Look::orange(*content)));
    column->addWidget(newLabel(QStringLiteral("Its 12 words are published, so anyone can take what it holds. Never send real "
                                              "money here. Remove it in Settings and create your own wallet."),
                               Look::fractionalFont(11.5), Tone::secondary, true, content));
    auto* open = new SmallButton(QStringLiteral("Open Settings"), content);
    open->setObjectName(QStringLiteral("openSettings"));
    connect(open, &QAbstractButton::clicked, this, [this] { model_.go(WalletModel::Page::Kind::settings); });
    column->addWidget(open, 0, Qt::AlignLeft);
    // warning_ is the whole card, so the one setVisible call in the constructor's handler hides
    // the words and the button together.
    warning_ = new Card(content, 12);
    return warning_;
}

// A warning, not an error: nothing the user did failed. Its words are in the text colour, so they
// read as well as any on the page; the sign beside them carries the warning's colour.
QWidget* HomeView::makeOfflineNotice()
{
    // Hidden and shown only by redrawStatus(), from the model's unreachable flag.
    offline_ = new QWidget;
    offline_->setObjectName(QStringLiteral("offlineNotice"));
    auto* row = newRow(offline_, 6);
    row->setContentsMargins(16, 8, 16, 10); // the page's own side margins
    auto* sign = new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 12, Look::orange(*offline_), offline_);
    // Aligned to the top so the sign stays level with the first line when the text is taller than
    // one line.
    row->addWidget(sign, 0, Qt::AlignTop);
    row->addWidget(newLabel(QString::fromUtf8(Home::unreachableSentence), Look::font(12), Tone::primary, true, offline_), 1);
    return offline_;
}

QWidget* HomeView::makeOwnCoinCard()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    line->addWidget(new TokenIcon(Asset::ownCoin(), 34, Pictures::bundled(), content));
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(new LineText(QStringLiteral("USD\u20AE"), Look::font(14, Look::Weight::semibold), Look::primary(*content), content));
    names->addWidget(new LineText(QStringLiteral("on Tarvel \u00B7 final in under a second"), Look::font(11),
                                  Look::secondary(*content), content));
    line->addLayout(names, 1);
    ownBalance_ = new LineText(QString(), Look::withTabularDigits(Look::font(17, Look::Weight::semibold)),
                               Look::primary(*content), content);
    // The own-coin amount rolls with the quick spring, while the total uses the panel spring.
    ownBalance_->rollChanges(Motion::quickSpring());
    line->addWidget(ownBalance_);
    // The spinner sits in the same place as the balance. redrawOwnCoin() shows exactly one of the
    // two.
    ownSpinner_ = new Spinner(16, content);
    line->addWidget(ownSpinner_);
    line->addWidget(new SymbolView(QStringLiteral("chevron.right"), 10, Look::tertiary(*content), content));
    column->addLayout(line);
    // The frozen line shows only when the account says it is frozen; redrawOwnCoin() decides.
    frozen_ = symbolLabel(QStringLiteral("snowflake"), QStringLiteral("This account is frozen on Tarvel."), Look::font(11), Look::orange(*this));
    column->addWidget(frozen_);

    // The whole card is one button, with padding 14, and a click opens the own coin's token page.
    auto* card = new CardButton(content, 14, nullptr);
    card->setAccessibleName(QStringLiteral("USD\u20AE on Tarvel"));
    connect(card, &QAbstractButton::clicked, this, [this] { model_.go(WalletModel::Page::token(Asset::ownCoin().id)); });
    ownCoinCard_ = card;
    return card;
}

QWidget* HomeView::otherNetworksHeader()
{
    auto* header = new QWidget;
    auto* row = newRow(header, 6);
    row->setContentsMargins(0, 4, 0, 0);
    row->addWidget(new SectionTitle(QStringLiteral("On other networks"), header));
    row->addStretch();
    // The title follows showAll_ here, and toggleShowAll() resets it on each flip.
    showAllButton_ = new LinkButton(Home::showAllTitle(showAll_), Look::font(11), QColor(), header);
    connect(showAllButton_, &QAbstractButton::clicked, this, &HomeView::toggleShowAll);
    row->addWidget(showAllButton_);
    return header;
}

QWidget* HomeView::statusLine()
{
    auto* line = new QWidget;
    auto* row = newRow(line, 6);
    row->setContentsMargins(0, 2, 0, 0);
    // Shown only while the model is refreshing, set by redrawStatus().
    refreshSpinner_ = new Spinner(10, line);
    row->addWidget(refreshSpinner_);
    status_ = new LineText(QString(), Look::font(11), Look::tertiary(*line), line);
    row->addWidget(status_, 1);
    // Never disabled: the model itself ignores a refresh while one runs.
    refreshButton_ = new SymbolButton(QStringLiteral("arrow.clockwise"), 12, true, QStringLiteral("Refresh"), line);
    connect(refreshButton_, &QAbstractButton::clicked, this, [this] { model_.refresh(); });
    row->addWidget(refreshButton_);
    return line;
}

// The send state is reset and the coin chosen before the page is switched to, so the send page
// opens with them already in place.
void HomeView::sendOwnCoin()
{
    // Always a fresh own-chain send, whatever the last send was.
    model_.resetSend();
    model_.setSendAsset(Asset::ownCoin().id);
    model_.go(WalletModel::Page::Kind::send);
}

// The list (or the empty note) and the button's title change with the quick spring.
void HomeView::toggleShowAll()
{
    // The new value is stored in the settings at once, before the animations run.
    showAll_ = !showAll_;
    model_.settings().setValue(QLatin1String(Home::showAllKey), showAll_);
    const Motion::Spring& quick = Motion::quickSpring();
    Motion::change(*showAllButton_, [this] {
        showAllButton_->setText(Home::showAllTitle(showAll_));
        // The title's width changes with its text, so the layout is asked to measure the button
        // again.
        showAllButton_->updateGeometry();
    }, quick);
    // The animation is applied to the slot's widget, so the swap between list and empty note is
    // animated as one change.
    Motion::change(*listSlot_->parentWidget(), [this] { redrawList(); }, quick);
}

// The text comes from Home::totalText(), fed with the model's total value.
void HomeView::redrawTotal() { total_->setText(Home::totalText(model_.totalValue())); }

// Home::ownBalance() picks one of its states from three facts: whether an account is known,
// whether a refresh is running, and whether there is an account problem. Only the `reading` state
// swaps the amount for the spinner.
void HomeView::redrawOwnCoin()
{
    const auto& account = model_.account();
    const auto shown = Home::ownBalance(account.has_value(), model_.refreshing(), model_.accountProblem().has_value());
    ownBalance_->setVisible(shown != Home::OwnBalance::reading);
    ownSpinner_->setVisible(shown == Home::OwnBalance::reading);
    // The text is set even while hidden. With no account it is an em dash, the value
    // ownBalanceText() reports in that case.
    ownBalance_->setText(account ? QString::fromStdString(formatTwoDecimals(account->balance)) : QStringLiteral("\u2014"));
    // The frozen line needs both an account and its frozen flag, so it is hidden while no account
    // is known.
    frozen_->setVisible(account && account->frozen);
}

void HomeView::redrawList()
{
    // The old list is destroyed at once. The first time, list_ is null and the delete does
    // nothing.
    delete list_;
    const std::vector<Asset> assets = Home::listedAssets(showAll_, model_.heldAssets());
    // An empty list gets a note card instead. That card has no object name, so rows() returns
    // nothing for it.
    if (assets.empty()) {
        auto* empty = newLabel(QStringLiteral("Coins you receive on Solana, Ethereum, Tron and the other networks show here."),
                               Look::font(12), Tone::secondary, true);
        list_ = new Card(empty, 14);
    } else {
        auto* rows = new QWidget;
        auto* column = new QVBoxLayout(rows);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (const Asset& asset : assets) {
            // Each row's texts come from Home::assetRowTexts(), using the model's balance and
            // price for that asset.
            auto* row = new Row(Home::assetRowTexts(asset, model_.balance(asset), model_.price(asset)), true,
                                new TokenIcon(asset, 30), rows);
            // The asset id names the row, so a row can be found by its coin.
            row->setObjectName(QString::fromStdString(asset.id));
            // The id is copied into the lambda because the loop's `asset` does not outlive the
            // loop.
            connect(row, &QAbstractButton::clicked, this, [this, id = asset.id] { model_.go(WalletModel::Page::token(id)); });
            column->addWidget(row);
        }
        list_ = new Card(rows, 10);
        // This name marks the card as real rows. rows() checks for it.
        list_->setObjectName(QStringLiteral("coinList"));
    }
    // The new list goes into the slot the old one left.
    listSlot_->addWidget(list_);
}

void HomeView::redrawStatus()
{
    refreshSpinner_->setVisible(model_.refreshing());
    // The status text combines the last refresh time, the network id and whether the networks were
    // unreachable.
    status_->setText(Home::statusText(model_.refreshedAt(), model_.network().id, model_.networksUnreachable()));
    // Also while the next refresh spins: it stays until a read succeeds.
    offline_->setVisible(model_.networksUnreachable());
}

QString HomeView::totalText() const { return total_->text(); }
// isVisibleTo(this) judges visibility relative to this view, so the answer holds even while the
// view itself is hidden.
QString HomeView::ownBalanceText() const { return ownBalance_->isVisibleTo(this) ? ownBalance_->text() : QString(); }
bool HomeView::showsFrozenNotice() const { return frozen_->isVisibleTo(this); }
bool HomeView::showsTestWalletWarning() const { return warning_->isVisibleTo(this); }
QString HomeView::statusText() const { return status_->text(); }

QList<QAbstractButton*> HomeView::rows() const
{
    QList<QAbstractButton*> found;
    // The empty-note card carries no "coinList" name, so no rows are returned for it.
    if (list_->objectName() != QStringLiteral("coinList"))
        return found;
    // The search is recursive, so it reaches the rows inside the card's inner widget.
    for (auto* row : list_->findChildren<Row*>())
        found.append(row);
    return found;
}

// Found by object name, which actions() set to the title. It returns null for an unknown title.
QAbstractButton* HomeView::actionButton(const QString& title) const { return findChild<ActionButton*>(title); }

} // namespace tarvel
