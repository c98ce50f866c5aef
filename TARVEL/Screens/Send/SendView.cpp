#include "TARVEL/Screens/Send/SendView.hpp"

#include "TARVEL/Chain/Catalogue/AmountText.hpp"
#include "TARVEL/Kit/Buttons.hpp"
#include "TARVEL/Kit/CoinIcons.hpp"
#include "TARVEL/Kit/Highlight.hpp"
#include "TARVEL/Kit/Keyboard.hpp"
#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/Motion.hpp"
#include "TARVEL/Kit/PageScroll.hpp"
#include "TARVEL/Kit/Pictures.hpp"
#include "TARVEL/Kit/Rows.hpp"
#include "TARVEL/Kit/SegmentedControl.hpp"
#include "TARVEL/Kit/Texts.hpp"
#include "TARVEL/Model/Async.hpp"
#include "TARVEL/Model/WalletModel.hpp"
#include "TARVEL/Screens/Security/ScreenParts.hpp"
#include "TARVEL/Screens/Send/SendRules.hpp"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace tarvel {

namespace {

QString qtext(const std::string& value)
{
    return QString::fromStdString(value);
}

// A chip's capsule: `fill` inside a thin line of `border`.
void paintChipCapsule(QPainter& painter, const QRectF& place, const QColor& fill, const QColor& border)
{
    const QRectF shape = place.adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = shape.height() / 2;
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(shape, radius, radius);
}

// A network the own chain's USD₮ may leave to: its icon and name in a capsule. Its own face gives
// way to the chosen mark as the mark comes onto it.
class NetworkChipButton final : public Button {
public:
    NetworkChipButton(const SendRules::NetworkChip& chip, const Highlight& mark, QWidget* parent)
        : Button(parent), mark_(mark)
    {
        setText(qtext(chip.name));
        setObjectName(QStringLiteral("chip-") + qtext(chip.key));
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(9, 7, 9, 7);
        row->setSpacing(6);
        row->addWidget(new NetworkIcon(chip.chain, 18, Pictures::bundled(), this));
        row->addWidget(new LineText(qtext(chip.name), Look::font(12, Look::Weight::medium), Look::primary(*this), this));
        row->addStretch();
    }

protected:
    QPainterPath focusShape() const override { return Look::focusShape(rect(), height() / 2.0 - 1); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintChipCapsule(painter, QRectF(rect()), Look::primary(*this, 0.06 * (1.0 - mark_.share(*this))), Qt::transparent);
    }

private:
    const Highlight& mark_;
};

// A fine print's new sentence takes the place of the old one with the change's spring.
void retell(FinePrint& print, const QString& text)
{
    if (print.text() != text)
        Motion::change(print, [&print, &text] { print.setText(text); });
}

// Columns at least 112 wide across the panel's 380 of content: three to a row, each a third
// however few chips there are.
constexpr int chipColumns = 3;
constexpr int chipMinimumWidth = 112;

} // namespace

SendView::SendView(WalletModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , scroll_(new PageScroll(this))
{
    setObjectName(QStringLiteral("SendView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);

    // The card's padding lies inside the content, so the coin header's ring has room in it.
    auto* headerContent = new QWidget;
    headerSlot_ = new QVBoxLayout(headerContent);
    headerSlot_->setContentsMargins(12, 12, 12, 12);
    header_ = new Card(headerContent, 0);
    scroll_->add(header_);

    auto* menuContent = new QWidget;
    menuList_ = new QVBoxLayout(menuContent);
    menuList_->setContentsMargins(0, 0, 0, 0);
    menuList_->setSpacing(0);
    menu_ = new Card(menuContent, 10);
    menu_->setObjectName(QStringLiteral("coinMenu"));
    menu_->hide(); // the coin header opens it
    scroll_->add(menu_);

    networks_ = new QWidget;
    auto* networkColumn = new QVBoxLayout(networks_);
    networkColumn->setContentsMargins(0, 0, 0, 0);
    networkColumn->setSpacing(8);
    networkColumn->addWidget(newLabel(QStringLiteral("Network"), Look::font(11, Look::Weight::medium), Tone::secondary));
    // The chosen chip's mark: the accent's tint inside a thin accent line.
    auto* chipGrid = new MarkedStrip([](QPainter& painter, const QRectF& place, const QWidget& on) {
        QColor fill = Look::accent(on);
        fill.setAlphaF(0.18f);
        QColor border = Look::accent(on);
        border.setAlphaF(0.5f);
        paintChipCapsule(painter, place, fill, border);
    });
    chipMark_ = &chipGrid->mark();
    chips_ = new QGridLayout(chipGrid);
    chips_->setContentsMargins(0, 0, 0, 0);
    chips_->setSpacing(6);
    for (int column = 0; column < chipColumns; ++column) {
        chips_->setColumnStretch(column, 1);
        chips_->setColumnMinimumWidth(column, chipMinimumWidth);
    }
    networkColumn->addWidget(chipGrid);
    arrival_ = new SegmentedControl({QStringLiteral("Arrives as USDC"), QStringLiteral("Arrives as USD₮")}, 0);
    arrival_->setObjectName(QStringLiteral("arrival"));
    connect(arrival_, &SegmentedControl::chosen, this, [this](int index) { model_.setSendCoin(index == 1 ? "USDT" : "USDC"); });
    networkColumn->addWidget(arrival_);
    bridgePrint_ = new FinePrint(QString());
    bridgePrint_->setObjectName(QStringLiteral("bridgePrint"));
    networkColumn->addWidget(bridgePrint_);
    scroll_->add(networks_);

    auto* recipientTools = new QWidget;
    auto* toolsRow = new QHBoxLayout(recipientTools);
    toolsRow->setContentsMargins(0, 0, 0, 0);
    toolsRow->setSpacing(4);
    contacts_ = new SymbolButton(QStringLiteral("person.crop.circle"), 15, true, QStringLiteral("Contacts"), recipientTools);
    contacts_->setObjectName(QStringLiteral("contactsMenu"));
    contactsMenu_ = new QMenu(contacts_);
    contactsMenu_->setObjectName(QStringLiteral("contactsChoices"));
    connect(contacts_, &QAbstractButton::clicked, this, &SendView::openContactsMenu);
    auto* pasteButton = new SmallButton(QStringLiteral("Paste"), recipientTools);
    pasteButton->setObjectName(QStringLiteral("paste"));
    connect(pasteButton, &QAbstractButton::clicked, this, &SendView::paste);
    toolsRow->addWidget(contacts_);
    toolsRow->addWidget(pasteButton);
    recipient_ = new Field(QStringLiteral("Recipient"), QString(), true, recipientTools);
    connect(recipient_, &Field::textEdited, this, [this](const QString& typed) { model_.setSendTo(typed); });
    scroll_->add(recipient_);

    // The saved name of the recipient: the person symbol before it, both in the secondary tone.
    savedName_ = new QWidget;
    savedName_->setObjectName(QStringLiteral("savedName"));
    auto* nameRow = new QHBoxLayout(savedName_);
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameRow->setSpacing(4);
    nameRow->addWidget(new SymbolView(QStringLiteral("person.fill"), 11, Look::secondary(*this), savedName_));
    savedNameText_ = newLabel(QString(), Look::font(11), Tone::secondary, false, savedName_);
    nameRow->addWidget(savedNameText_, 1);
    scroll_->add(savedName_);

    auto* amountTools = new QWidget;
    auto* amountRow = new QHBoxLayout(amountTools);
    amountRow->setContentsMargins(0, 0, 0, 0);
    amountRow->setSpacing(6);
    unit_ = newLabel(QString(), Look::font(12), Tone::secondary, false);
    auto* maxButton = new SmallButton(QStringLiteral("Max"), amountTools);
    maxButton->setObjectName(QStringLiteral("max"));
    connect(maxButton, &QAbstractButton::clicked, this, &SendView::fillMax);
    amountRow->addWidget(unit_);
    amountRow->addWidget(maxButton);
    amount_ = new Field(QStringLiteral("Amount"), QStringLiteral("0.00"), false, amountTools);
    connect(amount_, &Field::textEdited, this, [this](const QString& typed) { model_.setSendAmount(typed); });
    scroll_->add(amount_);

    memo_ = new Field(QStringLiteral("Note (optional, the recipient sees it)"), QStringLiteral("What it's for"));
    connect(memo_, &Field::textEdited, this, [this](const QString& typed) { model_.setSendMemo(typed); });
    scroll_->add(memo_);

    error_ = new ErrorLine;
    error_->setObjectName(QStringLiteral("problem"));
    scroll_->add(error_);
    review_ = new PrimaryButton(QStringLiteral("Review"));
    review_->setObjectName(QStringLiteral("review"));
    connect(review_, &QAbstractButton::clicked, this, &SendView::startReview);
    scroll_->add(review_);
    feeNote_ = new FinePrint(QString());
    feeNote_->setObjectName(QStringLiteral("feeNote"));
    scroll_->add(feeNote_);
    scroll_->column().addStretch();

    // Return in any of the fields asks for the review, as the button would.
    for (auto* field : {recipient_, amount_, memo_})
        connect(&field->edit(), &QLineEdit::returnPressed, this, &SendView::startReview);

    for (auto changed : {&WalletModel::sendAssetChanged, &WalletModel::sendNetChanged, &WalletModel::sendCoinChanged,
                         &WalletModel::sendToChanged, &WalletModel::sendAmountChanged, &WalletModel::sendMemoChanged,
                         &WalletModel::accountChanged, &WalletModel::balancesChanged,
                         &WalletModel::bridgeVaultsChanged, &WalletModel::contactsChanged,
                         &WalletModel::preparingChanged, &WalletModel::errorMessageChanged,
                         &WalletModel::statusChanged})
        connect(&model_, changed, this, &SendView::redraw);
    redraw();
}

void SendView::redraw()
{
    const auto check = model_.sendProblem();
    const Asset asset = model_.selectedAsset();
    const bool ownChain = asset.chain == ChainID::tarvel;
    const ChainID chain = model_.sendChain();

    drawHeader();
    if (picking_)
        drawMenu();
    // The coin menu unrolls down out of its own top edge, and rolls back up.
    Motion::setOpen(*menu_, picking_, true);
    if (ownChain)
        drawNetworks();
    Motion::setOpen(*networks_, ownChain);

    recipient_->edit().setPlaceholderText(qtext(SendRules::recipientPlaceholder(chain)));
    if (recipient_->text() != model_.sendTo()) {
        recipient_->setText(model_.sendTo());
        // A recipient that came from elsewhere (paste, a contact) shows from its start.
        if (!recipient_->edit().hasFocus())
            recipient_->edit().setCursorPosition(0);
    }
    const auto name = model_.contactName(model_.sendTo().toStdString());
    savedNameText_->setText(name ? qtext(*name) : QString());
    savedName_->setVisible(name.has_value());

    unit_->setText(qtext(SendRules::unitSymbol(asset)));
    if (amount_->text() != model_.sendAmount())
        amount_->setText(model_.sendAmount());
    Motion::setOpen(*memo_, ownChain && !model_.isBridgeOut());
    if (memo_->text() != model_.sendMemo())
        memo_->setText(model_.sendMemo());

    error_->setText(check.problem ? check.problem : model_.errorMessage());
    review_->setBusy(model_.preparing());
    review_->setActionEnabled(!check.problem && check.to && check.amount);
    if (!ownChain)
        retell(*feeNote_, qtext(SendRules::feeNote(asset)));
    Motion::setOpen(*feeNote_, !ownChain);
}

void SendView::drawHeader()
{
    const Asset asset = model_.selectedAsset();
    const bool ownChain = asset.chain == ChainID::tarvel;
    std::string balance;
    if (ownChain) {
        const auto& account = model_.account();
        balance = account ? formatTwoDecimals(account->balance) : "—";
    } else {
        balance = SendRules::coinAmountText(model_.balance(asset), asset);
    }
    const std::string network = ownChain ? "Tarvel" : std::string(Chains::name(asset.chain));
    const RowTexts texts{qtext(SendRules::unitSymbol(asset)), qtext("on " + network + " · " + balance + " available"),
                         std::nullopt, std::nullopt, false};
    // The header opens the coin menu: its chevron says so, and turns to point up while the menu
    // is open, from wherever the header drawn before had turned it.
    const qreal turned = picking_ ? 180 : 0;
    const qreal turning = chevron_ ? chevron_->rotation() : turned;
    // The new header keeps the keyboard where the old one had it.
    bool focused = false;
    if (auto* old = headerSlot_->takeAt(0)) {
        focused = old->widget() != nullptr && old->widget()->hasFocus();
        delete old->widget();
        delete old;
    }
    auto* row = new Row(texts, true, new TokenIcon(asset, 32));
    row->setObjectName(QStringLiteral("coinHeader"));
    // A heading rather than a list row: a larger title, and no row padding inside the card's own.
    row->title().setFont(Look::font(14, Look::Weight::semibold));
    row->layout()->setContentsMargins(0, 0, 0, 0);
    row->ringAsHeader();
    chevron_ = new SymbolView(QStringLiteral("chevron.down"), 10, Look::tertiary(*row));
    chevron_->setObjectName(QStringLiteral("coinChevron"));
    chevron_->setRotation(turning);
    if (turning != turned)
        Motion::animate(chevron_, "rotation", turned, Motion::panelSpring());
    row->addAccessory(chevron_);
    connect(row, &QAbstractButton::clicked, this, &SendView::togglePicking);
    headerSlot_->addWidget(row);
    if (focused)
        row->setFocus(Qt::OtherFocusReason);
}

void SendView::drawMenu()
{
    emptyLayout(*menuList_);
    std::vector<Asset> assets{Asset::ownCoin()};
    const auto held = model_.heldAssets();
    assets.insert(assets.end(), held.begin(), held.end());
    for (const auto& asset : assets) {
        RowTexts texts;
        if (asset.chain == ChainID::tarvel) {
            texts.title = QStringLiteral("USD₮");
            texts.detail = QStringLiteral("Tarvel · to any network");
            if (const auto& account = model_.account())
                texts.trailing = qtext(formatTwoDecimals(account->balance));
        } else {
            texts.title = qtext(asset.symbol);
            texts.detail = qtext(std::string(Chains::name(asset.chain)));
            if (const auto balance = model_.balance(asset))
                texts.trailing = qtext(SendRules::coinAmountText(balance, asset));
        }
        auto* row = new Row(texts, true, new TokenIcon(asset, 30));
        row->setObjectName(QStringLiteral("coin-") + qtext(asset.id));
        connect(row, &QAbstractButton::clicked, this, [this, id = asset.id] { chooseAsset(id); });
        menuList_->addWidget(row);
    }
    if (held.empty())
        menuList_->addWidget(new FinePrint(QStringLiteral("Coins you hold on other networks show here once they arrive.")));
}

void SendView::drawNetworks()
{
    const auto chips = SendRules::networkChips(model_.bridgeVaults());
    std::string drawn;
    for (const auto& chip : chips)
        drawn += "|" + chip.key;
    auto* grid = chips_->parentWidget();
    if (drawn != drawnChips_) {
        drawnChips_ = drawn;
        emptyLayout(*chips_);
        for (std::size_t index = 0; index < chips.size(); ++index) {
            auto* button = new NetworkChipButton(chips[index], *chipMark_, grid);
            connect(button, &QAbstractButton::clicked, this, [this, key = chips[index].key] { setNetwork(key); });
            chips_->addWidget(button, static_cast<int>(index) / chipColumns, static_cast<int>(index) % chipColumns);
        }
    }
    // The chosen chip's mark moves to a newly chosen one.
    chipMark_->choose(grid->findChild<QWidget*>(QStringLiteral("chip-") + qtext(model_.sendNet()), Qt::FindDirectChildrenOnly));
    const bool bridgeOut = model_.isBridgeOut();
    arrival_->setIndex(model_.sendCoin() == "USDT" ? 1 : 0);
    Motion::setOpen(*arrival_, bridgeOut && model_.sendNet() != "tron");
    retell(*bridgePrint_, qtext(SendRules::bridgeFinePrint(model_.sendChain(), model_.sendVault())));
    Motion::setOpen(*bridgePrint_, bridgeOut);
}

// The menu in the panel's own colours, opened under its button and inside the panel, not out at
// the screen's edge.
void SendView::openContactsMenu()
{
    drawContactsMenu();
    Look::styleMenu(*contactsMenu_, *this);
    contactsMenu_->ensurePolished();
    const QRect anchor(contacts_->mapToGlobal(QPoint(0, 0)), contacts_->size());
    const QRect panel(window()->mapToGlobal(QPoint(0, 0)), window()->size());
    contactsMenu_->popup(Look::menuPosition(anchor, contactsMenu_->sizeHint(), panel));
}

void SendView::drawContactsMenu()
{
    QMenu& menu = *contactsMenu_;
    menu.clear();
    const ChainID chain = model_.sendChain();
    if (const auto book = model_.addresses(); book && chain != ChainID::tarvel) {
        const std::string own = SendRules::ownAddress(chain, *book);
        menu.addAction(qtext("My " + std::string(Chains::name(chain)) + " address"), this,
                       [this, own] { model_.setSendTo(qtext(own)); });
    }
    const auto offered = contactsValid(model_.contacts(), chain);
    if (!offered.empty()) {
        // The section's heading is a caption of its own that takes no choice: the panel's menu
        // style would draw a section as a bare rule, its heading lost.
        QAction* heading = menu.addAction(QStringLiteral("Contacts"));
        heading->setObjectName(QStringLiteral("contactsHeading"));
        heading->setEnabled(false);
        heading->setFont(Look::font(11, Look::Weight::semibold));
        for (const auto& contact : offered)
            menu.addAction(qtext(contact.name), this, [this, address = contact.address] { model_.setSendTo(qtext(address)); });
    }
    menu.addSeparator();
    menu.addAction(QStringLiteral("Manage contacts…"), this, [this] { model_.go(WalletModel::Page::Kind::contacts); });
}

void SendView::togglePicking()
{
    const Motion::WithSpring moving(Motion::panelSpring());
    setPicking(!picking_);
    redraw();
}

// While the menu is open, Escape rolls it up before it closes the panel, and hands the keyboard
// from inside the menu back to the header that opened it.
void SendView::setPicking(bool picking)
{
    picking_ = picking;
    if (!picking) {
        Escape::closed(*menu_);
        return;
    }
    // The header drawn anew keeps the keyboard of the one it replaces.
    Escape::whileOpen(*menu_, [this] { togglePicking(); },
                      [this] { return header_->findChild<QWidget*>(QStringLiteral("coinHeader")); });
}

// The menu rolls up while the header takes the new coin's face and the form what goes with it.
void SendView::chooseAsset(const std::string& assetID)
{
    const Motion::WithSpring moving(Motion::panelSpring());
    Motion::change(*header_, [this, &assetID] {
        setPicking(false);
        model_.setSendAsset(assetID);
        model_.setSendNet("tarvel");
        model_.setSendTo(QString());
        redraw();
    });
}

void SendView::setNetwork(const std::string& key)
{
    const Motion::WithSpring moving(Motion::quickSpring());
    model_.setSendNet(key);
    if (!Chains::addressFits(model_.sendTo().toStdString(), model_.sendChain()))
        model_.setSendTo(QString());
    if (key == "base")
        model_.setSendCoin("USDC");
}

void SendView::paste()
{
    const QString pasted = QApplication::clipboard()->text();
    if (pasted.isNull())
        return;
    model_.setSendTo(pasted.trimmed());
}

void SendView::fillMax()
{
    const Asset asset = model_.selectedAsset();
    SendRules::MaxInput input{asset, model_.balance(asset), std::nullopt, model_.isBridgeOut(), std::nullopt};
    if (const auto& account = model_.account())
        input.ownBalance = account->balance;
    if (const auto vault = model_.sendVault())
        input.vaultFee = vault->withdrawFee;
    if (const auto amount = SendRules::maxAmount(input))
        model_.setSendAmount(qtext(*amount));
}

void SendView::startReview()
{
    if (!primaryButtonTakesClicks(review_->busy(), review_->actionEnabled()))
        return;
    model_.review();
}

void SendView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        startReview();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SendView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    loadVaults();
}

// The bridge's vaults name the networks the own chain's USD₮ can leave to. A failed read is
// quiet: the own chain stays the only choice.
void SendView::loadVaults()
{
    if (!model_.bridgeVaults().empty())
        return;
    Async::run(this, [network = model_.network()] { return Bridge::info(network); },
               [this](Async::Outcome<Bridge::Info> outcome) {
                   if (outcome.ok() && model_.bridgeVaults().empty())
                       model_.setBridgeVaults(outcome.get().vaults);
               });
}

} // namespace tarvel
