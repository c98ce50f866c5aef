#pragma once

#include "TarvelKit/Crypto/SecureBytes.hpp"

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::testing {

// The wallet of the well-known test phrase, with its four addresses and the password the tests
// seal it under.
inline const char* const knownPhrase =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
inline const std::string knownEVM = "0x9858effd232b4033e47d90003d41ec34ecaeda94";
inline const std::string knownTron = "TUEZSdKsoDHQMeZwihtdoBiN46zxhGWYdH";
inline const std::string knownSolana = "HAgk14JpMQLgt6rVgv7cBQFJWFto5Dqxi472uT3DKpqk";
inline const std::string knownBitcoin = "bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu";
inline const char* const knownPassword = "correct horse battery";

// A phrase as the recovery words an import request carries.
inline std::vector<SecureString> words(std::string_view phrase)
{
    std::vector<SecureString> list;
    std::istringstream stream{std::string(phrase)};
    for (std::string word; stream >> word;)
        list.emplace_back(word);
    return list;
}

} // namespace tarvel::testing
