/*
 * Bridges UTF-8 text to ICU's UTF-16 strings for normalisation, grapheme-cluster counting and case
 * mapping. Each public call converts its input with fromUTF8, works on the UnicodeString and
 * converts the result back. When ICU cannot load its data, the failure becomes std::runtime_error.
 * The secret variants wipe the ICU buffers they used and build their result directly in a
 * SecureString.
 */
#include "TarvelKit/Unicode.hpp"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>
#include <stdexcept>

namespace tarvel::Unicode {
namespace {

enum class Form { nfc, nfd, nfkc, nfkd };

// The normaliser returned is an ICU-owned singleton that must not be deleted; a failing status
// means ICU's data could not be loaded.
const icu::Normalizer2& normalizer(Form form)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* result = nullptr;
    switch (form) {
    case Form::nfc: result = icu::Normalizer2::getNFCInstance(status); break;
    case Form::nfd: result = icu::Normalizer2::getNFDInstance(status); break;
    case Form::nfkc: result = icu::Normalizer2::getNFKCInstance(status); break;
    case Form::nfkd: result = icu::Normalizer2::getNFKDInstance(status); break;
    }
    if (U_FAILURE(status) || result == nullptr)
        throw std::runtime_error("Unicode normalisation data is missing.");
    return *result;
}

icu::UnicodeString fromUTF8(std::string_view text)
{
    // Ill-formed bytes become U+FFFD here, so callers that must tell bad input apart check
    // isValidUTF8 first.
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUTF8(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

icu::UnicodeString normalized(std::string_view text, Form form)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString result = normalizer(form).normalize(fromUTF8(text), status);
    if (U_FAILURE(status))
        throw std::runtime_error("The text could not be normalised.");
    return result;
}

// getBuffer opens the string's storage for writing. The whole capacity is zeroed, not only the
// used length, and releaseBuffer(0) then leaves the string empty. An empty string is left as it
// is.
void wipe(icu::UnicodeString& text)
{
    if (text.length() > 0) {
        char16_t* buffer = text.getBuffer(text.length());
        if (buffer != nullptr) {
            secureWipe(buffer, static_cast<std::size_t>(text.getCapacity()) * sizeof(char16_t));
            text.releaseBuffer(0);
        }
    }
}

SecureString normalizedSecret(std::string_view text, Form form)
{
    icu::UnicodeString input = fromUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString result = normalizer(form).normalize(input, status);
    // Wiped before the status test so that both paths clear the input copy.
    wipe(input);
    if (U_FAILURE(status)) {
        wipe(result);
        throw std::runtime_error("The text could not be normalised.");
    }
    // Converts one code point at a time rather than through toUTF8, so no plain std::string holds
    // the secret. i advances by 2 for a code point above U+FFFF and by 1 otherwise.
    SecureString out;
    for (int32_t i = 0; i < result.length();) {
        UChar32 c = result.char32At(i);
        char encoded[U8_MAX_LENGTH];
        int32_t length = 0;
        U8_APPEND_UNSAFE(encoded, length, c);
        out.append(std::string_view(encoded, static_cast<std::size_t>(length)));
        secureWipe(encoded, sizeof encoded);
        i += U16_LENGTH(c);
    }
    wipe(result);
    return out;
}

} // namespace

bool isValidUTF8(std::string_view text)
{
    int32_t i = 0;
    const auto length = static_cast<int32_t>(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    while (i < length) {
        UChar32 c;
        // U8_NEXT advances i past one sequence and yields a negative c for an ill-formed one, such
        // as a lone 0x80 or a truncated "\xE2\x82"; empty text is valid.
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

std::string nfc(std::string_view text) { return toUTF8(normalized(text, Form::nfc)); }
std::string nfd(std::string_view text) { return toUTF8(normalized(text, Form::nfd)); }
std::string nfkc(std::string_view text) { return toUTF8(normalized(text, Form::nfkc)); }
std::string nfkd(std::string_view text) { return toUTF8(normalized(text, Form::nfkd)); }

SecureString nfkcSecret(std::string_view text) { return normalizedSecret(text, Form::nfkc); }
SecureString nfkdSecret(std::string_view text) { return normalizedSecret(text, Form::nfkd); }

bool canonicallyEqual(std::string_view a, std::string_view b)
{
    // Compares NFD forms. U+00E9 and "e" plus U+0301 both decompose to e, U+0301, so they are
    // equal; bad bytes on either side become U+FFFD first.
    return normalized(a, Form::nfd) == normalized(b, Form::nfd);
}

std::size_t characterCount(std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status))
        throw std::runtime_error("Unicode character data is missing.");
    icu::UnicodeString unicode = fromUTF8(text);
    characters->setText(unicode);
    std::size_t count = 0;
    // After first(), each next() reaches one more boundary, so the count equals the number of
    // clusters: "e" plus U+0301 gives 1, and empty text gives 0.
    characters->first();
    while (characters->next() != icu::BreakIterator::DONE)
        ++count;
    return count;
}

std::string prefix(std::string_view text, std::size_t count)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status))
        throw std::runtime_error("Unicode character data is missing.");
    icu::UnicodeString unicode = fromUTF8(text);
    characters->setText(unicode);
    // Boundaries are UTF-16 offsets into `unicode`, and the substring is cut at one of them; a
    // count of 0 returns an empty string.
    std::int32_t end = characters->first();
    for (std::size_t taken = 0; taken < count; ++taken) {
        std::int32_t next = characters->next();
        if (next == icu::BreakIterator::DONE)
            return toUTF8(unicode);
        end = next;
    }
    return toUTF8(unicode.tempSubString(0, end));
}

std::string lowercased(std::string_view text)
{
    // The root locale gives the locale-independent mapping, which can change the length: U+0130
    // lowercases to "i" plus U+0307.
    return toUTF8(fromUTF8(text).toLower(icu::Locale::getRoot()));
}

std::string uppercased(std::string_view text)
{
    return toUTF8(fromUTF8(text).toUpper(icu::Locale::getRoot()));
}

} // namespace tarvel::Unicode
