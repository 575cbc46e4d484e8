// The recognised content of a document's pages, made on first request and kept for a few pages
// (the most recently used); a page is packed again when it falls out. Callers hold a shared
// pointer while they use a page's content, so packing never pulls it from under them. A page's
// character index (PdfTextPage) is made on its first request and kept with the content.
//
// Threads: any thread may ask; recognition of a page runs under the page's lock.
#pragma once

#include "pdf/text/PdfContentRecognizer.h"
#include "pdf/text/PdfTextModel.h"

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace pdf {

class PdfDocument;
class PdfTextPage;

class PdfDocumentText {
public:
    // The document's own instance.
    static PdfDocumentText& of(PdfDocument& document);

    // The recognised content of a page (0-based), made now when it is not kept. Null when the
    // page does not exist or recognition was cancelled.
    std::shared_ptr<const PdfRecognizedContent> content(PdfDocument& document, int pageIndex,
                                                        const std::function<bool()>& cancelled = {});
    // The page's text by character index, over the same content.
    std::shared_ptr<const PdfTextPage> page(PdfDocument& document, int pageIndex,
                                            const std::function<bool()>& cancelled = {});
    // Drops a page's content (it is made again on the next request).
    void pack(int pageIndex);
    void clear();
    // How many pages are kept (at least 1); 0 keeps every page.
    void setCapacity(size_t pages);
    size_t keptPages() const;

private:
    mutable std::mutex m_mutex;
    size_t m_capacity = 8;
    std::list<int> m_order; // most recently used first
    struct Kept {
        std::shared_ptr<const PdfRecognizedContent> content;
        std::shared_ptr<const PdfTextPage> page; // made on its first request
        std::list<int>::iterator order;
    };
    std::unordered_map<int, Kept> m_pages;
};

} // namespace pdf
