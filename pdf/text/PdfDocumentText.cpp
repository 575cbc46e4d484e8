/*
 * Keeps a per-document cache of recognized page content and text pages, keyed by page index, with
 * a list in most-recently-used order. Recognition and text-page building run outside the mutex, so
 * several pages can be processed at once. A result is stored only if no other thread stored one
 * first. Entries beyond the capacity are evicted from the least recently used end.
 */
#include "pdf/text/PdfDocumentText.h"

#include "pdf/model/PdfDocument.h"
#include "pdf/text/PdfTextPage.h"

namespace pdf {

PdfDocumentText& PdfDocumentText::of(PdfDocument& document) {
    return document.store<PdfDocumentText>();
}

std::shared_ptr<const PdfRecognizedContent> PdfDocumentText::content(PdfDocument& document, int pageIndex,
                                                                     const std::function<bool()>& cancelled) {
    if (pageIndex < 0 || pageIndex >= document.pageCount()) return nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_pages.find(pageIndex);
        if (it != m_pages.end()) {
            // splice moves the entry to the front without invalidating list iterators, so the
            // order iterators stored in m_pages stay valid.
            m_order.splice(m_order.begin(), m_order, it->second.order);
            return it->second.content;
        }
    }
    bool wasCancelled = false;
    // The wrapper remembers a cancellation, so that a partial result is neither cached nor
    // returned; once true it stays true.
    auto made = recognizePage(document, pageIndex, kDefaultRecognition, [&] {
        if (cancelled && cancelled()) wasCancelled = true;
        return wasCancelled;
    });
    if (wasCancelled) return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_pages.find(pageIndex);
    if (it != m_pages.end()) return it->second.content; // another thread made it meanwhile
    m_order.push_front(pageIndex);
    m_pages[pageIndex] = {made, nullptr, m_order.begin()};
    // A capacity of 0 means no limit. The new entry is at the front, so eviction takes the least
    // recently used pages first: with capacity 2 holding pages 0 and 1, adding page 2 evicts
    // whichever of them was used less recently.
    while (m_capacity > 0 && m_pages.size() > m_capacity) {
        m_pages.erase(m_order.back());
        m_order.pop_back();
    }
    return made;
}

std::shared_ptr<const PdfTextPage> PdfDocumentText::page(PdfDocument& document, int pageIndex,
                                                         const std::function<bool()>& cancelled) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_pages.find(pageIndex);
        if (it != m_pages.end() && it->second.page) {
            m_order.splice(m_order.begin(), m_order, it->second.order);
            return it->second.page;
        }
    }
    // Content is fetched or recognized, and cached, through content before the text page is built
    // on it.
    std::shared_ptr<const PdfRecognizedContent> made = content(document, pageIndex, cancelled);
    if (!made) return nullptr;
    auto page = std::make_shared<const PdfTextPage>(made);
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_pages.find(pageIndex);
    // If the entry was evicted, packed or replaced while the page was being built, the page is
    // returned without being cached.
    if (it == m_pages.end() || it->second.content != made) return page; // packed meanwhile
    // When another thread stored a page first, that page is kept and returned.
    if (!it->second.page) it->second.page = std::move(page);
    return it->second.page;
}

void PdfDocumentText::pack(int pageIndex) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_pages.find(pageIndex);
    if (it == m_pages.end()) return;
    // The list node goes first, while the iterator that points to it is still reachable through
    // it.
    m_order.erase(it->second.order);
    m_pages.erase(it);
}

void PdfDocumentText::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pages.clear();
    m_order.clear();
}

void PdfDocumentText::setCapacity(size_t pages) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_capacity = pages;
    while (m_capacity > 0 && m_pages.size() > m_capacity) {
        m_pages.erase(m_order.back());
        m_order.pop_back();
    }
}

size_t PdfDocumentText::keptPages() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pages.size();
}

} // namespace pdf
