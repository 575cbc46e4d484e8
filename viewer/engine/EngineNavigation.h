// The engine's outline in the viewer's terms (see DocumentSource::outline).
#pragma once

#include "viewer/base/DocumentSource.h"

namespace pdf {
class PdfDocument;
}

namespace viewer {

std::vector<OutlineNode> engineOutline(pdf::PdfDocument& document);

// The document's attachments (EngineAttachments.cpp); data and files throw DocumentError.
std::vector<AttachmentEntry> engineAttachments(pdf::PdfDocument& document);
std::vector<PageAttachment> engineAttachmentsOnPage(pdf::PdfDocument& document, int page);
QByteArray engineAttachmentData(pdf::PdfDocument& document, int index);
QString engineAttachmentFileForOpening(pdf::PdfDocument& document, int index);
ViewTarget engineNamedDestination(pdf::PdfDocument& document, const QString& name);
ViewTarget engineFindFirstText(pdf::PdfDocument& document, const QString& text);

} // namespace viewer
