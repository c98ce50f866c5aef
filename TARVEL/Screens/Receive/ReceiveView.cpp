/*
 * Builds the receive page as a scroll with two tabs: the own chain's card with one AddressBlock,
 * or one ReceiveNetworkRow per other network. ReceiveView rebuilds its content when the wallet's
 * status or the chosen tab changes, and toggle keeps at most one row open. Each row owns a
 * DepositLoader: choosing the bridge segment asks it for a deposit address through the
 * DepositSource, and each changed signal redraws the row's content as an address block, an error
 * line or a spinner. An address from the bridge must pass Receive::isAddressOn before the loader
 * stores it.
 */
#include "TARVEL/Screens/Receive/ReceiveView.hpp"

#include "TARVEL/Model/Async.hpp"
#include "TARVEL/Model/ErrorText.hpp"
#include "TARVEL/Model/WalletModel.hpp"
#include "TARVEL/Kit/Buttons.hpp"
#include "TARVEL/Kit/CoinIcons.hpp"
#include "TARVEL/Kit/Keyboard.hpp"
#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/Motion.hpp"
#include "TARVEL/Kit/PageScroll.hpp"
#include "TARVEL/Kit/Pasteboard.hpp"
#include "TARVEL/Kit/Pictures.hpp"
#include "TARVEL/Kit/Spinner.hpp"
#include "TARVEL/Kit/QRImage.hpp"
#include "TARVEL/Kit/TextRoll.hpp"
#include "TARVEL/Kit/Texts.hpp"
#include "TARVEL/Screens/Receive/ReceiveRules.hpp"
#include "TarvelKit/Signing/ChainPolicy.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <utility>

namespace tarvel {

namespace {

// How long a copy button shows its confirmation before it turns back.
constexpr std::chrono::milliseconds copiedFor{1600};
// Side of the drawn QR image in pixels; QRTile adds a 10 px white margin on each side, so the tile
// is 196 px square.
constexpr int qrSize = 176;
// Inner padding of a network row's card on all four sides.
constexpr int rowPadding = 14;

// The size is passed, so the view need not end in a null byte.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
QString displayName(ChainID chain) { return qs(Chains::name(chain)); }

// A symbol in a fixed frame, optionally on the round background. A new symbol replaces the old
// one as symbols are replaced.
class RowSymbolButton final : public Button {
public:
    RowSymbolButton(QString symbol, int symbolSize, QSize frame, bool circle, QWidget* parent)
        : Button(parent), symbol_(std::move(symbol)), symbolSize_(symbolSize), circle_(circle), replace_(*this)
    {
        setFixedSize(frame);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

    void setSymbol(QString symbol)
    {
        // Setting the same symbol again starts no transition.
        if (symbol == symbol_)
            return;
        // std::exchange hands the old symbol to the transition while symbol_ takes the new one.
        replace_.replace(std::exchange(symbol_, std::move(symbol)), Motion::quickSpring());
        update();
    }
    QString symbol() const { return symbol_; }

protected:
    QPainterPath focusShape() const override
    {
        return circle_ ? Look::focusCircle(rect()) : Button::focusShape();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (circle_)
            Look::paintCircle(painter, rect(), Look::primary(*this));
        // The symbol's square is centred in the frame; a 12 px symbol in a 30 px frame starts at
        // 9, 9.
        const QRectF square(width() / 2.0 - symbolSize_ / 2.0, height() / 2.0 - symbolSize_ / 2.0, symbolSize_, symbolSize_);
        replace_.paint(painter, square, symbol_, circle_ ? Look::primary(*this) : Look::tertiary(*this));
    }

private:
    QString symbol_;
    int symbolSize_;
    bool circle_;
    SymbolReplace replace_;
};

// The row's chevron: it points down while the row is closed and turns half a turn to point up
// while it is open.
class ChevronButton final : public Button {
public:
    explicit ChevronButton(QWidget* parent) : Button(parent)
    {
        setFixedSize(18, 30);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        auto* centre = new QHBoxLayout(this);
        centre->setContentsMargins(0, 0, 0, 0);
        symbol_ = new SymbolView(QStringLiteral("chevron.down"), 10, Look::tertiary(*this), this);
        // Clicks pass through the symbol to the button under it.
        symbol_->setAttribute(Qt::WA_TransparentForMouseEvents);
        centre->addWidget(symbol_);
    }

    // Turns with the spring of the change being made, if any, while on screen; else at once.
    void turn(bool up)
    {
        const qreal degrees = up ? 180 : 0;
        // A turn still running is stopped first, so the new angle starts from where the symbol is
        // now.
        Motion::stop(*symbol_);
        if (const Motion::Spring* spring = Motion::changeSpring(); spring != nullptr && isVisible())
            Motion::animate(symbol_, "rotation", degrees, *spring);
        else
            symbol_->setRotation(degrees);
    }

protected:
    // Draws nothing of its own; only the chevron symbol shows.
    void paintEvent(QPaintEvent*) override {}

private:
    SymbolView* symbol_;
};

// The QR code on its white rounded square.
class QRTile final : public QWidget {
public:
    QRTile(QImage image, QWidget* parent) : QWidget(parent), image_(std::move(image))
    {
        setFixedSize(qrSize + 20, qrSize + 20);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath square;
        square.addRoundedRect(QRectF(rect()), 14, 14);
        painter.fillPath(square, Qt::white);
        // Modules stay sharp: no smoothing when the code is stretched.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // The 10 px inset on each side centres the 176 px code in the 196 px tile.
        painter.drawImage(QRectF(10, 10, qrSize, qrSize), image_);
    }

private:
    QImage image_;
};

// The main header button of a row: its children only show, the button takes every click. Its
// text reaches its edges, so its focus ring is drawn around it.
class RowButton final : public Button {
public:
    explicit RowButton(QWidget* parent) : Button(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        ringAroundHeader(*this);
    }
    // Size hints come from the layout of icon and texts put on the button; with no layout the hint
    // is empty.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }

protected:
    // Returns no shape, so the button draws no focus ring of its own.
    QPainterPath focusShape() const override { return {}; }
    void paintEvent(QPaintEvent*) override {}
};

// findChildren reaches every descendant, not only direct children, so clicks on any nested icon or
// text reach the button.
void passClicks(QWidget& widget)
{
    for (auto* child : widget.findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

FinePrint* centredPrint(const QString& text, QWidget* parent)
{
    auto* print = new FinePrint(text, parent);
    print->setAlignment(Qt::AlignHCenter);
    return print;
}

} // namespace

// The lambda keeps a reference to the model, which must outlive the source and every row holding a
// copy of it.
DepositSource modelDepositSource(WalletModel& model)
{
    return [&model](const std::string& key) -> std::optional<DepositJob> {
        // The client is read at each call, so a source made before the model has a client can
        // still fetch once it has one.
        auto api = model.currentAPI();
        if (!api)
            return std::nullopt;
        // The job captures the client and the key by value, so it holds what it needs after this
        // call returns.
        return DepositJob([api, key] { return api->depositAddress(key); });
    };
}

// ==== DepositLoader ===================================================================================

DepositLoader::DepositLoader(ChainID chain, DepositSource source, QObject* parent)
    : QObject(parent), chain_(chain), source_(std::move(source))
{
}

void DepositLoader::setWanted(bool wanted)
{
    // Every change of the choice ends the fetch before it.
    delete run_;
    run_ = nullptr;
    const auto key = Receive::bridgeKey(chain_);
    // No fetch when the segment is left, an address is already held, the network has no bridge
    // key, or there is no source; changed is still emitted so the row redraws.
    if (!wanted || deposit_ || !key || !source_) {
        emit changed();
        return;
    }
    auto job = source_(*key);
    // The source had no client, so nothing is fetched.
    if (!job) {
        emit changed();
        return;
    }
    // A fresh context per fetch: deleting it, at the next setWanted or with the loader as its
    // parent, drops the callback of that fetch.
    run_ = new QObject(this);
    // The callback captures its own run rather than reading run_, which a later call may point at
    // a newer fetch.
    QObject* run = run_;
    Async::run(run, std::move(*job), [this, run](Async::Outcome<TarvelAPI::DepositAddress> outcome) {
        // Marked for deletion rather than deleted, since the callback is still running with it as
        // its context.
        run->deleteLater();
        run_ = nullptr;
        // A success goes through land, which may still set an error; a failure stores the user
        // message for its error.
        if (outcome.ok())
            land(outcome.get());
        else
            error_ = userMessage(outcome.error());
        emit changed();
    });
    // Emitted at once as well, so the row redraws for the fetch now in flight.
    emit changed();
}

void DepositLoader::land(const TarvelAPI::DepositAddress& deposit)
{
    // An address the network would not take is never shown, drawn or offered for copying.
    if (Receive::isAddressOn(chain_, deposit.address))
        deposit_ = deposit;
    else
        error_ = qs(Receive::foreignDepositAddress(Chains::name(chain_)));
}

// ==== AddressBlock ===================================================================================

AddressBlock::AddressBlock(WalletModel& model, QString address, QString label, QWidget* parent)
    : QWidget(parent), model_(model), address_(std::move(address)), label_(std::move(label)), qr_(qrImage(address_, qrSize))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // An address that makes no QR code gets no tile; the text and the copy button still show.
    if (qr_)
        column->addWidget(new QRTile(*qr_, this), 0, Qt::AlignHCenter);
    column->addWidget(new AddressText(address_, this));
    copyButton_ = new ProminentButton(QStringLiteral("Copy address"), QStringLiteral("doc.on.doc"), this);
    copyButton_->setMinimumHeight(30);
    copyButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(copyButton_, &QAbstractButton::clicked, this, &AddressBlock::copy);
    column->addWidget(copyButton_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void AddressBlock::copy()
{
    copyToPasteboard(address_, false);
    showCopied(true);
    model_.showToast(label_ + QStringLiteral(" address copied"));
    // Every click ends the confirmation 1.6 s later; a later click does not put off an earlier end.
    QTimer::singleShot(copiedFor, this, [this] { showCopied(false); });
}

void AddressBlock::showCopied(bool copied)
{
    // The same state twice changes no label, so a second click while "Copied" shows starts no new
    // transition.
    if (copied == copied_)
        return;
    copied_ = copied;
    if (copied)
        copyButton_->changeLabel(QStringLiteral("Copied"), QStringLiteral("checkmark"), Motion::quickSpring());
    else
        copyButton_->changeLabel(QStringLiteral("Copy address"), QStringLiteral("doc.on.doc"), Motion::quickSpring());
}

// ==== ReceiveNetworkRow ==============================================================================

ReceiveNetworkRow::ReceiveNetworkRow(WalletModel& model, ChainID chain, QString address, DepositSource source,
                                     QWidget* parent)
    : QWidget(parent), model_(model), chain_(chain), address_(std::move(address)), name_(displayName(chain)),
      loader_(new DepositLoader(chain, std::move(source), this))
{
    // The card's padding lies inside the body, so the main button's ring has room in it.
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(rowPadding, rowPadding, rowPadding, rowPadding);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 4, 0, 4);
    header->setSpacing(12);
    main_ = new RowButton(body);
    auto* label = new QHBoxLayout(main_);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(12);
    label->addWidget(new NetworkIcon(chain, 34), 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(3);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    nameLine->addWidget(new LineText(name_, Look::font(14, Look::Weight::semibold), Look::primary(*this)));
    // Sorted the same way symbolsText sorts, so the icons and the text list the coins in one
    // order.
    auto assets = Asset::assets(chain);
    sortAssets(assets);
    nameLine->addWidget(new CoinStack(assets, 14), 0, Qt::AlignVCenter);
    nameLine->addStretch();
    lines->addLayout(nameLine);
    lines->addWidget(new LineText(qs(Receive::symbolsText(chain)), Look::font(11), Look::secondary(*this)));
    auto* addressLine = new QHBoxLayout;
    addressLine->setSpacing(0);
    // Two spaces keep the address apart from its caption.
    addressLine->addWidget(new LineText(QStringLiteral("My %1 address  ").arg(name_), Look::font(11), Look::secondary(*this)));
    // The header shows the short form; the copy button still copies the full address_.
    addressLine->addWidget(new LineText(qs(ChainPolicy::shortForm(address_.toStdString())), Look::monoFont(11),
                                        Look::secondary(*this)));
    addressLine->addStretch();
    lines->addLayout(addressLine);
    label->addLayout(lines, 1);
    label->addSpacing(4);
    // Called after every widget of the label is added, so each of them passes its clicks to the
    // main button.
    passClicks(*main_);
    header->addWidget(main_, 1);

    // A 12 px symbol in a 30 px round frame.
    auto* copy = new RowSymbolButton(QStringLiteral("doc.on.doc"), 12, QSize(30, 30), true, body);
    copy->setToolTip(QStringLiteral("Copy my %1 address").arg(name_));
    copy->setAccessibleName(copy->toolTip());
    copyButton_ = copy;
    header->addWidget(copy, 0, Qt::AlignVCenter);
    chevron_ = new ChevronButton(body);
    chevron_->setAccessibleName(QStringLiteral("Show QR code"));
    header->addWidget(chevron_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    // The open part holds the optional segment control above the content slot; it starts hidden
    // and setOpen shows it.
    openPart_ = new QWidget(body);
    openColumn_ = new QVBoxLayout(openPart_);
    openColumn_->setContentsMargins(0, 14, 0, 0);
    openColumn_->setSpacing(12);
    contentSlot_ = new QWidget(openPart_);
    contentColumn_ = new QVBoxLayout(contentSlot_);
    contentColumn_->setContentsMargins(0, 0, 0, 0);
    openColumn_->addWidget(contentSlot_);
    openPart_->hide();
    column->addWidget(openPart_);

    auto* card = new Card(body, 0, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);

    connect(main_, &QAbstractButton::clicked, this, &ReceiveNetworkRow::toggle);
    connect(chevron_, &QAbstractButton::clicked, this, &ReceiveNetworkRow::toggle);
    connect(copy, &QAbstractButton::clicked, this, &ReceiveNetworkRow::copy);
    // Every change of the loader redraws the content.
    connect(loader_, &DepositLoader::changed, this, &ReceiveNetworkRow::showContent);
    // The segment control follows the vault list as it changes.
    connect(&model_, &WalletModel::bridgeVaultsChanged, this, &ReceiveNetworkRow::showBridgeChoice);
    // Run once at the start, so the row matches the vault list and the choice known now.
    showBridgeChoice();
    showContent();
}

// The open part comes down out of its top edge as it fades in, and goes back up as it fades out,
// with the spring of the change being made.
void ReceiveNetworkRow::setOpen(bool open)
{
    // markOpen runs only on the change from closed to open, so it is set up once per opening; any
    // call to close runs Escape::closed.
    if (open && !open_)
        markOpen();
    else if (!open)
        Escape::closed(*openPart_);
    open_ = open;
    Motion::setOpen(*openPart_, open, true);
    // The cast holds because chevron_ is always the ChevronButton made in the constructor.
    static_cast<ChevronButton*>(chevron_)->turn(open);
    chevron_->setAccessibleName(open ? QStringLiteral("Hide QR code") : QStringLiteral("Show QR code"));
}

// While open, Escape closes the row before it closes the panel, and hands the keyboard from
// inside the open part back to the row's header.
void ReceiveNetworkRow::markOpen()
{
    // toggle is the row's own signal, so Escape goes through ReceiveView::toggle just as a click
    // does.
    Escape::whileOpen(*openPart_, [this] { emit toggle(); }, [this] { return main_; });
}

void ReceiveNetworkRow::setDeposit(bool deposit)
{
    // The control is set even when the choice is unchanged, so it stays in step when setDeposit is
    // called from outside.
    if (segments_)
        segments_->setIndex(deposit ? 1 : 0);
    // The loader hears only of real changes.
    if (deposit == deposit_)
        return;
    deposit_ = deposit;
    loader_->setWanted(deposit);
}

void ReceiveNetworkRow::copy()
{
    copyToPasteboard(address_, false);
    copied_ = true;
    static_cast<RowSymbolButton*>(copyButton_)->setSymbol(QStringLiteral("checkmark"));
    model_.showToast(name_ + QStringLiteral(" address copied"));
    // Each click starts its own timer; the first to fire turns the symbol back, even if a later
    // click came in between.
    QTimer::singleShot(copiedFor, this, [this] {
        copied_ = false;
        static_cast<RowSymbolButton*>(copyButton_)->setSymbol(QStringLiteral("doc.on.doc"));
    });
}

void ReceiveNetworkRow::showBridgeChoice()
{
    // Losing the network from the vault list hides the choice; the content stays as it is.
    const bool served = Receive::bridgeServes(chain_, model_.bridgeVaults());
    // The control is made only once, the first time the network is served, with the current choice
    // already selected, and is put first in the open part above the content.
    if (served && !segments_) {
        segments_ = new SegmentedControl({QStringLiteral("My %1 address").arg(name_), QStringLiteral("Bridge into Tarvel")},
                                         deposit_ ? 1 : 0, openPart_);
        // Index 1 is the bridge segment.
        connect(segments_, &SegmentedControl::chosen, this, [this](int index) { setDeposit(index == 1); });
        openColumn_->insertWidget(0, segments_);
    }
    if (segments_)
        segments_->setVisible(served);
}

void ReceiveNetworkRow::showContent()
{
    Motion::change(*contentSlot_, [this] { drawContent(); });
}

void ReceiveNetworkRow::drawContent()
{
    // The old content goes first; each branch below sets content_ again.
    delete content_;
    QWidget* slot = contentSlot_;
    // Checked in order: own address, fetched deposit, error, and the spinner when none of these
    // holds.
    if (!deposit_) {
        content_ = new QWidget(slot);
        auto* column = new QVBoxLayout(content_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        column->addWidget(new AddressBlock(model_, address_, name_, content_));
        column->addWidget(centredPrint(qs(Receive::addressNote(chain_)), content_));
    } else if (const auto& dep = loader_->deposit()) {
        content_ = new QWidget(slot);
        auto* column = new QVBoxLayout(content_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        // The label names the bridge address in its copy toast, as "<name> bridge address copied".
        column->addWidget(new AddressBlock(model_, qs(dep->address), name_ + QStringLiteral(" bridge"), content_));
        column->addWidget(centredPrint(qs(Receive::depositSentence(*dep, name_.toStdString())), content_));
    } else if (const auto& error = loader_->error()) {
        auto* line = new ErrorLine(slot);
        line->setText(*error);
        content_ = line;
    } else {
        // The spinner sits between two 20 px spacings in a row of its own.
        content_ = new QWidget(slot);
        auto* centre = new QHBoxLayout(content_);
        centre->setContentsMargins(0, 0, 0, 0);
        centre->addSpacing(20);
        centre->addWidget(new Spinner(16, content_), 0, Qt::AlignHCenter);
        centre->addSpacing(20);
    }
    contentColumn_->addWidget(content_);
}

// ==== ReceiveView ====================================================================================

ReceiveView::ReceiveView(WalletModel& model, QWidget* parent) : ReceiveView(model, modelDepositSource(model), parent) {}

ReceiveView::ReceiveView(WalletModel& model, DepositSource source, QWidget* parent)
    : QWidget(parent), model_(model), source_(std::move(source))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new PageScroll(this);
    outer->addWidget(scroll);
    tabs_ = new SegmentedControl({QStringLiteral("Tarvel"), QStringLiteral("Other networks")},
                                 model.receiveTab() == 0 ? 0 : 1);
    scroll->add(tabs_);
    holder_ = new QWidget;
    column_ = new QVBoxLayout(holder_);
    column_->setContentsMargins(0, 0, 0, 0);
    scroll->add(holder_);
    scroll->column().addStretch();

    // The tab control writes to the model; the view redraws only when the model reports the
    // change.
    connect(tabs_, &SegmentedControl::chosen, &model_, &WalletModel::setReceiveTab);
    // The user's switch is made with the quick spring: the new tab's content takes the place of
    // the old one with it.
    connect(&model_, &WalletModel::receiveTabChanged, this, [this] {
        tabs_->setIndex(model_.receiveTab() == 0 ? 0 : 1);
        Motion::change(*holder_, [this] { rebuild(); });
    });
    // A status change rebuilds at once, without the tab switch's motion; rebuild itself returns
    // early when nothing changed.
    connect(&model_, &WalletModel::statusChanged, this, &ReceiveView::rebuild);
    rebuild();
}

// Opening a row closes the one open before, both with the panel spring.
void ReceiveView::toggle(ChainID chain)
{
    // Every setOpen inside this scope uses the panel spring.
    const Motion::WithSpring moving(Motion::panelSpring());
    // Toggling the open row closes it; any other row becomes the only open one.
    open_ = open_ == chain ? std::nullopt : std::optional(chain);
    for (auto* row : rows_)
        row->setOpen(open_ == row->chain());
}

void ReceiveView::rebuild()
{
    const auto book = model_.addresses();
    const int tab = model_.receiveTab() == 0 ? 0 : 1;
    // A status read that changes nothing keeps the rows and what they fetched.
    if (content_ && book == shown_ && tab == shownTab_)
        return;
    shown_ = book;
    shownTab_ = tab;
    // Deleting the old content also deletes its rows and address block, which is why rows_ and
    // ownBlock_ are cleared with it.
    delete content_;
    content_ = nullptr;
    rows_.clear();
    ownBlock_ = nullptr;
    // With no addresses read yet, the page shows only the tabs.
    if (!book)
        return;
    content_ = tab == 0 ? ownChainCard(*book) : networkList(*book);
    column_->addWidget(content_);
}

QWidget* ReceiveView::ownChainCard(const WalletAddressBook& book)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(new NetworkIcon(ChainID::tarvel, 30), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new LineText(QStringLiteral("From another Tarvel wallet"), Look::font(14, Look::Weight::semibold),
                                  Look::primary(*this)));
    texts->addWidget(new LineText(QStringLiteral("on Tarvel · final in under a second"), Look::font(12),
                                  Look::secondary(*this)));
    top->addLayout(texts, 1);
    column->addLayout(top);
    // The own chain uses the EVM address, as Receive::address also gives for it.
    ownBlock_ = new AddressBlock(model_, qs(book.evm), QStringLiteral("Tarvel"), body);
    column->addWidget(ownBlock_);
    column->addWidget(new FinePrint(
        QStringLiteral("Only send USD₮ on Tarvel to this address. Coins on other networks go to their own addresses."), body));
    return new Card(body, 16);
}

QWidget* ReceiveView::networkList(const WalletAddressBook& book)
{
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(new FinePrint(
        QStringLiteral("Your own address on each network takes every coin listed for it. Open a network for its QR code."),
        list));
    for (const auto chain : Receive::otherNetworks) {
        // Every row gets a copy of the same deposit source.
        auto* row = new ReceiveNetworkRow(model_, chain, qs(Receive::address(chain, book)), source_, list);
        // open_ outlives the rows, so the row that was open before a rebuild opens again.
        row->setOpen(open_ == chain);
        connect(row, &ReceiveNetworkRow::toggle, this, [this, chain] { toggle(chain); });
        column->addWidget(row);
        rows_.push_back(row);
    }
    return list;
}

} // namespace tarvel
