/*
 * Reads typed values out of JSON objects and writes optional secret members back. member and
 * optionalMember find a key in an object, the value readers check the JSON type and range, and the
 * required and optional readers combine the two. Every failure throws DecodingError with a
 * sentence that starts with the key, such as "fee is missing.". Secret text is read into
 * SecureString values and written out only when present.
 */
#include "TarvelKit/Encoding/JSONCoding.hpp"

#include <limits>

namespace tarvel::JSONCoding {
namespace {

// Declared noreturn, so readers such as uint64 can end in a call to it without a return statement.
[[noreturn]] void fail(std::string_view key, std::string_view problem)
{
    throw DecodingError(std::string(key) + " " + std::string(problem));
}

void requireObject(const json& object)
{
    if (!object.is_object())
        throw DecodingError("A record is not a JSON object.");
}

} // namespace

const json& member(const json& object, std::string_view key)
{
    requireObject(object);
    // The object check comes first, so a non-object fails with the record message rather than one
    // naming the key.
    auto found = object.find(key);
    if (found == object.end())
        fail(key, "is missing.");
    return *found;
}

const json* optionalMember(const json& object, std::string_view key)
{
    requireObject(object);
    auto found = object.find(key);
    // A member set to null counts as absent, so optional readers treat null and a missing key
    // alike.
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

std::string string(const json& value, std::string_view key)
{
    if (!value.is_string())
        fail(key, "is not text.");
    return value.get<std::string>();
}

bool boolean(const json& value, std::string_view key)
{
    if (!value.is_boolean())
        fail(key, "is not true or false.");
    return value.get<bool>();
}

std::int64_t int64(const json& value, std::string_view key)
{
    // Unsigned storage is tested first; a value above the int64_t maximum, such as 2^63, is
    // refused instead of wrapping negative.
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            fail(key, "is out of range.");
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    }
    // A number with a fraction part, or any value that is not a number, falls through to this
    // failure.
    if (!value.is_number_integer())
        fail(key, "is not a whole number.");
    return value.get<std::int64_t>();
}

std::uint64_t uint64(const json& value, std::string_view key)
{
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    // A value built in code from a signed type is stored signed, whatever its sign.
    if (value.is_number_integer()) {
        if (value.get<std::int64_t>() < 0)
            fail(key, "is out of range.");
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    fail(key, "is not a whole number.");
}

double number(const json& value, std::string_view key)
{
    // Whole numbers are accepted too and converted to double.
    if (!value.is_number())
        fail(key, "is not a number.");
    return value.get<double>();
}

std::string requiredString(const json& object, std::string_view key) { return string(member(object, key), key); }
bool requiredBool(const json& object, std::string_view key) { return boolean(member(object, key), key); }
std::int64_t requiredInt64(const json& object, std::string_view key) { return int64(member(object, key), key); }
std::uint64_t requiredUInt64(const json& object, std::string_view key) { return uint64(member(object, key), key); }

double requiredNumber(const json& object, std::string_view key) { return number(member(object, key), key); }

std::uint32_t requiredUInt32(const json& object, std::string_view key)
{
    std::uint64_t value = requiredUInt64(object, key);
    // 4294967296 (2^32) is refused here; 4294967295 passes.
    if (value > std::numeric_limits<std::uint32_t>::max())
        fail(key, "is out of range.");
    return static_cast<std::uint32_t>(value);
}

std::optional<std::string> optionalString(const json& object, std::string_view key)
{
    const json* value = optionalMember(object, key);
    // A present member of the wrong type throws rather than giving no value.
    return value ? std::optional(string(*value, key)) : std::nullopt;
}

std::optional<bool> optionalBool(const json& object, std::string_view key)
{
    const json* value = optionalMember(object, key);
    return value ? std::optional(boolean(*value, key)) : std::nullopt;
}

std::optional<std::int64_t> optionalInt64(const json& object, std::string_view key)
{
    const json* value = optionalMember(object, key);
    return value ? std::optional(int64(*value, key)) : std::nullopt;
}

std::optional<std::vector<std::string>> optionalStrings(const json& object, std::string_view key)
{
    const json* value = optionalMember(object, key);
    if (value == nullptr)
        return std::nullopt;
    if (!value->is_array())
        fail(key, "is not a list.");
    std::vector<std::string> strings;
    // Every element must be text; an error for one element names the list's key.
    for (const auto& element : *value)
        strings.push_back(string(element, key));
    return strings;
}

namespace {

// Reads the text in place, so the only plain copy is the one inside the JSON value.
SecureString secret(const json& value, std::string_view key)
{
    if (!value.is_string())
        fail(key, "is not text.");
    return SecureString(value.get_ref<const std::string&>());
}

} // namespace

std::optional<SecureString> optionalSecret(const json& object, std::string_view key)
{
    const json* value = optionalMember(object, key);
    return value ? std::optional(secret(*value, key)) : std::nullopt;
}

std::optional<std::vector<SecureString>> optionalSecrets(const json& object, std::string_view key)
{
    const json* value = optionalMember(object, key);
    if (value == nullptr)
        return std::nullopt;
    if (!value->is_array())
        fail(key, "is not a list.");
    std::vector<SecureString> secrets;
    for (const auto& element : *value)
        secrets.push_back(secret(element, key));
    return secrets;
}

void putOptionalSecret(json& object, const char* key, const std::optional<SecureString>& value)
{
    // An absent value leaves the object unchanged, so a member already under key stays as it was.
    if (value)
        object[key] = std::string(value->view());
}

void putOptionalSecrets(json& object, const char* key, const std::optional<std::vector<SecureString>>& values)
{
    if (!values)
        return;
    // An empty vector is still written, as an empty list, unlike an absent one.
    json list = json::array();
    for (const auto& value : *values)
        list.push_back(std::string(value.view()));
    object[key] = std::move(list);
}

} // namespace tarvel::JSONCoding
