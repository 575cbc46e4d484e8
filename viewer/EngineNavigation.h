// The engine's outline, links and attachments in the viewer's terms (see DocumentSource).
#pragma once

#include "viewer/DocumentSource.h"

namespace pdf {
class PdfDocument;
}

namespace viewer {

std::vector<OutlineNode> engineOutline(pdf::PdfDocument& document);
std::vector<PageLink> enginePageLinks(pdf::PdfDocument& document, int pageIndex);
std::vector<AttachmentEntry> engineAttachments(pdf::PdfDocument& document);
QByteArray engineAttachmentData(pdf::PdfDocument& document, int index);
QString engineAttachmentFileForOpening(pdf::PdfDocument& document, int index);
ViewTarget engineNamedDestination(pdf::PdfDocument& document, const QString& name);
ViewTarget engineFindFirstText(pdf::PdfDocument& document, const QString& text);

} // namespace viewer
