// Opens a whole file from bytes, walks every page (boxes, resources, annotations) and decodes
// the contents: nothing may crash, hang or allocate without bound.
#include "FuzzDocument.h"
#include "pdf/base/PdfDocumentRepository.h"
#include "pdf/base/PdfException.h"
#include "pdf/model/PdfCatalog.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfPage.h"
#include "pdf/model/PdfResources.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pdf;
    PdfDocument doc;
    // Bytes that do not open end the run with nothing else exercised.
    if (!loadFuzzDocument(doc, data, size)) return 0;
    // At most 50 pages and 20 annotation entries per page are touched, bounding time spent on a
    // single input.
    for (int i = 0; i < doc.pageCount() && i < 50; ++i) {
        auto* page = doc.page(i);
        (void)page->cropBox();
        (void)page->contentData();
        if (auto annots = page->annotations())
            for (size_t k = 0; k < annots->count() && k < 20; ++k)
                (void)annots->getDictionary(k);
        if (auto* res = page->resources()) {
            if (auto xobjects = res->dictionary()->getDictionary("XObject")) {
                for (auto& [name, value] : xobjects->entries()) {
                    // Only entries that are streams are decoded; other values in the XObject
                    // dictionary are passed over.
                    if (auto stream = xobjects->getStream(name)) (void)stream->decodedData();
                }
            }
            (void)res->lookup("Font", "F1");
        }
        page->pack();
    }
    // Stops at the first number above 2000, so any smaller numbers listed after it are never
    // loaded.
    for (int32_t n : doc.repository().objectNumbers()) {
        if (n > 2000) break;
        (void)doc.repository().getObject(n);
    }
    return 0;
}
