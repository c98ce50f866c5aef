#pragma once

#include <QUrl>

#include <functional>
#include <optional>
#include <string>

namespace tarvel {

// Hands a link to the desktop. The app uses openInBrowser; tests record what would be opened.
using LinkOpener = std::function<void(const QUrl&)>;

// The user's default browser, through the desktop services.
void openInBrowser(const QUrl& url);

// Opens a link only when its scheme is written exactly "https"; no link, another scheme, a scheme
// in capitals or a text that is not a URL is ignored without a message. The scheme is read from
// the text itself, as a parsed URL would already have lower-cased it.
void openExternal(const std::optional<std::string>& link, const LinkOpener& open);

} // namespace tarvel
