#include "viewer/EngineNavigation.h"

namespace viewer {

// Filled in when the engine reads attachments.
std::vector<AttachmentEntry> engineAttachments(pdf::PdfDocument&) { return {}; }
QByteArray engineAttachmentData(pdf::PdfDocument&, int) { return {}; }

} // namespace viewer
