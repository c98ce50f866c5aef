#pragma once

#include "TarvelKit/Encoding/Decimal.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace tarvel {

// A Decimal from text a test writes; a text that does not parse fails the test and gives 0.
inline Decimal dec(std::string_view text)
{
    auto value = Decimal::parse(text);
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(Decimal());
}

} // namespace tarvel
