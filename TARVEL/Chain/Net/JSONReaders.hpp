#pragma once

#include "TARVEL/Chain/Net/JSONValue.hpp"
#include "TarvelKit/Encoding/Decimal.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvel {

// Typed reads of one member of an untyped JSON object from the network. Each gives no value
// when `object` is not an object or the member is absent or of another kind.

// A string member cut to its first `max` user-perceived characters; a number member as its whole
// plain decimal text ("1e3" gives "1000", "1.0" gives "1"), never cut, or no value when it has
// more digits than any amount; true and false as "1" and "0".
std::optional<std::string> jsonString(const JSONValue& object, std::string_view key, std::size_t max);

// A string or number member read as a decimal amount (as jsonString reads it, at most 40
// characters); no value when absent or not a plain decimal.
std::optional<Decimal> jsonDecimal(const JSONValue& object, std::string_view key);

// The member when it is an object. The result points into `object`.
const JSONValue* jsonObject(const JSONValue& object, std::string_view key);
const JSONValue* jsonObject(JSONValue&& object, std::string_view key) = delete;

// A number member truncated toward zero; a string member of decimal digits with an optional sign;
// true and false as 1 and 0. No value when the integer does not fit in 64 bits.
std::optional<std::int64_t> jsonInt(const JSONValue& object, std::string_view key);

} // namespace tarvel
