/*
 * Encodes and decodes the request and reply records the app and the Updater exchange, and holds
 * the two checks both sides share. Wire text goes through parseObject, which takes only a JSON
 * object, and then through fromJSON, whose field readers throw on a wrong type or range.
 * isNewerVersion compares the number lists that versionPieces makes of each version.
 * isTrustedUpdateURL takes the scheme and host from urlParts and compares them exactly with the
 * product's domain.
 */
#include "Updater/UpdateProtocol.hpp"

#include "TarvelKit/Encoding/ASCII.hpp"
#include "TarvelKit/Encoding/JSONCoding.hpp"
#include "TarvelKit/Wallet/BuildSettings.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

namespace tarvel {

using nlohmann::json;
using namespace JSONCoding;

namespace {

json parseObject(std::string_view text)
{
    // With no callback and exceptions off, malformed text yields a discarded value instead of
    // throwing. Malformed text and a well-formed non-object such as "[1]" or "3" therefore both
    // end in the same DecodingError.
    json object = json::parse(text, nullptr, false);
    if (object.is_discarded() || !object.is_object())
        throw DecodingError("Not a JSON object.");
    return object;
}

std::optional<std::int32_t> optionalInt32(const json& object, std::string_view key)
{
    // Read as 64 bits, then narrowed. A pid of 2147483648 throws here instead of wrapping round to
    // a negative number.
    const auto value = optionalInt64(object, key);
    if (!value)
        return std::nullopt;
    if (*value < std::numeric_limits<std::int32_t>::min() || *value > std::numeric_limits<std::int32_t>::max())
        throw DecodingError(std::string(key) + " is out of range.");
    return static_cast<std::int32_t>(*value);
}

} // namespace

json UpdateRequest::toJSON() const
{
    // "v" and "kind" are always written, even when kind is empty.
    json object = {{"v", v}, {"kind", kind}};
    putOptional(object, "url", url);
    putOptional(object, "sha256", sha256);
    putOptional(object, "version", version);
    putOptional(object, "size", size);
    putOptional(object, "pid", pid);
    return object;
}

UpdateRequest UpdateRequest::fromJSON(const json& object)
{
    UpdateRequest request;
    // Only v and kind use the required readers. The pid alone goes through the 32-bit range check
    // above.
    request.v = requiredInt64(object, "v");
    request.kind = requiredString(object, "kind");
    request.url = optionalString(object, "url");
    request.sha256 = optionalString(object, "sha256");
    request.version = optionalString(object, "version");
    request.size = optionalInt64(object, "size");
    request.pid = optionalInt32(object, "pid");
    return request;
}

std::string UpdateRequest::wireText() const
{
    // dump() with its default arguments gives compact text with no indentation or newlines.
    return toJSON().dump();
}

UpdateRequest UpdateRequest::fromWireText(std::string_view text)
{
    return fromJSON(parseObject(text));
}

json UpdateReply::toJSON() const
{
    json object = {{"v", v}, {"ok", ok}};
    putOptional(object, "error", error);
    putOptional(object, "path", path);
    return object;
}

UpdateReply UpdateReply::fromJSON(const json& object)
{
    UpdateReply reply;
    reply.v = requiredInt64(object, "v");
    reply.ok = requiredBool(object, "ok");
    reply.error = optionalString(object, "error");
    reply.path = optionalString(object, "path");
    return reply;
}

std::string UpdateReply::wireText() const
{
    return toJSON().dump();
}

UpdateReply UpdateReply::fromWireText(std::string_view text)
{
    return fromJSON(parseObject(text));
}

namespace {

// One piece of a dotted version: one optional sign and decimal digits that fit 64 bits, else 0.
std::int64_t versionPiece(std::string_view piece)
{
    // Examples: "+7" gives 7, "-3" gives -3, "+" gives 0, "--5" gives 0 because "-5" is not all
    // digits, "1a" gives 0, and "99999999999999999999" gives 0 because from_chars reports it out
    // of range.
    std::string_view digits = piece;
    const bool signed_ = !digits.empty() && (digits.front() == '+' || digits.front() == '-');
    if (signed_)
        digits.remove_prefix(1);
    if (digits.empty() || !ASCII::allDigits(digits))
        return 0;
    // from_chars reads a minus sign but not a plus sign.
    const std::string_view number = signed_ && piece.front() == '-' ? piece : digits;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The digits are already checked, so in practice only overflow fails here.
    return error == std::errc() && end == number.data() + number.size() ? value : 0;
}

} // namespace

std::vector<std::int64_t> versionPieces(std::string_view text)
{
    std::vector<std::int64_t> pieces;
    // Example: "1..2." yields pieces "1", "" and "2", so the result is [1, 2]; ".5" gives [5] and
    // empty text gives [].
    while (!text.empty()) {
        const auto dot = text.find('.');
        const auto piece = text.substr(0, dot);
        if (!piece.empty())
            pieces.push_back(versionPiece(piece));
        if (dot == std::string_view::npos)
            break;
        // After a trailing dot the text is empty and the loop ends, so nothing is added for it.
        text.remove_prefix(dot + 1);
    }
    return pieces;
}

namespace {

bool isSchemeCharacter(char c)
{
    return ASCII::isAlphanumeric(c) || c == '+' || c == '-' || c == '.';
}

// Characters that may stand in a URL unescaped (or as part of an escape).
bool isURLCharacter(char c)
{
    // '%' is listed so that percent escapes pass as plain characters. Space, control bytes and
    // non-ASCII bytes are not in the set.
    static constexpr std::string_view marks = "-._~:/?#[]@!$&'()*+,;=%";
    return ASCII::isAlphanumeric(c) || marks.find(c) != std::string_view::npos;
}

struct URLParts {
    std::string_view scheme;
    std::string_view host;
};

// The scheme and host of an absolute URL with an authority, as written. None for a text that is
// not such a URL.
std::optional<URLParts> urlParts(std::string_view url)
{
    // A single character outside the set rejects the whole text before any parsing. The host
    // compared later can therefore never hold such bytes.
    if (!std::all_of(url.begin(), url.end(), isURLCharacter))
        return std::nullopt;
    const auto colon = url.find(':');
    // The scheme must be non-empty and start with a letter. "//host:80" is refused because its
    // first character is '/'.
    if (colon == 0 || colon == std::string_view::npos || !ASCII::isLetter(url.front()))
        return std::nullopt;
    const auto scheme = url.substr(0, colon);
    if (!std::all_of(scheme.begin(), scheme.end(), isSchemeCharacter))
        return std::nullopt;
    auto rest = url.substr(colon + 1);
    if (!rest.starts_with("//"))
        return std::nullopt;
    rest.remove_prefix(2);
    auto authority = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host = authority;
    std::string_view port;
    // A bracketed IPv6 host keeps its brackets. Whatever follows ']' is taken as the port.
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = authority.substr(0, close + 1);
        port = authority.substr(close + 1);
    } else if (const auto portColon = authority.find(':'); portColon != std::string_view::npos) {
        host = authority.substr(0, portColon);
        port = authority.substr(portColon);
    }
    // "[::1]x" fails here because its port part does not begin with ':'.
    if (!port.empty() && (port.front() != ':' || !ASCII::allDigits(port.substr(1))))
        return std::nullopt;
    if (host.empty())
        return std::nullopt;
    return URLParts{scheme, host};
}

} // namespace

// Examples: "1.10" against "1.9" compares 10 with 9, which is true. "1.0" against "1" compares
// [1,0] with [1,0], which is false. "2.x" against "2.0" is false, because x reads as 0.
bool isNewerVersion(std::string_view candidate, std::string_view current)
{
    const auto a = versionPieces(candidate);
    const auto b = versionPieces(current);
    // The loop runs to the longer list's length; the shorter list is padded with 0.
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const std::int64_t x = i < a.size() ? a[i] : 0;
        const std::int64_t y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

bool isTrustedUpdateURL(std::string_view url)
{
    const auto parts = urlParts(url);
    if (!parts || parts->scheme != "https")
        return false;
    const std::string_view domain = BuildSettings::productDomain;
    return parts->host == domain || (parts->host.starts_with("www.") && parts->host.substr(4) == domain);
}

} // namespace tarvel
