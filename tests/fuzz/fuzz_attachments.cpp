// Opens a whole file from bytes and works its attachments: the list (embedded-files tree and
// file-attachment annotations), each one's data and texts, then adding, removing and extracting,
// which change damaged name trees and annotation arrays: nothing may crash, hang or allocate
// without bound.
#include "FuzzDocument.h"
#include "pdf/base/PdfException.h"
#include "pdf/model/PdfAttachmentFiles.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfFileAttachmentList.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pdf;
    PdfDocument doc;
    if (!loadFuzzDocument(doc, data, size)) return 0;
    try {
        auto& list = PdfFileAttachmentList::of(doc);
        for (const auto& a : list) {
            try {
                (void)a->data();
            } catch (const PdfException&) {
            }
            (void)a->sizeText();
            (void)a->modificationDateText();
            (void)PdfAttachmentFiles::safeFileName(a->fileName());
        }
        auto added = std::make_shared<PdfFileAttachment>();
        added->setFileName(list.empty() ? std::string("x") : list[0].fileName());
        added->setData("added");
        list.add(added);
        list.add();
        while (!list.empty()) {
            if (list.count() % 2)
                list.remove(&list[0]);
            else
                (void)list.extract(&list[list.count() - 1]);
        }
    } catch (const PdfAbortException&) {
    }
    return 0;
}
