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

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace tarvel {

namespace {

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

constexpr int labelWidth = 74;

// A labelled line of the summary: the label in a fixed column, the value beside it.
QWidget* summaryRow(const QString& label, QWidget* value)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* caption = newLabel(label, Look::font(13), Tone::secondary, false);
    caption->setFixedWidth(labelWidth);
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

void clear(QLayout& layout)
{
    while (auto* item = layout.takeAt(0)) {
        delete item->widget();
        delete item;
    }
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
    clear(*headerSlot_);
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
    clear(*summary_);
    const auto check = model_.sendProblem();
    const std::string to = check.to.value_or("");

    auto* recipient = new QWidget;
    auto* recipientColumn = new QVBoxLayout(recipient);
    recipientColumn->setContentsMargins(0, 0, 0, 0);
    recipientColumn->setSpacing(2);
    if (const auto name = model_.contactName(to))
        recipientColumn->addWidget(valueText(text(*name), Look::font(13, Look::Weight::semibold)));
    auto* address = valueText(text(to), Look::monoFont(12));
    address->setObjectName(QStringLiteral("recipient"));
    recipientColumn->addWidget(address);
    summary_->addWidget(summaryRow(QStringLiteral("To"), recipient));

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: rgba(128,128,128,60);"));
    summary_->addWidget(divider);

    const ChainID chain = model_.sendChain();
    auto* network = new QWidget;
    auto* networkRow = new QHBoxLayout(network);
    networkRow->setContentsMargins(0, 0, 0, 0);
    networkRow->setSpacing(6);
    networkRow->addWidget(new NetworkIcon(chain, 16));
    networkRow->addWidget(newLabel(text(SendRules::reviewNetworkName(chain, model_.network().id)), Look::font(13),
                                   Tone::primary, false));
    networkRow->addStretch();
    summary_->addWidget(summaryRow(QStringLiteral("Network"), network));

    const SendRules::ReviewInput input{model_.selectedAsset(), model_.isBridgeOut(), model_.sendNet(),
                                       model_.sendCoin(),      model_.sendMemo().toStdString(),
                                       model_.sendVault(),     model_.prepared()};
    for (const auto& row : SendRules::reviewRows(input)) {
        std::optional<QString> note;
        if (row.note)
            note = text(*row.note);
        summary_->addWidget(summaryRow(text(row.label), textValue(text(row.value), note)));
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
