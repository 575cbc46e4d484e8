// Opens a whole file from bytes and works its navigation: the outline tree and the bookmarks built
// from it, the links of every page, and the execution of every operation against a controller
// that only counts. Loops in outline chains, name trees and /Next chains must end; nothing may
// crash, hang or allocate without bound.
#include "FuzzDocument.h"
#include "pdf/base/PdfException.h"
#include "pdf/model/PdfAction.h"
#include "pdf/model/PdfBookmark.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfLinkAnnotation.h"
#include "pdf/model/PdfNavigationStore.h"
#include "pdf/model/PdfOutline.h"

#include <cstdint>
#include <string>

namespace {

class CountingController : public pdf::IPdfInteractivityController {
public:
    void goToFirstPage() override { ++calls; }
    void goToLastPage() override { ++calls; }
    void goToNextPage() override { ++calls; }
    void goToPrevPage() override { ++calls; }
    void openUri(const std::string& address) override { calls += int(address.size() > 0); }
    void showDocumentPosition(const pdf::PdfTarget& target) override { calls += int(target.isValid()); }
    int calls = 0;
};

void walk(pdf::PdfOutlineItem& item, CountingController& controller, int depth) {
    if (depth > 200) return;
    for (pdf::PdfOutline* child : item.children()) {
        (void)child->actualDestination();
        child->operation().execute(controller);
        walk(*child, controller, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pdf;
    PdfDocument doc;
    if (!loadFuzzDocument(doc, data, size)) return 0;
    CountingController controller;
    auto& store = PdfNavigationStore::of(doc);
    try {
        if (PdfOutlines* outlines = store.outlines()) walk(*outlines, controller, 0);
    } catch (const PdfException&) {
    } catch (const PdfAbortException&) {
    }
    try {
        PdfBookmarkList& bookmarks = store.bookmarks();
        (void)bookmarks.count();
    } catch (const PdfException&) {
    } catch (const PdfAbortException&) {
    }
    try {
        store.openOperation();
    } catch (const PdfException&) {
    } catch (const PdfAbortException&) {
    }
    const int pages = doc.pageCount() < 64 ? doc.pageCount() : 64;
    for (int i = 0; i < pages; ++i) {
        try {
            for (auto& link : PdfLinkAnnotation::readPage(doc, i)) {
                (void)link.hint();
                link.operation.execute(controller);
            }
        } catch (const PdfException&) {
        } catch (const PdfAbortException&) {
        }
    }
    return 0;
}
