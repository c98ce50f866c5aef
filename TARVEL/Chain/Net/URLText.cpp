/*
 * Checks that text looks like an https URL. It must start with the scheme and contain only
 * characters allowed unescaped. It must have no user part before the host, and a non-empty host
 * whose port, if given, is all digits.
 */
#include "TARVEL/Chain/Net/URLText.hpp"

#include "TarvelKit/Encoding/ASCII.hpp"

#include <algorithm>

namespace tarvel::URLText {
namespace {

bool mayStandUnescaped(char c)
{
    if (ASCII::isLetter(c) || ASCII::isDigit(c))
        return true;
    // '%' passes as a plain character; the characters after it are not checked.
    return std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(c) != std::string_view::npos;
}

} // namespace

bool isHTTPS(std::string_view text)
{
    constexpr std::string_view scheme = "https://";
    if (!text.starts_with(scheme) || !std::all_of(text.begin(), text.end(), mayStandUnescaped))
        return false;
    const std::string_view rest = text.substr(scheme.size());
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos)
        return false;

    std::string_view host = authority;
    const std::size_t colon = authority.rfind(':');
    // For "[::1]:443" no ']' follows the last colon, so that colon starts a port; for "[::1]" the
    // ']' after it keeps the colon inside the host.
    const bool colonInsideBrackets = authority.find(']', colon) != std::string_view::npos;
    if (colon != std::string_view::npos && !colonInsideBrackets) {
        const std::string_view port = authority.substr(colon + 1);
        if (port.empty() || !ASCII::allDigits(port))
            return false;
        host = authority.substr(0, colon);
    }
    return !host.empty();
}

} // namespace tarvel::URLText
