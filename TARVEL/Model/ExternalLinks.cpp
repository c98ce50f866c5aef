/*
 * Opens an https link in the desktop's default browser after checking its scheme.
 */
#include "TARVEL/Model/ExternalLinks.hpp"

#include <QDesktopServices>

#include <string_view>

namespace tarvel {

void openInBrowser(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

void openExternal(const std::optional<std::string>& link, const LinkOpener& open)
{
    if (!link)
        return;
    const std::string_view text = *link;
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || text.substr(0, colon) != "https")
        return;
    const QUrl url(QString::fromStdString(*link), QUrl::StrictMode);
    if (!url.isValid())
        return;
    open(url);
}

} // namespace tarvel
