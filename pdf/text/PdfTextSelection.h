// What is selected on pages: text ranges (with the boxes to paint and the text to copy) and image
// regions (with the bitmap to copy), and the click counting that picks word, line or page.
#pragma once

#include "pdf/graphics/PdfPageRenderer.h"
#include "pdf/text/PdfTextModel.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pdf {

class PdfDocument;

class PdfCustomSelection {
public:
    virtual ~PdfCustomSelection() = default;
    uint32_t backColor = 0x4D3399FF;  // ARGB
    uint32_t frameColor = 0x003399FF; // ARGB; alpha 0: no frame
};

// Text ranges on one or more pages; the boxes of a page are worked out when first asked for.
class PdfTextHighlight : public PdfCustomSelection {
public:
    PdfTextHighlight(PdfDocument& document, std::vector<PdfPageTextRange> ranges);

    const std::vector<PdfPageTextRange>& ranges() const { return m_ranges; }
    // The pages the ranges touch, in order.
    std::vector<int> pages() const;
    // The boxes to paint on a page (page units, crop box origin).
    const std::vector<PdfOrientedRect>& rects(int pageIndex);

protected:
    PdfDocument& m_document;
    std::vector<PdfPageTextRange> m_ranges;
    std::map<int, std::vector<PdfOrientedRect>> m_rects;
};

class PdfTextSelection : public PdfTextHighlight {
public:
    using PdfTextHighlight::PdfTextHighlight;
    // The selected text (UTF-8), converted once.
    const std::string& text();

private:
    std::optional<std::string> m_text;
};

// A rectangle of a page selected as a picture.
class PdfImageSelection : public PdfCustomSelection {
public:
    PdfImageSelection(PdfDocument& document, int pageIndex, PdfRectangle rect, int32_t imageId = -1);
    int pageIndex() const { return m_pageIndex; }
    // The selected region in page units (crop box origin, y upwards).
    PdfRectangle bounds() const { return m_rect; }
    int32_t imageId() const { return m_imageId; }
    // The region drawn at the resolution given.
    PdfBitmap bitmap(double dpi = 144);

private:
    PdfDocument& m_document;
    int m_pageIndex;
    PdfRectangle m_rect;
    int32_t m_imageId;
};

// Counts the clicks of a mouse button: 1 starts a drag selection, 2 selects a word, 3 a line,
// 4 the page.
class PdfViewerClickController {
public:
    // doubleClickTime: the system double-click interval in milliseconds.
    explicit PdfViewerClickController(int64_t doubleClickTime = 500) : m_doubleClickTime(doubleClickTime) {}
    // A press of a button at (x, y) pixels at a time in milliseconds; returns the click count.
    int click(int button, int x, int y, int64_t timeMs);
    int clickCount() const { return m_clickCount; }

private:
    int64_t m_lastClickTime = INT64_MIN / 2;
    int64_t m_doubleClickTime;
    int m_clickCount = 0;
    int m_lastButton = -1;
    int m_lastX = 0, m_lastY = 0;
};

} // namespace pdf
