#include "TARVEL/Model/WalletModel.hpp"

#include "TarvelKit/Encoding/Unicode.hpp"

#include <QSettings>

#include <algorithm>
#include <functional>

namespace tarvel {

WalletServices WalletServices::standard()
{
    return {std::make_shared<QSettings>(), Timers::qt(), openInBrowser, Passkeys::shared()};
}

WalletModel::WalletModel(WalletServices services, QObject* parent) : QObject(parent), services_(std::move(services))
{
    contacts_ = Contact::load(*services_.settings);
    // An older build kept a network choice here; nothing reads or writes it any more.
    services_.settings->remove(QStringLiteral("network"));
}

WalletModel::~WalletModel() = default;

WalletModel::Page WalletModel::page() const
{
    return stack_.empty() ? Page{} : stack_.back();
}

void WalletModel::go(const Page& page)
{
    setForward(true);
    setErrorMessage(std::nullopt);
    if (page.kind == Page::Kind::home) {
        setStack({});
        return;
    }
    Stack pushed = stack_;
    pushed.push_back(page);
    setStack(std::move(pushed));
}

void WalletModel::back()
{
    setForward(false);
    setErrorMessage(std::nullopt);
    switch (page().kind) {
    case Page::Kind::sent:
        resetSend();
        setStack({});
        return;
    case Page::Kind::phrase:
        setRevealed(std::nullopt);
        break;
    default:
        break;
    }
    if (stack_.empty())
        return;
    Stack popped = stack_;
    popped.pop_back();
    setStack(std::move(popped));
}

void WalletModel::showToast(const QString& text)
{
    toastTimer_.reset();
    setToast(text);
    toastTimer_ = services_.timers->after(toastDuration, [this] { setToast(std::nullopt); });
}

void WalletModel::resetSend()
{
    setSendTo({});
    setSendAmount({});
    setSendMemo({});
    setSendNet("tarvel");
    setSendCoin("USDC");
}

void WalletModel::openExternal(const std::optional<std::string>& link) const
{
    tarvel::openExternal(link, services_.openLink);
}

std::optional<std::string> WalletModel::contactName(std::string_view address) const
{
    const std::string wanted = Unicode::lowercased(address);
    const auto found = std::find_if(contacts_.begin(), contacts_.end(), [&](const Contact& contact) {
        return Unicode::lowercased(contact.address) == wanted;
    });
    if (found == contacts_.end())
        return std::nullopt;
    return found->name;
}

void WalletModel::addContact(std::string name, std::string address, std::string network)
{
    std::vector<Contact> updated = contacts_;
    updated.push_back(Contact::make(std::move(name), std::move(address), std::move(network)));
    setContacts(std::move(updated));
    Contact::save(*services_.settings, contacts_);
    showToast(QStringLiteral("Contact saved"));
}

void WalletModel::deleteContact(const std::string& id)
{
    std::vector<Contact> kept = contacts_;
    std::erase_if(kept, [&](const Contact& contact) { return contact.id == id; });
    setContacts(std::move(kept));
    Contact::save(*services_.settings, contacts_);
}

} // namespace tarvel

std::size_t std::hash<tarvel::WalletModel::Page>::operator()(const tarvel::WalletModel::Page& page) const noexcept
{
    std::size_t seed = std::hash<int>{}(static_cast<int>(page.kind));
    if (page.kind == tarvel::WalletModel::Page::Kind::token)
        seed ^= std::hash<std::string>{}(page.asset) + 0x9e3779b9 + (seed << 6) + (seed >> 2);
    return seed;
}
