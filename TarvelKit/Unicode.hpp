#pragma once

#include "TarvelKit/SecureBytes.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvel {

// Text rules shared by the phrase, password and signed-text code. Input and output are UTF-8;
// ill-formed input is read with U+FFFD in place of each bad sequence.
namespace Unicode {

bool isValidUTF8(std::string_view text);

std::string nfc(std::string_view text);
std::string nfd(std::string_view text);
std::string nfkc(std::string_view text);
std::string nfkd(std::string_view text);

// The same normal forms for secrets: every intermediate buffer is wiped.
SecureString nfkcSecret(std::string_view text);
SecureString nfkdSecret(std::string_view text);

// Equal under canonical equivalence (a precomposed letter equals its decomposed form).
bool canonicallyEqual(std::string_view a, std::string_view b);

// User-perceived characters (extended grapheme clusters), not bytes or code points.
std::size_t characterCount(std::string_view text);
// The first `count` user-perceived characters; the whole text when it has no more than that.
std::string prefix(std::string_view text, std::size_t count);

// The language-independent Unicode lower-case mapping: the same on every user's machine,
// whatever its locale ("I" becomes "i" even for a Turkish user).
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);

} // namespace Unicode
} // namespace tarvel
