#include "pdf/text/PdfTextSelection.h"

#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfPage.h"
#include "pdf/text/PdfDocumentText.h"
#include "pdf/text/PdfTextRanges.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace pdf {

PdfTextHighlight::PdfTextHighlight(PdfDocument& document, std::vector<PdfPageTextRange> ranges)
    : m_document(document), m_ranges(std::move(ranges)) {}

std::vector<int> PdfTextHighlight::pages() const {
    std::vector<int> out;
    for (const auto& r : m_ranges)
        if (std::find(out.begin(), out.end(), r.pageIndex) == out.end()) out.push_back(r.pageIndex);
    return out;
}

const std::vector<PdfOrientedRect>& PdfTextHighlight::rects(int pageIndex) {
    auto it = m_rects.find(pageIndex);
    if (it != m_rects.end()) return it->second;
    std::vector<PdfOrientedRect>& rects = m_rects[pageIndex];
    auto content = PdfDocumentText::of(m_document).content(m_document, pageIndex);
    if (!content) return rects;
    for (const auto& r : m_ranges) {
        if (r.pageIndex != pageIndex) continue;
        auto more = rangeRects(*content, r);
        rects.insert(rects.end(), more.begin(), more.end());
    }
    return rects;
}

const std::string& PdfTextSelection::text() {
    if (m_text) return *m_text;
    std::vector<std::shared_ptr<const PdfRecognizedContent>> held;
    std::vector<const PdfRecognizedContent*> contents;
    for (const auto& r : m_ranges) {
        held.push_back(PdfDocumentText::of(m_document).content(m_document, r.pageIndex));
        contents.push_back(held.back().get());
    }
    m_text = rangesText(contents, m_ranges);
    return *m_text;
}

PdfImageSelection::PdfImageSelection(PdfDocument& document, int pageIndex, PdfRectangle rect, int32_t imageId)
    : m_document(document), m_pageIndex(pageIndex), m_rect(rect.normalized()), m_imageId(imageId) {}

PdfBitmap PdfImageSelection::bitmap(double dpi) {
    PdfBitmap out;
    PdfRenderParameters params;
    params.dpi = dpi;
    // The page's own rotation is undone so that page units map straight onto pixels.
    if (PdfPage* p = m_document.page(m_pageIndex)) params.rotation = (360 - p->rotation()) % 360;
    PdfRenderResult page = renderPage(m_document, m_pageIndex, params);
    const PdfBitmap& b = page.bitmap;
    if (b.isNull() || !page.error.empty()) return out;
    double s = dpi / 72.0;
    int x0 = std::clamp(int(std::floor(m_rect.left * s)), 0, b.width);
    int x1 = std::clamp(int(std::ceil(m_rect.right * s)), 0, b.width);
    int y0 = std::clamp(int(std::floor(b.height - m_rect.top * s)), 0, b.height);
    int y1 = std::clamp(int(std::ceil(b.height - m_rect.bottom * s)), 0, b.height);
    if (x1 <= x0 || y1 <= y0) return out;
    out.width = x1 - x0;
    out.height = y1 - y0;
    out.stride = out.width * 4;
    out.pixels.resize(size_t(out.stride) * size_t(out.height));
    for (int y = 0; y < out.height; ++y)
        std::memcpy(out.pixels.data() + size_t(y) * size_t(out.stride),
                    b.pixels.data() + size_t(y + y0) * size_t(b.stride) + size_t(x0) * 4, size_t(out.stride));
    return out;
}

int PdfViewerClickController::click(int button, int x, int y, int64_t timeMs) {
    if (timeMs - m_lastClickTime > m_doubleClickTime) m_clickCount = 0;
    if (button != m_lastButton)
        m_clickCount = 1;
    else
        ++m_clickCount;
    if (std::abs(x - m_lastX) > 4 || std::abs(y - m_lastY) > 4 || m_clickCount >= 5) m_clickCount = 1;
    m_lastClickTime = timeMs;
    m_lastButton = button;
    m_lastX = x, m_lastY = y;
    return m_clickCount;
}

} // namespace pdf
