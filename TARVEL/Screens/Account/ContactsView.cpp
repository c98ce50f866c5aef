/*
 * Builds the contacts page as one scroll page: a fine-print note, a slot for the card of saved
 * contacts, and the new-contact form. The list follows the model's contactsChanged signal through
 * showContacts, which opens, redraws or closes the slot with Motion; drawList rebuilds every row
 * from the model, and each row's delete button removes one contact by id. The form re-checks its
 * name, network and address on every edit through updateSave. save then adds the trimmed values to
 * the model and clears both fields.
 */
#include "TARVEL/Screens/Account/ContactsView.hpp"

#include "TARVEL/Kit/Buttons.hpp"
#include "TARVEL/Kit/CoinIcons.hpp"
#include "TARVEL/Kit/Keyboard.hpp"
#include "TARVEL/Kit/Look.hpp"
#include "TARVEL/Kit/Motion.hpp"
#include "TARVEL/Kit/PageScroll.hpp"
#include "TARVEL/Kit/Rows.hpp"
#include "TARVEL/Kit/Texts.hpp"
#include "TARVEL/Model/PlatformWords.hpp"
#include "TARVEL/Model/WalletModel.hpp"
#include "TARVEL/Screens/Account/AccountParts.hpp"
#include "TARVEL/Screens/Account/AccountRules.hpp"
#include "TARVEL/Screens/Security/ScreenParts.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tarvel {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

} // namespace

ContactsView::ContactsView(WalletModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , name_(new Field(QStringLiteral("Name"), QStringLiteral("Who it is")))
    , address_(new Field(QStringLiteral("Address"), QStringLiteral("Address"), /*mono=*/true))
    , network_(new QComboBox)
    , addressError_(new ErrorLine)
    , save_(new PrimaryButton(QStringLiteral("Save contact")))
{
    setObjectName(QStringLiteral("ContactsView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new PageScroll;
    outer->addWidget(page);
    page->add(new FinePrint(QStringLiteral("Saved on %1. Pick one when you send.").arg(PlatformWords::device())));
    // The list card stands in its slot, shown while there are contacts.
    listSlot_ = new QWidget;
    listColumn_ = new QVBoxLayout(listSlot_);
    listColumn_->setContentsMargins(0, 0, 0, 0);
    // Starts hidden so showContacts can tell a first opening, which animates open, from a redraw
    // of a list already showing.
    listSlot_->hide();
    page->add(listSlot_);
    page->add(new SectionTitle(QStringLiteral("New contact")));
    page->add(new Card(makeForm(), 14));
    page->column().addStretch();

    connect(&model_, &WalletModel::contactsChanged, this, &ContactsView::showContacts);
    // Both run once here so the page opens with the current list and the save button already in
    // the right state, before any signal fires.
    showContacts();
    updateSave();
}

QWidget* ContactsView::makeForm()
{
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(name_);

    auto* networkRow = new QHBoxLayout;
    auto* caption = new QLabel(QStringLiteral("Network"));
    caption->setFont(Look::font(13));
    networkRow->addWidget(caption);
    networkRow->addStretch();
    // Each item shows the chain's name and carries its raw key as data; updateSave and save read
    // that key back through currentData.
    for (ChainID chain : Chains::allCases)
        network_->addItem(text(std::string(Chains::name(chain))), text(std::string(Chains::rawValue(chain))));
    network_->setObjectName(QStringLiteral("network"));
    ringAround(*network_);
    networkRow->addWidget(network_);
    column->addLayout(networkRow);

    column->addWidget(address_);
    column->addWidget(addressError_);
    save_->setObjectName(QStringLiteral("save"));
    column->addWidget(save_);

    connect(&name_->edit(), &QLineEdit::textChanged, this, &ContactsView::updateSave);
    connect(&address_->edit(), &QLineEdit::textChanged, this, &ContactsView::updateSave);
    // All three inputs feed the same check, so changing only the network can turn the button on or
    // off and change the typo sentence.
    connect(network_, &QComboBox::currentIndexChanged, this, &ContactsView::updateSave);
    connect(save_, &QAbstractButton::clicked, this, &ContactsView::save);
    return form;
}

QWidget* ContactsView::makeRow(const Contact& contact)
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 6, 0, 6);
    line->setSpacing(10);
    line->addWidget(new NetworkIcon(contactChain(contact.network), 24));

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new LineText(text(contact.name), Look::font(13, Look::Weight::medium), Look::primary(*row)));
    auto* address = new MiddleCutText(text(contact.address), Look::monoFont(11), Look::secondary(*row));
    address->setObjectName(QStringLiteral("address"));
    texts->addWidget(address);
    line->addLayout(texts, 1);

    auto* remove = new SymbolButton(QStringLiteral("trash"), 14, true, QStringLiteral("Delete"));
    remove->setObjectName(QStringLiteral("delete"));
    line->addWidget(remove);
    // The lambda copies the contact's id rather than holding the contact, so the click names that
    // contact by id when it is handled.
    connect(remove, &QAbstractButton::clicked, this, [this, id = contact.id] {
        // The quick spring stays set while deleteContact runs, so a list change made during that
        // call moves with it.
        const Motion::WithSpring shrinking(Motion::quickSpring());
        model_.deleteContact(id);
    });
    return row;
}

// The list appears, grows, shrinks and goes with the spring of the change being made.
void ContactsView::showContacts()
{
    if (model_.contacts().empty()) {
        // The last rows stay painted while the list closes; the next list replaces them.
        list_ = nullptr;
        Motion::setOpen(*listSlot_, false);
        return;
    }
    // A visible list that is not closing is redrawn inside Motion::change; a hidden or leaving
    // slot is refilled first and then opened.
    if (!listSlot_->isHidden() && !Motion::leaving(*listSlot_)) {
        Motion::change(*listSlot_, [this] { drawList(); });
        return;
    }
    drawList();
    Motion::setOpen(*listSlot_, true);
}

void ContactsView::drawList()
{
    // The old card is cleared out before the new one is built, so the column holds one card at a
    // time.
    emptyLayout(*listColumn_);
    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const auto& contact : model_.contacts())
        column->addWidget(makeRow(contact));
    list_ = new Card(rows, 10);
    list_->setObjectName(QStringLiteral("contacts"));
    listColumn_->addWidget(list_);
}

void ContactsView::updateSave()
{
    const std::string network = network_->currentData().toString().toStdString();
    save_->setActionEnabled(contactSavable(name_->text(), address_->text(), network));
    const auto problem = contactAddressProblem(address_->text(), network);
    addressError_->setText(problem ? std::optional<QString>(text(*problem)) : std::nullopt);
}

void ContactsView::save()
{
    // The same test is run again, so nothing is added when the inputs do not pass; the fields then
    // stay as typed.
    if (!contactSavable(name_->text(), address_->text(), network_->currentData().toString().toStdString()))
        return;
    {
        // The inner scope ends the quick spring as soon as addContact returns, before the fields
        // are cleared.
        const Motion::WithSpring growing(Motion::quickSpring());
        model_.addContact(trimBlanks(name_->text()).toStdString(), trimBlanks(address_->text()).toStdString(),
                          network_->currentData().toString().toStdString());
    }
    // Clearing the fields fires textChanged, which runs updateSave and turns the save button off
    // again.
    name_->setText(QString());
    address_->setText(QString());
}

} // namespace tarvel
