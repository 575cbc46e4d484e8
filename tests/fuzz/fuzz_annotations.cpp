// Opens a whole file from bytes and works its annotations: every page's annotations read with
// all their entries, an appearance built for each kind that has a builder, and the missing
// appearances stored in the document: nothing may crash, hang or allocate without bound.
#include "FuzzDocument.h"
#include "pdf/base/PdfException.h"
#include "pdf/graphics/PdfAnnotationAppearanceBuilder.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfMarkupAnnotation.h"
#include "pdf/model/PdfPage.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pdf;
    PdfDocument doc;
    if (!loadFuzzDocument(doc, data, size)) return 0;
    try {
        for (int i = 0; i < doc.pageCount() && i < 50; ++i) {
            PdfPage* page = doc.page(i);
            if (!page) continue;
            for (const PdfMarkupAnnotation& a : PdfMarkupAnnotation::readPage(*page))
                (void)buildAnnotationAppearance(a);
        }
        (void)buildMissingAppearances(doc);
    } catch (const PdfAbortException&) {
    }
    return 0;
}
