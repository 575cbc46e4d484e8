// Safety of what a document asks to open: link addresses and attachment names.
#pragma once

#include <QString>
#include <QUrl>

namespace app {

// The address as a URL when it is an absolute http, https or mailto address (http and https with
// a host); otherwise an invalid URL. Nothing else is ever handed to the desktop.
QUrl parseExternalUrl(const QString& address);

// Text for a message box: control and bidirectional-format characters written as %XX / \uXXXX so
// that the user sees exactly what would be opened.
QString escapeForDisplay(const QString& text);

// In single quotes, with quotes inside doubled.
QString quoted(const QString& text);

// The question asked before a link is opened, and before an attachment is opened.
QString hyperlinkQuestion(const QString& address);
QString attachmentQuestion(const QString& fileName);

// An attachment's name reduced to a file name that stays in the chosen folder: its last
// component (split at "/" and "\"), control characters replaced by "_", and "", "." or ".."
// replaced by "attachment".
QString safeAttachmentName(const QString& name);

} // namespace app
