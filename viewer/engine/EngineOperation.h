// An engine link or bookmark action as the viewer's InteractiveOperation.
#pragma once

#include "viewer/base/DocumentSource.h"

namespace pdf {
struct PdfInteractiveOperation;
}

namespace viewer {

// Null when the operation does nothing or cannot be read.
InteractiveOperationPtr wrapEngineOperation(const pdf::PdfInteractiveOperation& operation);

} // namespace viewer
