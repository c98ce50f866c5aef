/*
 * Shows the outcome of a finished send and keeps it current from the wallet model. SentView builds
 * its column once, then redraws its headline, status line, explorer link and contact form whenever
 * any of eight model signals fires. Its text comes from SendRules, fed with the model's send
 * fields and the sent result. SaveContactInline holds the recipient and network that SentView
 * hands it on each redraw, and passes them to the model with a typed name. The check mark's
 * entrance animation runs on the first show only, tracked by checked_.
 */
#include "TARVEL/Screens/Send/SentView.hpp"

#include "TARVEL/Kit/Buttons.hpp"
#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/Motion.hpp"
#include "TARVEL/Kit/Pictures.hpp"
#include "TARVEL/Kit/Rows.hpp"
#include "TARVEL/Model/WalletModel.hpp"
#include "TARVEL/Screens/Account/AccountRules.hpp"
#include "TARVEL/Screens/Security/ScreenParts.hpp"
#include "TARVEL/Screens/Send/SendRules.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <utility>

namespace tarvel {

namespace {

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

} // namespace

SaveContactInline::SaveContactInline(WalletModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , name_(new QLineEdit)
    , save_(new FaceButton(FaceButton::Face::bordered, QStringLiteral("Save"), std::nullopt, false, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    name_->setObjectName(QStringLiteral("contactName"));
    name_->setPlaceholderText(QStringLiteral("Save as contact (name)"));
    name_->setFont(Look::font(13));
    save_->setObjectName(QStringLiteral("saveContact"));
    save_->setEnabled(false);
    row->addWidget(new FieldBox(name_), 1);
    row->addWidget(save_);
    // Clearing the field after a save also fires textChanged, so the button goes inactive again
    // without a separate step.
    connect(name_, &QLineEdit::textChanged, this, [this] { save_->setEnabled(!trimBlanks(name_->text()).isEmpty()); });
    connect(save_, &QAbstractButton::clicked, this, &SaveContactInline::save);
    // Enter reaches save() even while the button is inactive, which is why save() checks for a
    // blank name itself.
    connect(name_, &QLineEdit::returnPressed, this, &SaveContactInline::save);
}

void SaveContactInline::setRecipient(std::string address, std::string network)
{
    address_ = std::move(address);
    network_ = std::move(network);
}

void SaveContactInline::save()
{
    const QString name = trimBlanks(name_->text());
    if (name.isEmpty())
        return;
    // The field is cleared before the model is told, so whatever the model does on addContact
    // finds an empty field.
    name_->clear();
    // The address and network are those of the last setRecipient call; a save before any call
    // passes empty strings.
    model_.addContact(name.toStdString(), address_, network_);
}

SentView::SentView(WalletModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , headline_(newLabel(QString(), Look::font(20, Look::Weight::semibold), Tone::primary))
    , status_(newLabel(QString(), Look::font(13), Tone::secondary))
    , link_(new LinkButton(QString(), Look::font(13), QColor(), this))
    , contact_(new SaveContactInline(model, this))
    , done_(new PrimaryButton(QStringLiteral("Done")))
{
    setObjectName(QStringLiteral("SentView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    column->addStretch();
    check_ = new SymbolView(QStringLiteral("checkmark.circle.fill"), 54, Look::green(*this));
    check_->setObjectName(QStringLiteral("check"));
    check_->setFixedSize(60, 60);
    column->addWidget(check_, 0, Qt::AlignHCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    headline_->setObjectName(QStringLiteral("headline"));
    status_->setObjectName(QStringLiteral("status"));
    headline_->setAlignment(Qt::AlignCenter);
    status_->setAlignment(Qt::AlignCenter);
    texts->addWidget(headline_);
    texts->addWidget(status_);
    column->addLayout(texts);
    link_->setObjectName(QStringLiteral("explorer"));
    connect(link_, &QAbstractButton::clicked, this, [this] { model_.openExternal(linkURL_); });
    column->addWidget(link_, 0, Qt::AlignHCenter);
    column->addStretch();
    column->addWidget(contact_);
    done_->setObjectName(QStringLiteral("done"));
    connect(done_, &QAbstractButton::clicked, this, [this] { model_.back(); });
    column->addWidget(done_);

    // The eight signals cover every input redraw reads, so the page keeps up if the send fields or
    // the sent result change while it is on screen.
    for (auto changed : {&WalletModel::sendAssetChanged, &WalletModel::sendNetChanged, &WalletModel::sendToChanged,
                         &WalletModel::sendAmountChanged, &WalletModel::sentChanged, &WalletModel::sentChainChanged,
                         &WalletModel::networkChanged, &WalletModel::contactsChanged})
        connect(&model_, changed, this, &SentView::redraw);
    // Called once here so the labels are filled before any signal has fired.
    redraw();
}

// The first time the page comes on screen its check mark grows from 0.6 of its size while it fades
// in, overshooting a little before it rests.
void SentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // std::exchange returns the old flag and sets it, so only the first show passes; later shows
    // keep the mark as it is.
    if (std::exchange(checked_, true))
        return;
    // The starting values are set only when motion is enabled, so with motion off the mark is
    // never shrunk or hidden at the start.
    if (Motion::enabled()) {
        check_->setScale(0.6);
        check_->setOpacity(0);
    }
    Motion::animate(check_, "scale", 1.0, Motion::livelySpring());
    Motion::animate(check_, "opacity", 1.0, Motion::livelySpring());
}

void SentView::redraw()
{
    const Asset asset = model_.selectedAsset();
    // The recipient without the blanks a paste or a typo left around it, as it was sent.
    const std::string sendTo = model_.sendTo().trimmed().toStdString();
    const ChainID chain = model_.sendChain();
    headline_->setText(text(SendRules::sentHeadline(model_.sendAmount().toStdString(), asset)));
    status_->setText(text(SendRules::sentStatusLine(sendTo, chain, model_.isBridgeOut(), asset)));
    const auto link = SendRules::explorerLink(model_.sent(), model_.sentChain(), model_.network());
    // Without a link the button is hidden and the stored URL is emptied, so a stale address cannot
    // stay behind from an earlier result.
    link_->setVisible(link.has_value());
    link_->setText(link ? text(link->title) : QString());
    link_->setAccessibleName(link_->text());
    // A new title can change the button's width, so the layout is asked to measure it again.
    link_->updateGeometry();
    linkURL_ = link ? link->url : std::string();
    contact_->setRecipient(sendTo, std::string(Chains::rawValue(chain)));
    // The form shows only for a non-blank recipient without a saved name, so after a save, once
    // contactsChanged brings a redraw, it hides itself.
    contact_->setVisible(!sendTo.empty() && !model_.contactName(sendTo));
}

} // namespace tarvel
