/*
 * Writes and reads JSON object text while secret member values stay in SecureString buffers. write
 * merges the plain members of a json object with the present secret members, sorts them by key and
 * emits them; appendQuoted quotes the secrets by hand, and the plain values go through the JSON
 * library's dump. read uses Reader to scan the top-level object. Secret values are decoded
 * straight into ReadObject's secrets_ map and replaced by null in a plain copy, which the library
 * then parses into ReadObject::plain. Callers take the secrets out afterwards with takeText or
 * takeList.
 */
#include "TarvelKit/Encoding/SecretJSON.hpp"

#include "TarvelKit/Encoding/ASCII.hpp"
#include "TarvelKit/Encoding/JSONCoding.hpp"
#include "TarvelKit/Encoding/Unicode.hpp"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <stdexcept>

namespace tarvel::SecretJSON {
namespace {

using nlohmann::json;

constexpr char hexDigits[] = "0123456789abcdef";

// Quotes and escapes as the JSON library does: UTF-8 kept as it is, control characters escaped.
void appendQuoted(SecureString& out, std::string_view text, std::string_view key)
{
    // Checked before anything is appended, and the error names only the key, never the text.
    if (!Unicode::isValidUTF8(text))
        throw std::invalid_argument(std::string(key) + " is not UTF-8 text.");
    out.push_back('"');
    for (char c : text) {
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                const char escaped[] = {'\\', 'u', '0', '0', hexDigits[(c >> 4) & 0xF], hexDigits[c & 0xF]};
                out.append(std::string_view(escaped, sizeof escaped));
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
}

void appendPlain(SecureString& out, const json& value)
{
    // Used for keys and plain values alike, so both are quoted and escaped exactly as the library
    // does it.
    out.append(value.dump());
}

} // namespace

bool SecretMember::present() const
{
    // Both alternatives point at an optional, so present only asks whether that optional holds a
    // value.
    return std::visit([](const auto* value) { return value->has_value(); }, value_);
}

void SecretMember::appendValue(SecureString& out) const
{
    // write only adds entries for present members, so dereferencing the optional here is valid.
    if (const auto* const* text = std::get_if<const std::optional<SecureString>*>(&value_)) {
        appendQuoted(out, (**text)->view(), key_);
        return;
    }
    const auto& list = **std::get<const std::optional<std::vector<SecureString>>*>(value_);
    out.push_back('[');
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            out.push_back(',');
        appendQuoted(out, list[i].view(), key_);
    }
    out.push_back(']');
}

SecureString write(const json& plainMembers, std::initializer_list<SecretMember> secretMembers)
{
    struct Entry {
        std::string_view key;
        const json* plain;
        const SecretMember* secret;
    };
    std::vector<Entry> entries;
    for (const auto& [key, value] : plainMembers.items())
        entries.push_back({key, &value, nullptr});
    for (const auto& member : secretMembers)
        if (member.present())
            entries.push_back({member.key(), nullptr, &member});
    // An nlohmann::json object keeps its keys sorted, so sorting the merged entries by key gives
    // the library's own order. The stable sort keeps equal keys in insertion order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });

    SecureString out;
    out.push_back('{');
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0)
            out.push_back(',');
        // The key is wrapped in a json string so that dump quotes and escapes it.
        appendPlain(out, json(entries[i].key));
        out.push_back(':');
        if (entries[i].secret != nullptr)
            entries[i].secret->appendValue(out);
        else
            appendPlain(out, *entries[i].plain);
    }
    out.push_back('}');
    return out;
}

std::optional<SecureString> ReadObject::takeText(std::string_view key)
{
    auto found = secrets_.find(key);
    if (found == secrets_.end() || found->second.empty())
        return std::nullopt;
    // The text is moved out of secrets_, so it is not kept in two buffers.
    return std::move(found->second.front());
}

std::optional<std::vector<SecureString>> ReadObject::takeList(std::string_view key)
{
    auto found = secrets_.find(key);
    if (found == secrets_.end())
        return std::nullopt;
    // The whole list is moved out: an empty list read from the wire comes back as an empty vector,
    // not none.
    return std::move(found->second);
}

// Walks the top-level object only as far as it must: secret values are decoded into wiped
// buffers and replaced by null in a copy of the text; every other value is skipped over and left
// for the JSON library to check and read from that copy.
class Reader {
public:
    // Reader keeps only views, so text and secretKeys must outlive it; read uses it within a
    // single call.
    Reader(std::string_view text, std::initializer_list<SecretKey> secretKeys)
        : text_(text), secretKeys_(secretKeys)
    {
    }

    ReadObject read()
    {
        ReadObject object;
        std::string plainText;
        plainText.reserve(text_.size());
        skipSpace();
        if (!at('{'))
            throw DecodingError("A record is not a JSON object.");
        ++position_;
        skipSpace();
        if (at('}'))
            ++position_;
        else
            readMembers(object, plainText);
        // Nothing may follow: the JSON library would otherwise read it, and all it holds.
        skipSpace();
        if (position_ != text_.size())
            malformed();
        // Text after the last secret value is copied unchanged. With no secret members, the copy
        // is the whole text.
        plainText.append(text_.substr(copiedUpTo_));
        // Parsing without exceptions keeps library error texts, which can quote the input, from
        // escaping; a failure becomes the fixed malformed message.
        object.plain = json::parse(plainText, nullptr, /*allow_exceptions=*/false);
        if (object.plain.is_discarded())
            malformed();
        return object;
    }

private:
    std::string_view text_;
    std::initializer_list<SecretKey> secretKeys_;
    std::size_t position_ = 0;
    // End of the text already copied into plainText. Everything from here to the next secret value
    // is copied verbatim.
    std::size_t copiedUpTo_ = 0;

    [[noreturn]] static void malformed() { throw DecodingError("The record is not valid JSON."); }

    bool at(char c) const { return position_ < text_.size() && text_[position_] == c; }

    void expect(char c)
    {
        if (!at(c))
            malformed();
        ++position_;
    }

    // Returns the first entry whose key matches, or null for a plain member.
    const SecretKey* secretKey(std::string_view key) const
    {
        for (const auto& secret : secretKeys_)
            if (secret.key == key)
                return &secret;
        return nullptr;
    }

    void readMembers(ReadObject& object, std::string& plainText)
    {
        for (;;) {
            skipSpace();
            std::string key;
            // The key is decoded with its escapes, so an escaped spelling of a secret key still
            // matches.
            readString(key);
            skipSpace();
            expect(':');
            skipSpace();
            const std::size_t valueStart = position_;
            if (const SecretKey* secret = secretKey(key)) {
                readSecret(*secret, object);
                // The text before the secret value, including its key and colon, goes in
                // unchanged, and the value itself becomes the literal null.
                plainText.append(text_.substr(copiedUpTo_, valueStart - copiedUpTo_));
                plainText.append("null");
                copiedUpTo_ = position_;
            } else {
                // Plain values are only stepped over here; they stay in the text that is copied
                // later.
                skipValue();
            }
            skipSpace();
            if (at('}')) {
                ++position_;
                return;
            }
            expect(',');
        }
    }

    void readSecret(const SecretKey& secret, ReadObject& object)
    {
        // Erasing first makes a repeated key replace the earlier value, and lets a later null
        // leave it absent, as the library's last-key-wins reading does.
        object.secrets_.erase(std::string(secret.key));
        // A null reads as absent, so nothing is stored.
        if (text_.substr(position_, 4) == "null") {
            position_ += 4;
            return;
        }
        std::vector<SecureString> values;
        if (secret.shape == Shape::text) {
            values.push_back(secretText(secret.key));
        } else {
            if (!at('['))
                throw DecodingError(std::string(secret.key) + " is not a list.");
            ++position_;
            skipSpace();
            // Items are separated by commas, and [] leaves values empty. If the text ends early,
            // secretText throws its not-text error.
            while (!at(']')) {
                if (!values.empty()) {
                    expect(',');
                    skipSpace();
                }
                values.push_back(secretText(secret.key));
                skipSpace();
            }
            // Steps past the closing bracket that ended the loop.
            ++position_;
        }
        object.secrets_.emplace(std::string(secret.key), std::move(values));
    }

    SecureString secretText(std::string_view key)
    {
        // A value that is not a string, such as a number, is refused with the key named and the
        // value never quoted.
        if (!at('"'))
            throw DecodingError(std::string(key) + " is not text.");
        SecureString value;
        readString(value);
        return value;
    }

    // Decodes a JSON string into out (std::string or SecureString), refusing what the JSON
    // library refuses: control characters, bad escapes, lone surrogates, ill-formed UTF-8.
    template <class Text>
    void readString(Text& out)
    {
        expect('"');
        for (;;) {
            const std::size_t runStart = position_;
            // A run that needs no decoding ends at a quote, a backslash, a control byte or the end
            // of the text. The run is checked as UTF-8 and appended in one piece.
            while (position_ < text_.size() && text_[position_] != '"' && text_[position_] != '\\' &&
                   static_cast<unsigned char>(text_[position_]) >= 0x20)
                ++position_;
            const std::string_view run = text_.substr(runStart, position_ - runStart);
            if (!Unicode::isValidUTF8(run))
                malformed();
            out.append(run);
            if (at('"')) {
                ++position_;
                return;
            }
            // Anything other than a backslash here is a raw control byte or the end of the text.
            if (!at('\\'))
                malformed();
            ++position_;
            readEscape(out);
        }
    }

    template <class Text>
    void readEscape(Text& out)
    {
        if (position_ >= text_.size())
            malformed();
        const char c = text_[position_++];
        switch (c) {
        // JSON allows an escaped slash, and it decodes to a plain slash.
        case '"': case '\\': case '/': out.push_back(c); return;
        case 'b': out.push_back('\b'); return;
        case 'f': out.push_back('\f'); return;
        case 'n': out.push_back('\n'); return;
        case 'r': out.push_back('\r'); return;
        case 't': out.push_back('\t'); return;
        case 'u': appendCodePoint(out, escapedCodePoint()); return;
        default: malformed();
        }
    }

    char32_t hexUnit()
    {
        static constexpr auto lowerDigits = ASCII::digitValues("0123456789abcdef");
        static constexpr auto upperDigits = ASCII::digitValues("0123456789ABCDEF");
        // Four hex digits must remain; each may be either case.
        if (text_.size() - position_ < 4)
            malformed();
        char32_t unit = 0;
        for (int i = 0; i < 4; ++i) {
            const auto c = static_cast<unsigned char>(text_[position_++]);
            // Each table gives a digit's value, or a negative number for other characters. The
            // larger of the two is the value in whichever case matched.
            const int digit = std::max(lowerDigits[c], upperDigits[c]);
            if (digit < 0)
                malformed();
            // For example, "00e9" gives 0xe9.
            unit = unit * 16 + static_cast<char32_t>(digit);
        }
        return unit;
    }

    char32_t escapedCodePoint()
    {
        const char32_t unit = hexUnit();
        if (U16_IS_TRAIL(unit))
            malformed();
        if (!U16_IS_LEAD(unit))
            return unit;
        if (text_.substr(position_, 2) != "\\u")
            malformed();
        position_ += 2;
        const char32_t trail = hexUnit();
        if (!U16_IS_TRAIL(trail))
            malformed();
        return static_cast<char32_t>(U16_GET_SUPPLEMENTARY(unit, trail));
    }

    template <class Text>
    static void appendCodePoint(Text& out, char32_t codePoint)
    {
        char encoded[U8_MAX_LENGTH];
        int32_t size = 0;
        // escapedCodePoint refuses lone surrogates and yields at most U+10FFFF, which fits in
        // U8_MAX_LENGTH bytes.
        U8_APPEND_UNSAFE(encoded, size, codePoint);
        out.append(std::string_view(encoded, static_cast<std::size_t>(size)));
        // The scratch buffer held secret bytes, so it is wiped before it leaves the stack.
        secureWipe(encoded, sizeof encoded);
    }

    // Only the four JSON whitespace characters count.
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    void skipSpace()
    {
        while (position_ < text_.size() && isSpace(text_[position_]))
            ++position_;
    }

    // Steps over one value without judging it: the JSON library judges the plain copy. Strings
    // and brackets are followed exactly, so that no member is taken for part of another value.
    void skipValue()
    {
        // A stack of brackets still open, so each close must match the most recent open.
        std::string closers;
        do {
            if (position_ >= text_.size())
                malformed();
            const char c = text_[position_];
            if (c == '"') {
                skipString();
            } else if (c == '{' || c == '[') {
                closers.push_back(c == '{' ? '}' : ']');
                ++position_;
            } else if (c == '}' || c == ']') {
                if (closers.empty() || closers.back() != c)
                    malformed();
                closers.pop_back();
                ++position_;
            } else if (closers.empty()) {
                skipScalar();
            } else {
                ++position_;
            }
        } while (!closers.empty());
    }

    void skipScalar()
    {
        const std::size_t start = position_;
        while (position_ < text_.size() && !isSpace(text_[position_]) &&
               std::string_view(",:{}[]\"").find(text_[position_]) == std::string_view::npos)
            ++position_;
        // An empty scalar, such as a comma where a value should be, is malformed.
        if (position_ == start)
            malformed();
    }

    void skipString()
    {
        ++position_;
        while (position_ < text_.size() && text_[position_] != '"')
            position_ += text_[position_] == '\\' ? 2 : 1;
        // An unterminated string, including one whose last escape runs past the end, is malformed.
        if (position_ >= text_.size())
            malformed();
        ++position_;
    }
};

ReadObject read(std::string_view text, std::initializer_list<SecretKey> secretKeys)
{
    return Reader(text, secretKeys).read();
}

} // namespace tarvel::SecretJSON
