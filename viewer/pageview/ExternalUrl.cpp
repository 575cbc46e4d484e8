/*
 * Checks link addresses with a character scan, a strict parse and a scheme allow-list, and hands
 * only accepted ones to the desktop.
 */
#include "viewer/pageview/ExternalUrl.h"

#include "viewer/pageview/DesktopServices.h"

namespace viewer {

QUrl parseExternalUrl(const QString& address) {
    const QString trimmed = address.trimmed();
    // Any control, format or whitespace character left inside the trimmed text rejects the address
    // before parsing.
    for (QChar c : trimmed)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format || c.isSpace())
            return {};
    // StrictMode makes QUrl report malformed input as invalid rather than correct it.
    QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) return {};
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (url.host().isEmpty()) return {};
        return url;
    }
    if (scheme == QLatin1String("mailto")) {
        if (url.path().isEmpty()) return {};
        return url;
    }
    return {};
}

bool openExternalAddress(DesktopServices* desktop, const QString& address) {
    const QUrl url = parseExternalUrl(address);
    if (!url.isValid() || !desktop) return false;
    return desktop->openUrl(url);
}

} // namespace viewer
