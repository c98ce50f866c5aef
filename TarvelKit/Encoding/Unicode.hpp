#pragma once

#include "TarvelKit/Crypto/SecureBytes.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

// Equal under canonical equivalence (a precomposed letter equals its decomposed form). Passwords
// are compared with it, so every intermediate buffer is wiped.
bool canonicallyEqual(std::string_view a, std::string_view b);

// User-perceived characters (extended grapheme clusters), not bytes or code points. Passwords
// and typed words are counted with it, so every intermediate buffer is wiped.
std::size_t characterCount(std::string_view text);
// The first `count` user-perceived characters; the whole text when it has no more than that.
std::string prefix(std::string_view text, std::size_t count);

// The language-independent Unicode lower-case mapping: the same on every user's machine,
// whatever its locale ("I" becomes "i" even for a Turkish user).
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);
// The same lower-casing for secrets: every intermediate buffer is wiped.
SecureString lowercasedSecret(std::string_view text);

// Code point classes for splitting and trimming.
using CodePointTest = bool (*)(char32_t);
// The White_Space property: spaces, tabs, line breaks and the other Unicode white space.
bool isWhiteSpace(char32_t c);
// Tabs and the space separators (U+0020, U+00A0, U+3000...); line breaks are not spaces.
bool isSpace(char32_t c);

// The pieces between code points that pass the test, empty pieces dropped. The views point
// into text, so nothing is copied (the text may be a secret).
std::vector<std::string_view> split(std::string_view text, CodePointTest isSeparator);
// The text without the code points that pass the test at either end.
std::string_view trimmed(std::string_view text, CodePointTest isTrimmed);

// The text cut into its user-perceived characters, each as UTF-8, so that a display form can
// keep the first and last few without splitting a letter from its marks.
std::vector<std::string> characters(std::string_view text);

// The display form of a long address: its first 6 characters, "…" and its last 4 once it has
// `fromLength` user-perceived characters or more; shorter text comes back unchanged.
std::string abbreviated(std::string_view text, std::size_t fromLength);

// The Unicode scalar values of the text, in order.
std::u32string scalars(std::string_view text);

// General category Cc (control) or Cf (format: zero-width joiner, direction marks and the like).
bool isControlOrFormat(char32_t scalar);

} // namespace Unicode
} // namespace tarvel
