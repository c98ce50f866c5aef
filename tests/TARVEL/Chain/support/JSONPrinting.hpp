#pragma once

#include "TARVEL/Chain/Net/JSONValue.hpp"

#include <ostream>

namespace tarvel {

// Lets test failures show a JSONValue as its JSON text.
inline void PrintTo(const JSONValue& value, std::ostream* out)
{
    try {
        *out << value.dump();
    } catch (const std::exception&) {
        *out << "<JSON with invalid UTF-8>";
    }
}

} // namespace tarvel
