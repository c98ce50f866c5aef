#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvel {

// An untyped JSON value as the network sends it: null, true or false, a number, a string, an
// array or an object with text keys. A number keeps the exact text it arrived with, so a
// 30-digit integer or a long decimal never passes through binary floating point.
class JSONValue {
public:
    using Array = std::vector<JSONValue>;
    using Object = std::map<std::string, JSONValue, std::less<>>;
    enum class Kind { null, boolean, number, string, array, object };

    // Deeper nesting than this is refused when parsing: it protects the stack of every
    // recursive walk over a value that came from the network.
    static constexpr std::size_t maxDepth = 512;

    JSONValue() = default;
    JSONValue(std::nullptr_t) {}
    JSONValue(bool value) : value_(value) {}
    template <std::integral Integer>
        requires(!std::same_as<Integer, bool>)
    JSONValue(Integer value) : value_(Number{std::to_string(value)})
    {
    }
    JSONValue(const char* text) : value_(std::string(text)) {}
    JSONValue(std::string text) : value_(std::move(text)) {}
    JSONValue(std::string_view text) : value_(std::string(text)) {}
    JSONValue(Array items) : value_(std::move(items)) {}
    JSONValue(Object members) : value_(std::move(members)) {}

    // A number from its text ("12.5", "-3", "1e-7"); no value when the text is not a JSON number.
    static std::optional<JSONValue> number(std::string_view text);
    // Any JSON text, a bare scalar included; no value for anything else (empty or trailing text,
    // invalid UTF-8, nesting deeper than maxDepth).
    static std::optional<JSONValue> parse(std::string_view text);

    // Compact JSON text; numbers are written exactly as held. Throws std::invalid_argument when
    // a string or key is not valid UTF-8.
    std::string dump() const;

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    bool isNull() const { return kind() == Kind::null; }
    bool isBool() const { return kind() == Kind::boolean; }
    bool isNumber() const { return kind() == Kind::number; }
    bool isString() const { return kind() == Kind::string; }
    bool isArray() const { return kind() == Kind::array; }
    bool isObject() const { return kind() == Kind::object; }

    // Each accessor gives the content when the value is of that kind, else nothing.
    std::optional<bool> boolean() const;
    const std::string* numberText() const;
    const std::string* string() const;
    const Array* array() const;
    const Object* object() const;
    // The member under `key` when this is an object that has one.
    const JSONValue* find(std::string_view key) const;

    // Structural equality; numbers compare by their text ("1.0" is not "1").
    friend bool operator==(const JSONValue& a, const JSONValue& b);

private:
    struct Number {
        std::string text;
        bool operator==(const Number&) const = default;
    };
    explicit JSONValue(Number number) : value_(std::move(number)) {}
    void dumpTo(std::string& out) const;
    friend class JSONBuilder;

    // Alternatives in the order of Kind.
    std::variant<std::nullptr_t, bool, Number, std::string, Array, Object> value_;
};

} // namespace tarvel
