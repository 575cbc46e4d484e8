/*
 * Turns an attachment's name into a file name with the engine's safeFileName rule, and uses a
 * random short name instead when that rule leaves nothing.
 */
#include "viewer/AttachmentFileName.h"

#include "pdf/model/PdfAttachmentFiles.h"

namespace viewer {

QString attachmentFileName(const QString& name) {
    std::string safe = pdf::PdfAttachmentFiles::safeFileName(name.toStdString());
    if (safe.empty()) safe = pdf::PdfAttachmentFiles::randomShortName();
    return QString::fromStdString(safe);
}

} // namespace viewer
