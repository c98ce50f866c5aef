/*
 * Parses network JSON into JSONValue trees and writes them back as compact text. parse first runs
 * maskNumbers, which swaps every number outside strings for 0 and keeps the exact texts.
 * nlohmann's strict SAX parser then checks the masked text and drives JSONBuilder, which puts the
 * stored texts back in order of appearance and refuses nesting past maxDepth. dumpTo walks the
 * tree recursively, writing numbers as held and escaping strings after a UTF-8 check.
 */
#include "TARVEL/Chain/Net/JSONValue.hpp"

#include "TarvelKit/Encoding/ASCII.hpp"
#include "TarvelKit/Encoding/Bytes.hpp"
#include "TarvelKit/Encoding/Unicode.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tarvel {

// Builds a JSONValue from the events of nlohmann's strict parser. Every number the parser meets
// stands in for the next of `numbers`, the exact texts taken from the original in order.
class JSONBuilder {
public:
    using json = nlohmann::json;

    explicit JSONBuilder(std::vector<std::string> numbers) : numbers_(std::move(numbers)) {}

    std::optional<JSONValue> result()
    {
        // A value exists only once the root is complete and every masked number has been used, so
        // a mismatch between mask and parser gives no value.
        return done_ && nextNumber_ == numbers_.size() ? std::optional(std::move(root_)) : std::nullopt;
    }

    bool null() { return add(JSONValue()) != nullptr; }
    bool boolean(bool value) { return add(JSONValue(value)) != nullptr; }
    bool number_integer(json::number_integer_t) { return addNumber(); }
    bool number_unsigned(json::number_unsigned_t) { return addNumber(); }
    bool number_float(json::number_float_t, const json::string_t&) { return addNumber(); }
    bool string(json::string_t& value) { return add(JSONValue(std::move(value))) != nullptr; }
    // Returning false stops sax_parse and makes it report failure; binary values and parse errors
    // both end the parse this way.
    bool binary(json::binary_t&) { return false; }
    bool key(json::string_t& key)
    {
        // The key waits here until its value arrives, and add() stores the value under it.
        key_ = std::move(key);
        return true;
    }
    bool start_object(std::size_t) { return open(JSONValue::Object{}); }
    bool start_array(std::size_t) { return open(JSONValue::Array{}); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    bool addNumber()
    {
        // More number events than masked texts stops the parse.
        if (nextNumber_ >= numbers_.size())
            return false;
        return add(JSONValue(JSONValue::Number{std::move(numbers_[nextNumber_++])})) != nullptr;
    }

    // Stores a finished value where it belongs and returns where it now lives.
    JSONValue* add(JSONValue value)
    {
        // With nothing open, the value is the root and the document is done, unless open() then
        // clears done_ for a root container.
        if (open_.empty()) {
            root_ = std::move(value);
            done_ = true;
            return &root_;
        }
        JSONValue& parent = *open_.back();
        if (auto* items = std::get_if<JSONValue::Array>(&parent.value_))
            return &items->emplace_back(std::move(value));
        auto& members = std::get<JSONValue::Object>(parent.value_);
        // A duplicate key replaces the earlier member, so in {"a":1,"a":2} the last one wins and 2
        // is kept.
        return &members.insert_or_assign(std::move(key_), std::move(value)).first->second;
    }

    // A container stays where add() put it while it is open: its parent grows only after it closes.
    bool open(JSONValue container)
    {
        // At most maxDepth containers may be open at once; the next opening returns false and the
        // whole parse fails.
        if (open_.size() >= JSONValue::maxDepth)
            return false;
        JSONValue* placed = add(std::move(container));
        done_ = false;
        // open_ holds where each open container lives, innermost last, and add() writes into the
        // back one.
        open_.push_back(placed);
        return true;
    }

    bool close()
    {
        open_.pop_back();
        // The document is done only when the outermost container closes.
        done_ = open_.empty();
        return true;
    }

    JSONValue root_;
    bool done_ = false;
    std::vector<JSONValue*> open_;
    std::string key_;
    std::vector<std::string> numbers_;
    std::size_t nextNumber_ = 0;
};

namespace {

// The JSON number grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool isNumberText(std::string_view text)
{
    std::size_t i = 0;
    auto digits = [&] {
        std::size_t start = i;
        while (i < text.size() && ASCII::isDigit(text[i]))
            ++i;
        return i - start;
    };
    if (i < text.size() && text[i] == '-')
        ++i;
    // A leading 0 takes no further digits: in 01 the 1 is left over and the final check fails.
    if (i < text.size() && text[i] == '0')
        ++i;
    else if (digits() == 0)
        return false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (digits() == 0)
            return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    // Empty text or anything left after the exponent fails.
    return i == text.size();
}

// The text with every number outside strings replaced by "0", and the numbers' own texts in
// order. The parser reads each number as a machine number and refuses the whole text when one
// overflows a double (1e400, a 400-digit integer); shown a 0 instead, it still checks everything
// else, and the exact texts survive. In valid JSON a number is never directly next to another
// number character, so the longest run of them is the number; a run that is not one makes the
// text invalid. No value then.
std::optional<std::pair<std::string, std::vector<std::string>>> maskNumbers(std::string_view text)
{
    auto isNumberCharacter = [](char c) {
        return ASCII::isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    };
    std::string masked;
    masked.reserve(text.size());
    std::vector<std::string> numbers;
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '"') {
            std::size_t end = i + 1;
            // A backslash skips the character after it, so an escaped quote does not end the
            // string. An unterminated string runs to the end of the text and the parser then
            // refuses it.
            while (end < text.size() && text[end] != '"')
                end += text[end] == '\\' ? 2 : 1;
            end = std::min(end + 1, text.size());
            masked.append(text.substr(i, end - i));
            i = end;
        } else if (c == '-' || ASCII::isDigit(c)) {
            std::size_t end = i;
            while (end < text.size() && isNumberCharacter(text[end]))
                ++end;
            std::string_view number = text.substr(i, end - i);
            if (!isNumberText(number))
                return std::nullopt;
            numbers.emplace_back(number);
            // Example: [1e400,-2] becomes [0,0] with the texts 1e400 and -2 kept, while a run such
            // as 1-2 or a bare - has already failed isNumberText.
            masked += '0';
            i = end;
        } else {
            masked += c;
            ++i;
        }
    }
    return std::pair(std::move(masked), std::move(numbers));
}

void dumpString(std::string_view text, std::string& out)
{
    // Checked before anything is appended, so a refused string adds nothing to out.
    if (!Unicode::isValidUTF8(text))
        throw std::invalid_argument("A JSON string is not valid UTF-8.");
    out += '"';
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20) {
                out += "\\u00" + Bytes::hex(ByteView(&byte, 1));
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

} // namespace

std::optional<JSONValue> JSONValue::number(std::string_view text)
{
    if (!isNumberText(text))
        return std::nullopt;
    // The text is kept verbatim: 1.0 stays 1.0 and is not equal to 1.
    return JSONValue(Number{std::string(text)});
}

std::optional<JSONValue> JSONValue::parse(std::string_view text)
{
    auto masked = maskNumbers(text);
    if (!masked)
        return std::nullopt;
    JSONBuilder builder(std::move(masked->second));
    // sax_parse is strict by default, so text after the value also fails here.
    if (!nlohmann::json::sax_parse(masked->first.begin(), masked->first.end(), &builder))
        return std::nullopt;
    return builder.result();
}

std::string JSONValue::dump() const
{
    std::string out;
    dumpTo(out);
    return out;
}

void JSONValue::dumpTo(std::string& out) const
{
    // Kind follows the variant's index, so each case reads the alternative it names.
    switch (kind()) {
    case Kind::null: out += "null"; break;
    case Kind::boolean: out += std::get<bool>(value_) ? "true" : "false"; break;
    case Kind::number: out += std::get<Number>(value_).text; break;
    case Kind::string: dumpString(std::get<std::string>(value_), out); break;
    case Kind::array: {
        out += '[';
        bool first = true;
        for (const auto& item : std::get<Array>(value_)) {
            if (!first)
                out += ',';
            first = false;
            item.dumpTo(out);
        }
        out += ']';
        break;
    }
    case Kind::object: {
        out += '{';
        bool first = true;
        // std::map iterates keys in sorted order, so members are written sorted, not in the order
        // they arrived.
        for (const auto& [key, member] : std::get<Object>(value_)) {
            if (!first)
                out += ',';
            first = false;
            dumpString(key, out);
            out += ':';
            member.dumpTo(out);
        }
        out += '}';
        break;
    }
    }
}

std::optional<bool> JSONValue::boolean() const
{
    if (auto* value = std::get_if<bool>(&value_))
        return *value;
    return std::nullopt;
}

const std::string* JSONValue::numberText() const
{
    auto* number = std::get_if<Number>(&value_);
    return number ? &number->text : nullptr;
}

const std::string* JSONValue::string() const { return std::get_if<std::string>(&value_); }
const JSONValue::Array* JSONValue::array() const { return std::get_if<Array>(&value_); }
const JSONValue::Object* JSONValue::object() const { return std::get_if<Object>(&value_); }

const JSONValue* JSONValue::find(std::string_view key) const
{
    const Object* members = object();
    if (!members)
        return nullptr;
    // The transparent std::less<> comparator looks the string_view up without building a string.
    auto found = members->find(key);
    return found == members->end() ? nullptr : &found->second;
}

// Variant equality compares the alternative first, then its content, with Number comparing only
// its text.
bool operator==(const JSONValue& a, const JSONValue& b) { return a.value_ == b.value_; }

} // namespace tarvel
