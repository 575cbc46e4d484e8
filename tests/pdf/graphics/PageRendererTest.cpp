/*
 * Builds a small two-page PDF in memory and checks the page renderer against it. The cases cover
 * forms that draw each other, a page's /Rotate combined with a view rotation, annotation
 * appearances chosen by /F and /AS, a cancel callback, and two threads drawing the same document.
 * buildPdf records each object's byte offset so the cross-reference table points exactly at every
 * "N 0 obj" line. testDocument supplies the objects and pixel reads single results back out of the
 * bitmaps.
 */
#include "pdf/graphics/PdfPageRenderer.h"
#include "pdf/model/PdfDocument.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace pdf;

namespace {

// A PDF file from object bodies (object i + 1 is bodies[i]), with a correct cross-reference table.
std::string buildPdf(const std::vector<std::string>& bodies) {
    std::string out = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < bodies.size(); ++i) {
        // The offset is taken before the "N 0 obj" header is appended, because a cross-reference
        // entry must point at that header.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    size_t xref = out.size();
    // The subsection starts at object 0 and counts bodies.size() + 1 entries, because object 0 is
    // the free-list head written with generation 65535.
    out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[32];
        // Each entry must be exactly 20 bytes: a 10-digit offset, a 5-digit generation, the type
        // letter and a two-character line end. For example, offset 9 becomes "0000000009 00000 n
        // \n".
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    // /Root is always 1 0 R, so the first body passed in must be the catalog.
    out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string streamObject(const std::string& dictEntries, const std::string& data) {
    // /Length is data.size(), which does not count the newline placed before "endstream".
    return "<< " + dictEntries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

// Page 1: forms A and B draw each other (A on page 1, B on page 2). Page 2 is turned by /Rotate 90
// and carries a visible and a hidden annotation, and one whose appearance depends on /AS.
std::string testDocument() {
    // Body i becomes object i + 1: catalog 1, pages 2, pages 3 and 4, contents 5 and 6, forms A =
    // 7 and B = 8, annotations 9 to 11, green appearance 12 and red appearance 13. Annotation 10
    // has /F 2, the Hidden flag.
    return buildPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 5 0 R "
        "/Resources << /XObject << /A 7 0 R /B 8 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Rotate 90 /Contents 6 0 R "
        "/Resources << /XObject << /A 7 0 R /B 8 0 R >> >> /Annots [9 0 R 10 0 R 11 0 R] >>",
        streamObject("", "/A Do 0 g 0 0 10 10 re f"),
        streamObject("", "/B Do 0 g 0 0 10 10 re f"),
        streamObject(
            "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /B 8 0 R >> >>",
            "1 0 0 rg 0 0 50 100 re f /B Do"),
        streamObject(
            "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /A 7 0 R >> >>",
            "0 0 1 rg 50 0 50 100 re f /A Do"),
        "<< /Type /Annot /Subtype /Square /Rect [150 50 190 90] /AP << /N 12 0 R >> >>",
        "<< /Type /Annot /Subtype /Square /F 2 /Rect [150 10 190 40] /AP << /N 12 0 R >> >>",
        "<< /Type /Annot /Subtype /Widget /Rect [110 10 140 40] /AS /On /AP << /N << /On 12 0 R /Off 13 0 R "
        ">> >> >>",
        streamObject("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 1 0 rg 0 0 10 10 re f"),
        streamObject("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "1 0 0 rg 0 0 10 10 re f"),
    });
}

// Keeps only the low 24 bits of the four bytes at column x of row y, so the result can be compared
// with 0xRRGGBB values.
uint32_t pixel(const PdfBitmap& b, int x, int y) {
    uint32_t v;
    std::memcpy(&v, b.pixels.data() + size_t(y) * b.stride + size_t(x) * 4, 4);
    return v & 0xFFFFFF;
}

// At 72 dpi one unit is one pixel, so page 1 is 100 x 100. Form A paints red over x 0..50 and form
// B paints blue over x 50..100. The renderer must stop the A → B → A chain and still show both
// halves.
TEST(PageRenderer, FormsThatDrawEachOtherFinish) {
    PdfDocument doc;
    doc.loadFromMemory(testDocument());
    PdfRenderParameters params;
    params.dpi = 72;
    auto r = renderPage(doc, 0, params);
    ASSERT_EQ(r.bitmap.width, 100);
    ASSERT_EQ(r.bitmap.height, 100);
    EXPECT_EQ(pixel(r.bitmap, 25, 50), 0xFF0000u);
    EXPECT_EQ(pixel(r.bitmap, 75, 50), 0x0000FFu);
    // Rows count from the top, so row 95 is user y 5, which lies inside the 10 x 10 square at the
    // origin.
    EXPECT_EQ(pixel(r.bitmap, 5, 95), 0x000000u); // the page's own square, bottom-left
    // Breaking the cycle between the forms is expected to leave the error text empty.
    EXPECT_TRUE(r.error.empty());
}

// Page 2 is 200 x 100 with /Rotate 90, so an unrotated view gives a 100 x 200 bitmap. Adding a
// view rotation of 90 makes 180 in total and a 200 x 100 bitmap.
TEST(PageRenderer, RotationAndAnnotationAppearances) {
    PdfDocument doc;
    doc.loadFromMemory(testDocument());
    struct Case {
        int viewRotation;
        int width, height;
        int squareX, squareY; // where the page's bottom-left square lands
    } cases[] = {
        {0, 100, 200, 5, 5},    // /Rotate 90 turns the page clockwise: bottom-left goes top-left
        {90, 200, 100, 195, 5}, // 180 in all: bottom-left goes top-right
        {270, 200, 100, 5, 95}, // 360: as the page is written
    };
    for (const auto& c : cases) {
        PdfRenderParameters params;
        params.dpi = 72;
        params.rotation = c.viewRotation;
        int w = 0, h = 0;
        // pageBitmapSize must predict the same size that renderPage then produces.
        pageBitmapSize(doc, 1, params, w, h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        auto r = renderPage(doc, 1, params);
        ASSERT_EQ(r.bitmap.width, c.width);
        EXPECT_EQ(pixel(r.bitmap, c.squareX, c.squareY), 0x000000u) << "view rotation " << c.viewRotation;
    }
    // Unrotated view of the rotated page: user (x, y) lands at device (y, x).
    PdfRenderParameters params;
    params.dpi = 72;
    auto r = renderPage(doc, 1, params);
    // Visible annotation: rect [150 50 190 90] has centre (170, 70), which lands at device (70,
    // 170). Hidden annotation: rect [150 10 190 40] has centre (170, 25), which lands at (25,
    // 170). Widget: rect [110 10 140 40] has centre (125, 25), which lands at (25, 125) and shows
    // the green /On stream 12, not the red /Off stream 13.
    EXPECT_EQ(pixel(r.bitmap, 70, 170), 0x00FF00u); // visible annotation
    EXPECT_EQ(pixel(r.bitmap, 25, 170), 0xFFFFFFu); // hidden annotation
    EXPECT_EQ(pixel(r.bitmap, 25, 125), 0x00FF00u); // the /On appearance of the state dictionary
    params.drawAnnotations = false;
    auto bare = renderPage(doc, 1, params);
    EXPECT_EQ(pixel(bare.bitmap, 70, 170), 0xFFFFFFu);
}

TEST(PageRenderer, CancelledRenderKeepsWhatWasDrawn) {
    PdfDocument doc;
    doc.loadFromMemory(testDocument());
    PdfRenderParameters params;
    params.dpi = 72;
    // The callback answers true from the start, so the render stops right away. The bitmap keeps
    // its full 100 x 100 size but form A's red half stays white.
    params.cancelled = [] { return true; };
    auto r = renderPage(doc, 0, params);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.bitmap.width, 100);
    EXPECT_EQ(pixel(r.bitmap, 25, 50), 0xFFFFFFu);
}

TEST(PageRenderer, TwoThreadsRenderPagesOfOneDocument) {
    PdfDocument doc;
    doc.loadFromMemory(testDocument());
    PdfRenderParameters params;
    params.dpi = 72;
    // The reference bitmaps are drawn on one thread before the threads start.
    PdfBitmap expected[2] = {renderPage(doc, 0, params).bitmap, renderPage(doc, 1, params).bitmap};
    std::atomic<int> mismatches{0};
    // One thread starts on page 0 and the other on page 1, and each alternates between them. Each
    // thread does 40 renders, so the two threads mostly draw different pages of the shared
    // document at the same moment.
    auto work = [&](int first) {
        for (int i = 0; i < 40; ++i) {
            int page = (first + i) % 2;
            auto r = renderPage(doc, page, params);
            // The counter is atomic because both threads increment it.
            if (r.bitmap.pixels != expected[page].pixels) ++mismatches;
        }
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
