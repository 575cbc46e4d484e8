/*
 * Collects a page's link annotations. readPage walks the page's /Annots and keeps each dictionary
 * whose /Subtype is Link. For each, it fills the common annotation entries and reads the /A action
 * and the /Dest destination through the document's navigation store, holding the store's lock for
 * the whole walk. hint gives the URI of a link whose action is a URI action.
 */
#include "pdf/model/PdfLinkAnnotation.h"

#include "pdf/base/PdfException.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfNavigationStore.h"
#include "pdf/model/PdfPage.h"

namespace pdf {

// Only a URI action has an address to show; links to destinations or other actions give an empty
// hint.
std::string PdfLinkAnnotation::hint() const {
    if (operation.action && operation.action->kind() == PdfActionKind::URI) return operation.action->uri();
    return {};
}

std::vector<PdfLinkAnnotation> PdfLinkAnnotation::readPage(PdfDocument& document, int pageIndex) {
    std::vector<PdfLinkAnnotation> links;
    PdfPage* page = document.page(pageIndex);
    if (!page) return links;
    Ref<PdfArray> annotations = page->annotations();
    if (!annotations) return links;
    PdfNavigationStore& store = PdfNavigationStore::of(document);
    // The store's recursive mutex is held across every annotation, so the same thread may lock it
    // again inside the store calls below without blocking.
    std::lock_guard<std::recursive_mutex> lock(store.lock());
    for (size_t i = 0; i < annotations->count(); ++i) {
        Ref<PdfDictionary> annotation = annotations->getDictionary(i);
        if (!annotation || annotation->getName("Subtype") != "Link") continue;
        PdfLinkAnnotation link;
        link.readCommon(annotation);
        // The operation keeps a pointer to the store that resolved its action and destination.
        link.operation.store = &store;
        // A part that cannot be read is left out; the link keeps the other.
        try {
            link.operation.action = store.action(*annotation, "A");
        } catch (const PdfException&) {
        } catch (const PdfAbortException&) {
        }
        try {
            link.operation.destination = store.destinationInfo(*annotation, "Dest");
        } catch (const PdfException&) {
        } catch (const PdfAbortException&) {
        }
        // The link is kept even when both reads threw, so its rectangle and flags from readCommon
        // remain.
        links.push_back(std::move(link));
    }
    return links;
}

} // namespace pdf
