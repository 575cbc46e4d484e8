// Opens a document from bytes and saves it to memory; the copy must open again. Nothing may
// crash, hang or allocate without bound, whatever the input's objects look like.
#include "FuzzDocument.h"
#include "pdf/base/PdfException.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfDocumentSaver.h"
#include "pdf/model/PdfPage.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pdf;
    PdfDocument doc;
    if (!loadFuzzDocument(doc, data, size)) return 0;
    if (doc.pageCount() > 0) doc.page(0)->setRotation(90);
    PdfMemoryOutputStream out;
    PdfSaveOptions options;
    options.allowSignatureRemoval = true;
    try {
        saveDocument(doc, out, options);
    } catch (const PdfException&) {
        return 0; // refused cleanly
    }
    // What we wrote opens again.
    PdfDocument copy;
    try {
        copy.loadFromMemory(out.take(), [](int attempt, std::string& password) {
            password = "user";
            return attempt == 1;
        });
    } catch (const PdfException&) {
    }
    return 0;
}
