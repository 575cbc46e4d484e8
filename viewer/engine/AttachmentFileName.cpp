/*
 * Two Qt wrappers over the engine's file-name rule that differ only in the fallback for an empty
 * result: a random short name, or the fixed word attachment.
 */
#include "viewer/engine/AttachmentFileName.h"

#include "pdf/model/PdfAttachmentFiles.h"

namespace viewer {

QString attachmentFileName(const QString& name) {
    std::string safe = pdf::PdfAttachmentFiles::safeFileName(name.toStdString());
    if (safe.empty()) safe = pdf::PdfAttachmentFiles::randomShortName();
    return QString::fromStdString(safe);
}

QString safeAttachmentName(const QString& name) {
    const std::string safe = pdf::PdfAttachmentFiles::safeFileName(name.toStdString());
    return safe.empty() ? QStringLiteral("attachment") : QString::fromStdString(safe);
}

} // namespace viewer
