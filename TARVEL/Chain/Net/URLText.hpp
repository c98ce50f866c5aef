#pragma once

#include <string_view>

namespace tarvel::URLText {

// A small check for the HTTPS links and endpoints that chain access builds from its settings:
// the "https" scheme, a host (with an optional numeric port, no user part), and only characters
// that may stand in a URL unescaped. Anything else is not treated as a URL.
bool isHTTPS(std::string_view text);

} // namespace tarvel::URLText
