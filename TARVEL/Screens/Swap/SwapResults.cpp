/*
 * Builds the widgets the swap page shows around a move: a row with a spinner and a status label
 * that can be replaced, and two result cards. Each card lays a green check-mark title over a link.
 * Both cards call cardColumn to wrap a centred column in a Card that fills the widget, and then
 * add the success line and the link. Clicking a link calls the model's openExternal instead of
 * opening the URL directly. Each class keeps pointers to its title label and link so their text
 * and link can be read back.
 */
#include "TARVEL/Screens/Swap/SwapResults.hpp"

#include "TARVEL/Kit/Buttons.hpp"
#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/Pictures.hpp"
#include "TARVEL/Kit/Spinner.hpp"
#include "TARVEL/Model/WalletModel.hpp"
#include "TARVEL/Screens/Security/ScreenParts.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <utility>

namespace tarvel {

namespace {

// The check mark and the title in green, as one centred line.
QWidget* successLine(const QString& text, QLabel*& title)
{
    // The title label goes back to the caller through the reference parameter, so the card can
    // keep it for title(). The returned widget holds both the check mark and the label.
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    // The green comes from the palette of the new line widget. The same colour tints both the
    // symbol and the label's WindowText, so the two match.
    const QColor success = Look::green(*line);
    auto* check = new SymbolView(QStringLiteral("checkmark.circle.fill"), 14, success);
    check->setFixedSize(16, 16);
    title = newLabel(text, Look::font(13, Look::Weight::semibold), Tone::primary, false);
    title->setObjectName(QStringLiteral("resultTitle"));
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, success);
    title->setPalette(palette);
    row->addWidget(check);
    row->addWidget(title);
    return line;
}

LinkButton* linkButton(const QString& text, QWidget* parent)
{
    // Both cards share this font and object name, so their links look alike and can be found the
    // same way.
    auto* link = new LinkButton(text, Look::font(12), QColor(), parent);
    link->setObjectName(QStringLiteral("resultLink"));
    return link;
}

// The card's centred column on the panel's card, as wide as the page.
QVBoxLayout* cardColumn(QWidget* owner)
{
    // The returned column belongs to content, which the Card wraps with a padding of 14. The
    // caller adds its rows to this column.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->setAlignment(Qt::AlignHCenter);
    // Installing outer on owner needs owner to have no layout yet. Each card calls this once,
    // first thing in its constructor.
    auto* outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new Card(content, 14));
    return column;
}

} // namespace

QString submittedText(ChainID chain)
{
    // The chain's name is read as UTF-8 bytes. A chain named "X" gives "Submitted on X".
    return QStringLiteral("Submitted on ") + QString::fromUtf8(Chains::name(chain));
}

SwapProgressLine::SwapProgressLine(const QString& status, QWidget* parent)
    : QWidget(parent), text_(newLabel(status, Look::font(12), Tone::primary))
{
    setObjectName(QStringLiteral("swapProgress"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    text_->setObjectName(QStringLiteral("status"));
    // The spinner has stretch 0 and the label stretch 1, so the label takes the rest of the row
    // and a long status does not push the spinner aside.
    row->addWidget(new Spinner(14), 0, Qt::AlignVCenter);
    row->addWidget(text_, 1, Qt::AlignVCenter);
}

QString SwapProgressLine::status() const
{
    return text_->text();
}

void SwapProgressLine::setStatus(const QString& status)
{
    text_->setText(status);
}

SwapSubmittedCard::SwapSubmittedCard(WalletModel& model, SentTx done, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("swapSubmitted"));
    auto* column = cardColumn(this);
    column->addWidget(successLine(submittedText(done.chain), title_), 0, Qt::AlignHCenter);
    // done.url is optional. Without it, link_ stays null and explorerLink() returns null.
    if (done.url) {
        link_ = linkButton(QStringLiteral("Follow it on the explorer"), this);
        // The URL is copied into the lambda, so it outlives done. model is captured by reference
        // and must outlive the card.
        connect(link_, &QAbstractButton::clicked, this, [&model, url = *done.url] { model.openExternal(url); });
        column->addWidget(link_, 0, Qt::AlignHCenter);
    }
}

QString SwapSubmittedCard::title() const
{
    return title_->text();
}

SwapMovedCard::SwapMovedCard(WalletModel& model, NetTx movedOut, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("swapMoved"));
    auto* column = cardColumn(this);
    column->addWidget(successLine(QStringLiteral("Moved · the vault releases it in seconds"), title_), 0,
                      Qt::AlignHCenter);
    // Unlike the submitted card, this card always makes its link.
    link_ = linkButton(QStringLiteral("View receipt"), this);
    // The receipt is made for the network in use when the link is followed.
    connect(link_, &QAbstractButton::clicked, this,
            [&model, tx = std::move(movedOut)] { model.openExternal(tx.receiptURL(model.network())); });
    column->addWidget(link_, 0, Qt::AlignHCenter);
}

QString SwapMovedCard::title() const
{
    return title_->text();
}

} // namespace tarvel
