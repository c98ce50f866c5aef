/*
 * Keeps the address book in the settings as one JSON array of contact objects. The list codecs are
 * built on the single-contact codecs: encodeList collects each toJSON object, and decodeList runs
 * fromJSON on each element. load and save wrap the list codecs around settingsKey. contactsValid
 * filters an already loaded list and touches no storage.
 */
#include "TARVEL/Model/Contacts.hpp"

#include "TarvelKit/Encoding/JSONCoding.hpp"

#include <QSettings>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>

namespace tarvel {

Contact Contact::make(std::string name, std::string address, std::string network)
{
    // The id is a QUuid's text without braces, upper-cased into five dash-separated groups of
    // hexadecimal digits.
    std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    return {std::move(id), std::move(name), std::move(address), std::move(network)};
}

nlohmann::json Contact::toJSON() const
{
    return {{"id", id}, {"name", name}, {"address", address}, {"network", network}};
}

Contact Contact::fromJSON(const nlohmann::json& json)
{
    using namespace JSONCoding;
    if (!json.is_object())
        throw DecodingError("A contact is not an object.");
    return {requiredString(json, "id"), requiredString(json, "name"), requiredString(json, "address"),
            requiredString(json, "network")};
}

std::vector<Contact> Contact::decodeList(const QByteArray& stored)
{
    // With exceptions off, text that is not JSON parses to a discarded value, which is not an
    // array, so it falls through to the empty list below.
    const auto list = nlohmann::json::parse(stored.begin(), stored.end(), nullptr, /*allow_exceptions=*/false);
    if (!list.is_array())
        return {};
    std::vector<Contact> contacts;
    for (const auto& element : list) {
        try {
            contacts.push_back(Contact::fromJSON(element));
        } catch (const DecodingError&) {
            // Skipped; the next save writes the good contacts only.
        }
    }
    return contacts;
}

QByteArray Contact::encodeList(const std::vector<Contact>& contacts)
{
    nlohmann::json list = nlohmann::json::array();
    for (const auto& contact : contacts)
        list.push_back(contact.toJSON());
    return QByteArray::fromStdString(list.dump());
}

std::vector<Contact> Contact::load(const QSettings& settings)
{
    const QVariant stored = settings.value(settingsKey);
    // A missing key gives an invalid QVariant and a stored value of another type also fails this
    // test, so both read as an empty book.
    if (stored.typeId() != QMetaType::QByteArray)
        return {};
    return decodeList(stored.toByteArray());
}

void Contact::save(QSettings& settings, const std::vector<Contact>& contacts)
{
    QByteArray encoded;
    try {
        // dump throws on a name or address that is not valid UTF-8; returning before setValue
        // keeps the last good book.
        encoded = encodeList(contacts);
    } catch (const nlohmann::json::exception&) {
        return;
    }
    settings.setValue(settingsKey, encoded);
}

std::vector<Contact> contactsValid(const std::vector<Contact>& contacts, ChainID on)
{
    std::vector<Contact> offered;
    // copy_if keeps the input order, so the offered contacts appear as the book lists them.
    std::copy_if(contacts.begin(), contacts.end(), std::back_inserter(offered),
                 [on](const Contact& contact) { return Chains::addressFits(contact.address, on); });
    return offered;
}

} // namespace tarvel
