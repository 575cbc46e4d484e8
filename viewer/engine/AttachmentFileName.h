// The file name under which an attachment is written: never a path taken from the document.
// The rule is the engine's; this header gives it in Qt terms.
#pragma once

#include <QString>

namespace viewer {

// The last component of `name` (split at "/" and "\", a drive letter dropped), control characters
// replaced by "_"; when nothing usable is left ("", "." or ".."), a random name of eight letters
// or digits, a dot and three more.
QString attachmentFileName(const QString& name);
// The same last component, or "attachment" when nothing usable is left.
QString safeAttachmentName(const QString& name);

} // namespace viewer
