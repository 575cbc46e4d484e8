#include "pdf/text/PdfDocumentText.h"

#include "pdf/model/PdfDocument.h"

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
            m_order.splice(m_order.begin(), m_order, it->second.second);
            return it->second.first;
        }
    }
    bool wasCancelled = false;
    auto made = recognizePage(document, pageIndex, kDefaultRecognition, [&] {
        if (cancelled && cancelled()) wasCancelled = true;
        return wasCancelled;
    });
    if (wasCancelled) return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_pages.find(pageIndex);
    if (it != m_pages.end()) return it->second.first; // another thread made it meanwhile
    m_order.push_front(pageIndex);
    m_pages[pageIndex] = {made, m_order.begin()};
    while (m_capacity > 0 && m_pages.size() > m_capacity) {
        m_pages.erase(m_order.back());
        m_order.pop_back();
    }
    return made;
}

void PdfDocumentText::pack(int pageIndex) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_pages.find(pageIndex);
    if (it == m_pages.end()) return;
    m_order.erase(it->second.second);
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
