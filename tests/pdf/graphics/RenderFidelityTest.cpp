// Pages of tests/fixtures/render drawn whole, compared with what the reference renderers draw.
#include "pdf/graphics/PdfPageRenderer.h"
#include "pdf/model/PdfDocument.h"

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

TEST(RenderFidelity, BlendModesMeetTheTransparentPageAndKnockoutGroupsKnockOut) {
    // blending.pdf, as the reference draws it: a Difference red square on the bare page shows red
    // (the page's backdrop is transparent, the paper comes after), one on a white rectangle
    // cyan; in an isolated knockout group a half-transparent blue square replaces the half-
    // transparent red one where they overlap, and each keeps its own colour elsewhere.
    PdfBitmap b = renderFixture("blending.pdf");
    struct Case {
        int x, y;
        uint32_t rgb;
        const char* what;
    } cases[] = {
        {30, 50, 0xFF0000, "Difference on the bare page"},
        {90, 50, 0x00FFFF, "Difference on white paint"},
        {140, 60, 0xFF8080, "red alone in the knockout group"},
        {160, 50, 0x8080FF, "blue over red in the knockout group"},
        {180, 30, 0x8080FF, "blue alone in the knockout group"},
        {5, 5, 0xFFFFFF, "the paper"},
    };
    for (const auto& c : cases) {
        uint32_t p = pixel(b, c.x, c.y);
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((p >> shift) & 255), int((c.rgb >> shift) & 255), 3)
                << c.what << ": " << std::hex << p;
    }
}

TEST(RenderFidelity, APatternCellLargerThanTheAreaIsDrawnAtDeviceResolution) {
    // tiling.pdf: stripes one unit wide in a cell of 1000 units fill the left rectangle, a small
    // cell with a black square of 5 units tiles the middle one; a cell 1000 units wide and 10
    // high, repeated five times upwards, puts short stripes into the right one. The reference
    // draws all three crisp.
    PdfBitmap b = renderFixture("tiling.pdf");
    struct Case {
        int x, y;
        uint32_t rgb;
    } cases[] = {
        {0, 30, 0x000000},   {1, 30, 0xFFFFFF},   {50, 30, 0x000000},  {51, 30, 0xFFFFFF},
        {112, 57, 0x000000}, {117, 57, 0xFFFFFF}, {112, 52, 0xFFFFFF}, {105, 30, 0xFFFFFF},
        {220, 57, 0x000000}, {221, 57, 0xFFFFFF}, {240, 17, 0x000000}, {241, 17, 0xFFFFFF},
        {220, 52, 0xFFFFFF}, {295, 57, 0xFFFFFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pixel(b, c.x, c.y), c.rgb) << c.x << "," << c.y;
}

TEST(RenderFidelity, AJbig2RegionTheDecoderLeavesOutCountsAsAFailedCommand) {
    // jbig2-intermediate.pdf: the image's one region is an intermediate generic region, which the
    // JBIG2 decoder skips; the page reports it instead of losing the image silently.
    PdfDocument doc;
    doc.loadFromFile(fixture("jbig2-intermediate.pdf"));
    PdfRenderParameters params;
    params.dpi = 72;
    PdfRenderResult r = renderPage(doc, 0, params);
    EXPECT_EQ(r.skippedCommands, 1);
    EXPECT_TRUE(r.error.empty()) << r.error;
}

TEST(RenderFidelity, SmallGlyphsStandAtQuarterPixelPositions) {
    // subpixel.pdf: four "l" at x = 10, 20.25, 30.5, 40.75. The ink centre of each stem, measured
    // in a window of 8 pixels that moves 10 pixels each time, lies 10.30, 20.60 and 30.83 pixels
    // right of the first one in both reference renderers; whole-pixel glyphs give 10, 21, 31.
    PdfBitmap b = renderFixture("subpixel.pdf");
    ASSERT_EQ(b.width, 60);
    double centres[4];
    for (int k = 0; k < 4; ++k) {
        double sum = 0, weight = 0;
        for (int y = 0; y < b.height; ++y)
            for (int x = 8 + 10 * k; x < 16 + 10 * k; ++x) {
                double ink = 255 - ((pixel(b, x, y) >> 8) & 255);
                sum += ink * (x + 0.5), weight += ink;
            }
        ASSERT_GT(weight, 0) << k;
        centres[k] = sum / weight;
    }
    EXPECT_NEAR(centres[1] - centres[0], 10.30, 0.1);
    EXPECT_NEAR(centres[2] - centres[0], 20.60, 0.1);
    EXPECT_NEAR(centres[3] - centres[0], 30.83, 0.1);
}

} // namespace
