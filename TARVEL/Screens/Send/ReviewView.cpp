#include "TARVEL/Screens/Send/ReviewView.hpp"

#include "TARVEL/Kit/Buttons.hpp"
#include "TARVEL/Kit/CoinIcons.hpp"
#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/PageScroll.hpp"
#include "TARVEL/Kit/Texts.hpp"
#include "TARVEL/Model/PlatformWords.hpp"
#include "TARVEL/Model/WalletModel.hpp"
#include "TARVEL/Screens/Security/ScreenParts.hpp"
#include "TARVEL/Screens/Send/SendRules.hpp"

#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvel {

namespace {

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

constexpr int labelWidth = 74;
constexpr int networkIconSize = 16;

// The baseline of a text's first line below its top: a breaking text has no margin of its own.
int firstBaseline(const QFont& font) { return QFontMetrics(font).ascent(); }

// A labelled line of the summary: the label in a fixed column, the value beside it, the label on
// the baseline of the value's first line (`valueBaseline` below the value's top), whatever the
// value's type.
QWidget* summaryRow(const QString& label, QWidget* value, int valueBaseline)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* caption = newLabel(label, Look::font(13), Tone::secondary, false);
    caption->setFixedWidth(labelWidth);
    // Drawn from its top, as a breaking text is, so that its baseline is its ascent below it.
    caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const int captionBaseline = firstBaseline(caption->font());
    caption->setContentsMargins(0, std::max(0, valueBaseline - captionBaseline), 0, 0);
    value->setContentsMargins(0, std::max(0, captionBaseline - valueBaseline), 0, 0);
    layout->addWidget(caption, 0, Qt::AlignTop);
    layout->addWidget(value, 1, Qt::AlignTop);
    return row;
}

// Every value breaks inside its column, even a word wider than the column (an address, a note
// typed without blanks): the page never grows sideways.
QWidget* valueText(const QString& text, const QFont& font, QColor (*color)(const QWidget&) = nullptr)
{
    return new BreakingText(text, BreakingText::Style{font, Qt::AlignLeft, 0, color});
}

QWidget* textValue(const QString& value, const std::optional<QString>& note = std::nullopt)
{
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(valueText(value, Look::font(13)));
    if (note)
        layout->addWidget(valueText(*note, Look::font(11), &Look::secondary));
    return column;
}

} // namespace

ReviewView::ReviewView(WalletModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , scroll_(new PageScroll(this))
    , amount_(newLabel(QString(), Look::withTabularDigits(Look::font(30, Look::Weight::semibold)), Tone::primary, false))
    , error_(new ErrorLine)
    , send_(new PrimaryButton(QString()))
{
    setObjectName(QStringLiteral("ReviewView"));
    // A click on the page keeps the keyboard for Return; no stop of Tab.
    setFocusPolicy(Qt::ClickFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);

    auto* header = new QWidget;
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 4, 0, 4);
    headerColumn->setSpacing(6);
    headerSlot_ = new QVBoxLayout;
    headerColumn->addLayout(headerSlot_);
    auto* youSend = newLabel(QStringLiteral("You send"), Look::font(12), Tone::secondary, false);
    youSend->setAlignment(Qt::AlignCenter);
    headerColumn->addWidget(youSend);
    amount_->setObjectName(QStringLiteral("amountLine"));
    amount_->setAlignment(Qt::AlignCenter);
    headerColumn->addWidget(amount_);
    scroll_->add(header);

    auto* summary = new QWidget;
    summary_ = new QVBoxLayout(summary);
    summary_->setContentsMargins(0, 0, 0, 0);
    summary_->setSpacing(10);
    scroll_->add(new Card(summary, 14));
    scroll_->add(new FinePrint(QStringLiteral("Check the address character by character. Transfers can't be reversed.")));
    scroll_->add(error_);
    send_->setObjectName(QStringLiteral("send"));
    connect(send_, &QAbstractButton::clicked, this, &ReviewView::confirm);
    scroll_->add(send_);
    scroll_->column().addStretch();

    for (auto changed : {&WalletModel::sendAssetChanged, &WalletModel::sendNetChanged, &WalletModel::sendCoinChanged,
                         &WalletModel::sendToChanged, &WalletModel::sendAmountChanged, &WalletModel::sendMemoChanged,
                         &WalletModel::accountChanged, &WalletModel::balancesChanged,
                         &WalletModel::bridgeVaultsChanged, &WalletModel::contactsChanged,
                         &WalletModel::preparedChanged, &WalletModel::networkChanged, &WalletModel::busyChanged,
                         &WalletModel::errorMessageChanged, &WalletModel::statusChanged})
        connect(&model_, changed, this, &ReviewView::redraw);
    redraw();
}

void ReviewView::redraw()
{
    const auto check = model_.sendProblem();
    const Asset asset = model_.selectedAsset();
    emptyLayout(*headerSlot_);
    headerSlot_->addWidget(new TokenIcon(asset, 44), 0, Qt::AlignHCenter);
    amount_->setText(text(SendRules::reviewAmountLine(check.amount, asset)));
    // A long amount shrinks to fit the line, down to half its size.
    QFont font = amount_->font();
    for (int size = 30; size > 15 && Look::textWidth(font, amount_->text()) > 380; --size)
        font.setPixelSize(size - 1);
    amount_->setFont(font);
    drawSummary();
    error_->setText(model_.errorMessage());
    // The button names the proof the wallet asks for before it signs.
    send_->setText(PlatformWords::forKind(walletKind(model_.status())).sendTitle);
    send_->setBusy(model_.busy());
    send_->setActionEnabled(!check.problem);
}

void ReviewView::drawSummary()
{
    emptyLayout(*summary_);
    const auto check = model_.sendProblem();
    const std::string to = check.to.value_or("");
    // Shown in the capitals the person gave, for comparing character by character.
    const std::string shown = check.shownTo.value_or("");

    auto* recipient = new QWidget;
    auto* recipientColumn = new QVBoxLayout(recipient);
    recipientColumn->setContentsMargins(0, 0, 0, 0);
    recipientColumn->setSpacing(2);
    const QFont nameFont = Look::font(13, Look::Weight::semibold);
    const QFont addressFont = Look::monoFont(12);
    const auto name = model_.contactName(to);
    if (name)
        recipientColumn->addWidget(valueText(text(*name), nameFont));
    auto* address = valueText(text(shown), addressFont);
    address->setObjectName(QStringLiteral("recipient"));
    recipientColumn->addWidget(address);
    summary_->addWidget(summaryRow(QStringLiteral("To"), recipient, firstBaseline(name ? nameFont : addressFont)));

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: rgba(128,128,128,60);"));
    summary_->addWidget(divider);

    const ChainID chain = model_.sendChain();
    auto* network = new QWidget;
    auto* networkRow = new QHBoxLayout(network);
    networkRow->setContentsMargins(0, 0, 0, 0);
    networkRow->setSpacing(6);
    auto* icon = new NetworkIcon(chain, networkIconSize);
    networkRow->addWidget(icon);
    auto* networkName = newLabel(text(SendRules::reviewNetworkName(chain, model_.network().id)), Look::font(13),
                                 Tone::primary, false);
    // The name centred beside the icon at its own height, drawn from its top: its baseline is its
    // ascent below where the row puts it.
    networkName->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    networkRow->addWidget(networkName, 0, Qt::AlignVCenter);
    networkRow->addStretch();
    const int nameHeight = networkName->sizeHint().height();
    const int nameTop = (std::max(icon->sizeHint().height(), nameHeight) - nameHeight) / 2;
    summary_->addWidget(summaryRow(QStringLiteral("Network"), network, nameTop + firstBaseline(networkName->font())));

    const SendRules::ReviewInput input{model_.selectedAsset(), model_.isBridgeOut(), model_.sendNet(),
                                       model_.sendCoin(),      model_.sendMemo().toStdString(),
                                       model_.sendVault(),     model_.prepared()};
    for (const auto& row : SendRules::reviewRows(input)) {
        std::optional<QString> note;
        if (row.note)
            note = text(*row.note);
        summary_->addWidget(summaryRow(text(row.label), textValue(text(row.value), note), firstBaseline(Look::font(13))));
    }
}

void ReviewView::confirm()
{
    if (!primaryButtonTakesClicks(send_->busy(), send_->actionEnabled()))
        return;
    model_.confirmSend();
}

void ReviewView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        confirm();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tarvel
