// The link annotations of a page (ISO 32000-1 §12.5.6.5): where they are and what they do.
#pragma once

#include "pdf/model/PdfAction.h"
#include "pdf/model/PdfAnnotation.h"

#include <string>
#include <vector>

namespace pdf {

class PdfDocument;

struct PdfLinkAnnotation : PdfAnnotation {
    PdfInteractiveOperation operation; // from /A and /Dest

    // The address of a URI action, else empty.
    std::string hint() const;

    // Every /Subtype /Link annotation of the page, in /Annots order. A link whose /A or /Dest
    // cannot be read keeps its rectangle and the part that could be read.
    static std::vector<PdfLinkAnnotation> readPage(PdfDocument& document, int pageIndex);
};

} // namespace pdf
