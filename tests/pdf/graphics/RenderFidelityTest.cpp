// Pages of tests/fixtures/render drawn whole, compared with what the reference renderers draw.
#include "pdf/base/PdfDocument.h"
#include "pdf/graphics/PdfPageRenderer.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace pdf;

namespace {

std::string fixture(const std::string& name) {
    return std::string(CALV_FIXTURE_DIR) + "/render/" + name;
}

PdfBitmap renderFixture(const std::string& name, double dpi = 72) {
    PdfDocument doc;
    doc.loadFromFile(fixture(name));
    PdfRenderParameters params;
    params.dpi = dpi;
    return renderPage(doc, 0, params).bitmap;
}

uint32_t pixel(const PdfBitmap& b, int x, int y) {
    uint32_t v;
    std::memcpy(&v, b.pixels.data() + size_t(y) * b.stride + size_t(x) * 4, 4);
    return v & 0xFFFFFF;
}

// Columns of the rows [y0, y1) with a pixel darker than mid grey: first and last, -1 when none.
std::pair<int, int> inkColumns(const PdfBitmap& b, int y0, int y1) {
    int first = -1, last = -1;
    for (int x = 0; x < b.width; ++x)
        for (int y = y0; y < y1; ++y)
            if (((pixel(b, x, y) >> 8) & 255) < 128) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

TEST(RenderFidelity, SubstitutedGlyphsTakeTheDocumentsWidths) {
    // substitution.pdf: a 100-unit serif "H" 1000 units wide above a sans "H" 500 wide, both of
    // families that are not installed; the reference draws their ink 94 and 39 pixels wide.
    PdfBitmap b = renderFixture("substitution.pdf");
    ASSERT_EQ(b.height, 220);
    auto serif = inkColumns(b, 0, 110), sans = inkColumns(b, 110, 220);
    EXPECT_NEAR(serif.second - serif.first + 1, 94, 2);
    EXPECT_NEAR(sans.second - sans.first + 1, 39, 2);
}

} // namespace
