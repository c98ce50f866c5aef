#pragma once

#include "TARVEL/Chain/Catalogue/Asset.hpp"
#include "TarvelKit/Encoding/Decimal.hpp"

#include <stdexcept>
#include <string>

namespace tarvel::testing {

// The catalogue's row with this id; a typo in a test fails loudly.
inline Asset catalogueAsset(const std::string& id)
{
    for (const auto& asset : Asset::catalogue())
        if (asset.id == id)
            return asset;
    throw std::logic_error("no catalogue asset " + id);
}

// A decimal written in the test as text.
inline Decimal dec(const char* text)
{
    return Decimal::parse(text).value();
}

} // namespace tarvel::testing
