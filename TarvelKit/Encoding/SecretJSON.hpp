#pragma once

#include "TarvelKit/Crypto/SecureBytes.hpp"

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvel {

// JSON object text whose secret members (passwords, passkey output, recovery words) never pass
// through an ordinary string. The JSON library keeps plain copies of every string it reads or
// writes, in buffers it frees unwiped, and quotes what it last read in its error texts; so the
// secret members are written and read here, straight from and into wiped buffers, and the
// library only ever sees the other members.
namespace SecretJSON {

// A secret member to write: one text or a list of texts. An absent one is not written.
class SecretMember {
public:
    SecretMember(std::string_view key, const std::optional<SecureString>& text) : key_(key), value_(&text) {}
    SecretMember(std::string_view key, const std::optional<std::vector<SecureString>>& list)
        : key_(key), value_(&list)
    {
    }

    std::string_view key() const { return key_; }
    bool present() const;
    void appendValue(SecureString& out) const;

private:
    std::string_view key_;
    std::variant<const std::optional<SecureString>*, const std::optional<std::vector<SecureString>>*> value_;
};

// The object's text, with the plain members (a JSON object) and the present secret ones: the
// text the JSON library writes for the same members, keys in the same order. Throws
// std::invalid_argument, naming the member, when a secret is not UTF-8.
SecureString write(const nlohmann::json& plainMembers, std::initializer_list<SecretMember> secretMembers);

enum class Shape { text, list };

struct SecretKey {
    std::string_view key;
    Shape shape;
};

// An object text read: its plain members, where each secret member is left as null, and the
// secret members taken out.
class ReadObject {
public:
    nlohmann::json plain;

    std::optional<SecureString> takeText(std::string_view key);
    std::optional<std::vector<SecureString>> takeList(std::string_view key);

private:
    friend class Reader;
    // A text member is held as a list of one.
    std::map<std::string, std::vector<SecureString>, std::less<>> secrets_;
};

// Reads a JSON object text, taking the members named in secretKeys out into wiped buffers; as
// with the JSON library, the last of repeated keys wins and null stands for absent. Throws
// DecodingError (JSONCoding.hpp) for text that is not a JSON object or a secret of the wrong
// shape; its text names the member and never quotes what the wire held.
ReadObject read(std::string_view text, std::initializer_list<SecretKey> secretKeys);

} // namespace SecretJSON
} // namespace tarvel
