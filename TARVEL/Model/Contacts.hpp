#pragma once

#include "TARVEL/Chain/Catalogue/ChainID.hpp"

#include <nlohmann/json_fwd.hpp>

#include <QByteArray>

#include <string>
#include <string_view>
#include <vector>

class QSettings;

namespace tarvel {

// A saved recipient. `id` is its identity: an upper-case UUID text given when it is created.
// `network` is the network key the screens saved it for; the store never reads it.
struct Contact {
    std::string id;
    std::string name;
    std::string address;
    std::string network;

    // A new contact with a fresh id; the texts are kept exactly as given.
    static Contact make(std::string name, std::string address, std::string network);

    // The object {"id", "name", "address", "network"}, all strings, all required.
    nlohmann::json toJSON() const;
    // Throws DecodingError for a missing key or a value that is not a string.
    static Contact fromJSON(const nlohmann::json& json);

    // The address book lives in the settings as one JSON array of every contact, rewritten whole
    // after each change and read once at start.
    static constexpr const char* settingsKey = "contacts.v1";

    // Reads the book element by element: an element that does not decode is skipped and the good
    // ones are kept, so one damaged entry never costs the user the rest of the book. A value that
    // is missing, not bytes, not JSON or not an array gives an empty list.
    static std::vector<Contact> load(const QSettings& settings);
    // Writes the whole list; a list that cannot be encoded leaves the stored value as it was.
    static void save(QSettings& settings, const std::vector<Contact>& contacts);

    static std::vector<Contact> decodeList(const QByteArray& stored);
    // Throws nlohmann::json::exception for text that is not UTF-8.
    static QByteArray encodeList(const std::vector<Contact>& contacts);

    friend bool operator==(const Contact&, const Contact&) = default;
};

// The contacts, in order, whose address passes the given chain's address test; a contact's own
// network is not consulted.
std::vector<Contact> contactsValid(const std::vector<Contact>& contacts, ChainID on);

} // namespace tarvel
