/*
 * Prepares the texts shown before a document's link or attachment is opened: characters are
 * escaped so the user sees the exact string, then quoted. URL parsing and attachment-name cleaning
 * delegate to the viewer library.
 */
#include "app/ExternalLinks.h"

#include "viewer/engine/AttachmentFileName.h"
#include "viewer/pageview/ExternalUrl.h"

#include <QRegularExpression>

namespace app {

QUrl parseExternalUrl(const QString& address) {
    return viewer::parseExternalUrl(address);
}

QString escapeForDisplay(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const ushort u = c.unicode();
        // C0 controls and DEL become %XX in upper-case hex, e.g. a newline (0x0A) shows as "%0A".
        if (u < 0x20 || u == 0x7F) {
            out += QLatin1Char('%') + QStringLiteral("%1").arg(u, 2, 16, QLatin1Char('0')).toUpper();
        } else if ((u >= 0x80 && u <= 0x9F) || c.category() == QChar::Other_Format) {
            out += QStringLiteral("\\u") + QStringLiteral("%1").arg(u, 4, 16, QLatin1Char('0')).toUpper();
        } else {
            out += c;
        }
    }
    return out;
}

QString quoted(const QString& text) {
    QString inner = text;
    // Quotes inside are doubled, e.g. it's becomes 'it''s'.
    inner.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

QString hyperlinkQuestion(const QString& address) {
    return QStringLiteral(
               "The document is trying to access an external resource by using the following URL:") +
           QLatin1Char('\n') + quoted(escapeForDisplay(address)) + QLatin1Char('\n') +
           QStringLiteral("Do you want to open it nevertheless?");
}

QString attachmentQuestion(const QString& fileName) {
    return QStringLiteral("The file ") + quoted(escapeForDisplay(fileName)) +
           QStringLiteral(" may contain programs, macros, or viruses that could ") +
           QStringLiteral("potentially harm your computer. Do you want to open it?");
}

QString safeAttachmentName(const QString& name) {
    return viewer::safeAttachmentName(name);
}

} // namespace app
