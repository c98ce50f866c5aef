// The network's JSON: the parser takes any text without faults or deep recursion, a parsed
// value writes a text that parses to the same value, and the typed member reads never fail
// on a value of another kind.
#include "TARVEL/Chain/Net/JSONReaders.hpp"
#include "TARVEL/Chain/Net/JSONValue.hpp"
#include "fuzz/FuzzCheck.hpp"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto value = JSONValue::parse(fuzz::textOf(data, size));
    if (!value)
        return 0;
    fuzz::require(JSONValue::parse(value->dump()) == value, "JSON round trip");
    if (const auto* object = value->object())
        for (const auto& [key, member] : *object) {
            (void)jsonString(*value, key, 40);
            (void)jsonDecimal(*value, key);
            (void)jsonInt(*value, key);
            (void)jsonObject(*value, key);
        }
    return 0;
}
