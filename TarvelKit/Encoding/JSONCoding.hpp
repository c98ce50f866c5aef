#pragma once

#include "TarvelKit/Crypto/SecureBytes.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

// A wire record that does not decode. Records decode strictly: a missing required key, or any
// present value of the wrong JSON type, fails the whole record; a missing or null optional key
// is an absent field; unknown keys are ignored.
struct DecodingError : std::runtime_error {
    explicit DecodingError(const std::string& what) : std::runtime_error(what) {}
};

namespace JSONCoding {

using nlohmann::json;

const json& member(const json& object, std::string_view key);
// The value under key, or none when it is missing or null. Throws when the value is not an object.
const json* optionalMember(const json& object, std::string_view key);

std::string string(const json& value, std::string_view key);
bool boolean(const json& value, std::string_view key);
// JSON integers only: no fractions, no exponents, no strings, nothing out of range.
std::int64_t int64(const json& value, std::string_view key);
std::uint64_t uint64(const json& value, std::string_view key);
// Any JSON number, whole or not.
double number(const json& value, std::string_view key);

std::string requiredString(const json& object, std::string_view key);
bool requiredBool(const json& object, std::string_view key);
std::int64_t requiredInt64(const json& object, std::string_view key);
std::uint64_t requiredUInt64(const json& object, std::string_view key);
std::uint32_t requiredUInt32(const json& object, std::string_view key);
double requiredNumber(const json& object, std::string_view key);

std::optional<std::string> optionalString(const json& object, std::string_view key);
std::optional<bool> optionalBool(const json& object, std::string_view key);
std::optional<std::int64_t> optionalInt64(const json& object, std::string_view key);
std::optional<std::vector<std::string>> optionalStrings(const json& object, std::string_view key);
// Passwords, passkey output and recovery words: held wiped-on-drop once read.
std::optional<SecureString> optionalSecret(const json& object, std::string_view key);
std::optional<std::vector<SecureString>> optionalSecrets(const json& object, std::string_view key);

// Nested records: T must have a static `fromJSON(const json&)`.
template <class T>
std::optional<T> optionalRecord(const json& object, std::string_view key)
{
    const json* value = optionalMember(object, key);
    if (value == nullptr)
        return std::nullopt;
    return T::fromJSON(*value);
}

template <class T>
std::optional<std::vector<T>> optionalRecords(const json& object, std::string_view key)
{
    const json* value = optionalMember(object, key);
    if (value == nullptr)
        return std::nullopt;
    if (!value->is_array())
        throw DecodingError(std::string(key) + " is not a list.");
    std::vector<T> records;
    for (const auto& element : *value)
        records.push_back(T::fromJSON(element));
    return records;
}

// Writes the field only when present, so absent fields never appear as null.
template <class T>
void putOptional(json& object, const char* key, const std::optional<T>& value)
{
    if (value)
        object[key] = *value;
}

void putOptionalSecret(json& object, const char* key, const std::optional<SecureString>& value);
void putOptionalSecrets(json& object, const char* key, const std::optional<std::vector<SecureString>>& values);

template <class T>
void putOptionalRecord(json& object, const char* key, const std::optional<T>& value)
{
    if (value)
        object[key] = value->toJSON();
}

template <class T>
void putOptionalRecords(json& object, const char* key, const std::optional<std::vector<T>>& values)
{
    if (!values)
        return;
    json list = json::array();
    for (const auto& value : *values)
        list.push_back(value.toJSON());
    object[key] = std::move(list);
}

} // namespace JSONCoding
} // namespace tarvel
