/*
 * Turns UTF-8 text into ICU's UTF-16, normalizes, case-maps and splits it into user-perceived
 * characters, then turns the result back into UTF-8. Plain text goes through icu::UnicodeString.
 * Secrets go through SecretUTF16 buffers sized before ICU's C API writes into them, so ICU never
 * holds a copy of its own. Both paths replace ill-formed UTF-8 with U+FFFD. A missing normalizer
 * or break-iterator, or a failed ICU call, throws std::runtime_error, and the secret paths throw
 * std::length_error for oversized input. The split and trim helpers decode UTF-8 in place and
 * return views into the caller's text.
 */
#include "TarvelKit/Encoding/Unicode.hpp"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <limits>
#include <memory>
#include <stdexcept>

namespace tarvel::Unicode {
namespace {

enum class Form { nfc, nfd, nfkc, nfkd };

// No normal form makes a text longer than 18 times its UTF-16 length (U+FDFA becomes 18 units).
constexpr std::size_t maxNormalizedGrowth = 18;

// Returns ICU's shared singleton for the form, which the caller must not delete; failure to load
// the normalization data is thrown rather than returned as null.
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

// ICU substitutes U+FFFD for each ill-formed UTF-8 sequence, so every later step sees well-formed
// UTF-16.
icu::UnicodeString fromUTF8(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUTF8(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

// normalize returns a new string; the UTF-16 copy made by fromUTF8 is a temporary freed without
// wiping, so this path is only for text that is not secret.
icu::UnicodeString normalized(std::string_view text, Form form)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString result = normalizer(form).normalize(fromUTF8(text), status);
    if (U_FAILURE(status))
        throw std::runtime_error("The text could not be normalised.");
    return result;
}

// UTF-16 for secrets: ICU works on buffers we own and wipe, sized up front so that it never
// allocates, grows or drops a buffer of its own holding the text.
using SecretUTF16 = std::vector<UChar, WipingAllocator<UChar>>;

// The bound is divided by maxNormalizedGrowth so that a later size times 18 still fits in int32_t:
// 2147483647 / 18 = 119304647, so only sizes below 119,304,647 pass.
int32_t icuLength(std::size_t size)
{
    if (size >= static_cast<std::size_t>(std::numeric_limits<int32_t>::max()) / maxNormalizedGrowth)
        throw std::length_error("The text is too long.");
    return static_cast<int32_t>(size);
}

// Decodes with the C API straight into a wiped vector; the buffer is never too small, so ICU
// writes every unit and reports the real count in length.
SecretUTF16 secretUTF16(std::string_view text)
{
    // UTF-8 never takes fewer bytes than UTF-16 takes units, U+FFFD for a bad sequence included.
    SecretUTF16 units(text.size());
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(units.data(), icuLength(units.size()), &length, text.data(), icuLength(text.size()),
                         0xFFFD, nullptr, &status);
    if (U_FAILURE(status))
        throw std::runtime_error("The text could not be read.");
    // Shrinking a vector never reallocates, so the trimmed units stay in the same wiped buffer.
    units.resize(static_cast<std::size_t>(length));
    return units;
}

// Encodes one code point at a time through a small stack scratch that is wiped after each append;
// no ICU string object ever holds the text.
SecureString secretUTF8(const SecretUTF16& units)
{
    SecureString out;
    const auto length = static_cast<int32_t>(units.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        // U16_NEXT joins a surrogate pair into one code point and advances i by one or two units.
        U16_NEXT(units.data(), i, length, c);
        char encoded[U8_MAX_LENGTH];
        int32_t size = 0;
        // U8_APPEND_UNSAFE writes 1 to 4 bytes; U8_MAX_LENGTH is enough room for the largest.
        U8_APPEND_UNSAFE(encoded, size, c);
        out.append(std::string_view(encoded, static_cast<std::size_t>(size)));
        secureWipe(encoded, sizeof encoded);
    }
    return out;
}

using NormalizerInstance = const UNormalizer2* (*)(UErrorCode*);

// Same normal forms as normalized, but through the C API so that the input and output buffers are
// both the wiped SecretUTF16.
SecureString normalizedSecret(std::string_view text, NormalizerInstance instance)
{
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* normalizer = instance(&status);
    if (U_FAILURE(status))
        throw std::runtime_error("Unicode normalisation data is missing.");
    const SecretUTF16 input = secretUTF16(text);
    // Empty input returns at once, so no zero-length buffer is handed to unorm2_normalize.
    if (input.empty())
        return SecureString();
    // Sized to the greatest possible growth, so the normalizer never runs out of room; icuLength
    // has already checked that this product fits in int32_t.
    SecretUTF16 output(input.size() * maxNormalizedGrowth);
    const int32_t length = unorm2_normalize(normalizer, input.data(), icuLength(input.size()), output.data(),
                                            icuLength(output.size()), &status);
    if (U_FAILURE(status))
        throw std::runtime_error("The text could not be normalised.");
    output.resize(static_cast<std::size_t>(length));
    return secretUTF8(output);
}

const std::uint8_t* bytesOf(std::string_view text)
{
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

// Grapheme-cluster boundaries for the root locale; each call makes a fresh iterator, so no break
// state is shared between calls or threads.
std::unique_ptr<icu::BreakIterator> characterBreaks()
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status))
        throw std::runtime_error("Unicode character data is missing.");
    return breaks;
}

} // namespace

// U8_NEXT sets c negative for any ill-formed, overlong or surrogate sequence; empty text counts as
// valid.
bool isValidUTF8(std::string_view text)
{
    int32_t i = 0;
    const auto length = static_cast<int32_t>(text.size());
    const auto* bytes = bytesOf(text);
    while (i < length) {
        UChar32 c;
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

SecureString nfkcSecret(std::string_view text) { return normalizedSecret(text, unorm2_getNFKCInstance); }
SecureString nfkdSecret(std::string_view text) { return normalizedSecret(text, unorm2_getNFKDInstance); }

bool canonicallyEqual(std::string_view a, std::string_view b)
{
    // Both sides are decomposed (NFD) through the wiped path, so two canonically equivalent
    // spellings compare equal without a plain copy of either password.
    return normalizedSecret(a, unorm2_getNFDInstance) == normalizedSecret(b, unorm2_getNFDInstance);
}

std::size_t characterCount(std::string_view text)
{
    // Passwords and typed words are counted too. Handed a string, the iterator keeps a copy of
    // its own that is freed unwiped; over a UText it reads our wiped buffer in place.
    const SecretUTF16 units = secretUTF16(text);
    auto breaks = characterBreaks();
    UErrorCode status = U_ZERO_ERROR;
    UText view = UTEXT_INITIALIZER;
    // The UText reads units in place; units must outlive view, which it does because view is
    // closed before the function returns.
    utext_openUChars(&view, units.data(), icuLength(units.size()), &status);
    breaks->setText(&view, status);
    std::size_t count = 0;
    // The count is the number of boundaries after the first; empty text gives no boundary after
    // first() and so counts zero.
    if (U_SUCCESS(status)) {
        breaks->first();
        while (breaks->next() != icu::BreakIterator::DONE)
            ++count;
    }
    // Closed whether or not setText succeeded, and before the status is checked, so the throw
    // below never skips the cleanup.
    utext_close(&view);
    if (U_FAILURE(status))
        throw std::runtime_error("The text could not be read.");
    return count;
}

std::string prefix(std::string_view text, std::size_t count)
{
    auto breaks = characterBreaks();
    icu::UnicodeString unicode = fromUTF8(text);
    breaks->setText(unicode);
    // Boundaries are UTF-16 offsets into unicode, so the cut is made on the UTF-16 string and
    // converted afterwards; count 0 leaves end at 0 and gives "".
    int32_t end = breaks->first();
    for (std::size_t taken = 0; taken < count; ++taken) {
        int32_t next = breaks->next();
        // The text ran out of characters before count, so the whole text is returned.
        if (next == icu::BreakIterator::DONE)
            return toUTF8(unicode);
        end = next;
    }
    return toUTF8(unicode.tempSubString(0, end));
}

std::vector<std::string> characters(std::string_view text)
{
    auto breaks = characterBreaks();
    icu::UnicodeString unicode = fromUTF8(text);
    breaks->setText(unicode);
    std::vector<std::string> out;
    int32_t start = breaks->first();
    // Each pair of neighbouring boundaries bounds one cluster, for example a letter with its
    // combining marks.
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; start = end, end = breaks->next())
        out.push_back(toUTF8(icu::UnicodeString(unicode, start, end - start)));
    return out;
}

std::u32string scalars(std::string_view text)
{
    icu::UnicodeString unicode = fromUTF8(text);
    std::u32string out;
    // moveIndex32 steps over a surrogate pair as one scalar; fromUTF8 has already replaced
    // ill-formed sequences, so each index starts a whole code point.
    for (int32_t i = 0; i < unicode.length(); i = unicode.moveIndex32(i, 1))
        out.push_back(static_cast<char32_t>(unicode.char32At(i)));
    return out;
}

bool isControlOrFormat(char32_t scalar)
{
    const auto category = u_charType(static_cast<UChar32>(scalar));
    return category == U_CONTROL_CHAR || category == U_FORMAT_CHAR;
}

std::string lowercased(std::string_view text)
{
    return toUTF8(fromUTF8(text).toLower(icu::Locale::getRoot()));
}

std::string uppercased(std::string_view text)
{
    return toUTF8(fromUTF8(text).toUpper(icu::Locale::getRoot()));
}

SecureString lowercasedSecret(std::string_view text)
{
    const SecretUTF16 input = secretUTF16(text);
    if (input.empty())
        return SecureString();
    // Measured first ("" is the root locale), so the result is written once into a buffer that fits.
    UErrorCode status = U_ZERO_ERROR;
    // Preflight: with a null buffer ICU only measures, reports U_BUFFER_OVERFLOW_ERROR and returns
    // the length needed; "" selects root-locale rules.
    const int32_t length = u_strToLower(nullptr, 0, input.data(), icuLength(input.size()), "", &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        throw std::runtime_error("The text could not be lower-cased.");
    SecretUTF16 output(static_cast<std::size_t>(length));
    // ICU functions return at once if status already holds a failure, so the overflow code from
    // the preflight must be cleared first.
    status = U_ZERO_ERROR;
    u_strToLower(output.data(), length, input.data(), icuLength(input.size()), "", &status);
    // The buffer has no room for a terminator, so ICU may report U_STRING_NOT_TERMINATED_WARNING,
    // which is a warning and not a failure.
    if (U_FAILURE(status))
        throw std::runtime_error("The text could not be lower-cased.");
    return secretUTF8(output);
}

bool isWhiteSpace(char32_t c)
{
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool isSpace(char32_t c)
{
    // Tab is added by hand because its general category is Cc, not Zs.
    return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

std::vector<std::string_view> split(std::string_view text, CodePointTest isSeparator)
{
    std::vector<std::string_view> pieces;
    const auto length = static_cast<int32_t>(text.size());
    int32_t pieceStart = 0;
    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytesOf(text), i, length, c);
        // A negative c marks an ill-formed byte; it is never a separator and stays inside the
        // current piece.
        if (c >= 0 && isSeparator(static_cast<char32_t>(c))) {
            // Back-to-back separators leave start equal to pieceStart, so no empty piece is
            // pushed: "a  b" split on spaces gives "a" and "b".
            if (start > pieceStart)
                pieces.push_back(text.substr(pieceStart, start - pieceStart));
            pieceStart = i;
        }
    }
    if (length > pieceStart)
        pieces.push_back(text.substr(pieceStart));
    return pieces;
}

std::string_view trimmed(std::string_view text, CodePointTest isTrimmed)
{
    const auto* bytes = bytesOf(text);
    int32_t begin = 0;
    int32_t end = static_cast<int32_t>(text.size());
    while (begin < end) {
        int32_t next = begin;
        UChar32 c;
        // Decoding is bounded by end, so the forward scan never reads past the current trimmed
        // range.
        U8_NEXT(bytes, next, end, c);
        if (c < 0 || !isTrimmed(static_cast<char32_t>(c)))
            break;
        begin = next;
    }
    while (end > begin) {
        int32_t previous = end;
        UChar32 c;
        // U8_PREV is bounded by begin, so the backward scan never crosses into code points the
        // forward scan kept.
        U8_PREV(bytes, begin, previous, c);
        if (c < 0 || !isTrimmed(static_cast<char32_t>(c)))
            break;
        end = previous;
    }
    return text.substr(begin, end - begin);
}

std::string abbreviated(std::string_view text, std::size_t fromLength)
{
    const auto glyphs = characters(text);
    // The floor of 10 makes the first 6 and the last 4 characters distinct and in range, so
    // glyphs.size() - 4 never underflows; with fromLength 12, an 11-character text comes back
    // unchanged.
    if (glyphs.size() < fromLength || glyphs.size() < 10)
        return std::string(text);
    std::string out;
    for (std::size_t i = 0; i < 6; ++i)
        out += glyphs[i];
    out += "\u2026";
    for (std::size_t i = glyphs.size() - 4; i < glyphs.size(); ++i)
        out += glyphs[i];
    return out;
}

} // namespace tarvel::Unicode
