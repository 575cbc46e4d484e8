#include "RenderFixture.h"

#include <gtest/gtest.h>

using namespace pdf;
using namespace pdftest;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000, kBlue = 0x0000FF;

// Helvetica (an installed substitute draws it) and a Type 3 font whose glyph "a" is a square
// filling its 1000-unit cell.
Ref<PdfDictionary> fonts() {
    auto res = makeRef<PdfDictionary>();
    auto fontDict = makeRef<PdfDictionary>();
    fontDict->set("F1", dict("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
    auto t3 =
        dict("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
             "/FirstChar 97 /LastChar 97 /Widths [1000] /Encoding << /Differences [97 /a] >> >>");
    auto procs = makeRef<PdfDictionary>();
    procs->set("a", stream("<< >>", "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f"));
    t3->set("CharProcs", procs);
    fontDict->set("T3", t3);
    res->set("Font", fontDict);
    return res;
}

bool dark(uint32_t rgb) {
    return (rgb & 0xFF) < 100 && ((rgb >> 8) & 0xFF) < 100;
}

TEST(TextRendering, RenderModes) {
    // A 100-point "I" at x = 10: its stem covers about x = 19..28 between y = 10 and 82.
    struct Case {
        int mode;
        bool stemCentre; // is the middle of the stem painted
        bool stemEdge;   // is the outline painted
        bool clipsAfter; // does a later full-page fill show only inside the glyph
    } cases[] = {
        {0, true, true, false}, {1, false, true, false}, {2, true, true, false}, {3, false, false, false},
        {4, true, true, true},  {5, false, true, true},  {6, true, true, true},  {7, false, false, true},
    };
    for (const auto& c : cases) {
        std::string content = "BT /F1 100 Tf " + std::to_string(c.mode) + " Tr 10 10 Td (I) Tj ET";
        auto r = render(content, fonts());
        // Find the stem's left edge along y = 40.
        int left = -1;
        for (int x = 10; x < 40 && left < 0; ++x)
            if (r.rgb(x, 40) != kWhite) left = x;
        if (c.stemCentre || c.stemEdge) {
            ASSERT_GE(left, 12) << "mode " << c.mode;
            EXPECT_EQ(dark(r.rgb(left + 4, 40)), c.stemCentre) << "mode " << c.mode;
        } else {
            EXPECT_EQ(left, -1) << "mode " << c.mode;
        }
        auto clipped = render("q " + content + " 0 0 1 rg 0 0 100 100 re f Q", fonts());
        EXPECT_EQ(clipped.rgb(80, 50) == kBlue, !c.clipsAfter) << "mode " << c.mode;
        if (c.clipsAfter) {
            EXPECT_EQ(clipped.rgb(80, 50), kWhite) << "mode " << c.mode;
        }
    }
}

TEST(TextRendering, AdvancesPositioningAndScaling) {
    // Type 3 squares 10 units wide: where the first and second ones start shows the advances.
    auto starts = [](const std::string& show) {
        auto r = render("BT /T3 10 Tf 0 50 Td " + show + " ET", fonts());
        int x = 0;
        while (x < 100 && r.rgb(x, 52) == kWhite)
            ++x;
        int first = x;
        while (x < 100 && r.rgb(x, 52) != kWhite)
            ++x; // the first square (or touching squares)
        while (x < 100 && r.rgb(x, 52) == kWhite)
            ++x;
        return std::make_pair(first, x);
    };
    struct Case {
        const char* show;
        int first, second; // 100: none
    } cases[] = {
        {"(aa) Tj", 0, 100},          // no gap: the squares touch
        {"[(a) -500 (a)] TJ", 0, 15}, // 500/1000 x 10 further
        {"5 Tc (aa) Tj", 0, 15},
        {"50 Tz (aa) Tj", 0, 100},                   // both halved, still touching
        {"50 Tz [(a) -1000 (a)] TJ", 0, 10},         // offsets scale with Tz too
        {"[-500 (a) -500 (a)] TJ", 5, 20},           // the start shift moves the whole run
        {"50 Tz [-1000 (a)] TJ", 5, 100},            // and scales with Tz
        {"3 Tr [(a) -500] TJ 0 Tr (a) Tj", 15, 100}, // invisible text still advances
    };
    for (const auto& c : cases) {
        auto [first, second] = starts(c.show);
        EXPECT_EQ(first, c.first) << c.show;
        EXPECT_EQ(second, c.second) << c.show;
    }
}

TEST(TextRendering, TextWithoutFontDrawsNothingAndKeepsPosition) {
    auto r = render("BT 0 50 Td (aa) Tj /Missing 10 Tf (aa) Tj /T3 10 Tf (a) Tj ET", fonts());
    EXPECT_EQ(r.rgb(5, 52), kBlack);
    EXPECT_EQ(r.rgb(15, 52), kWhite);
}

TEST(TextRendering, SemiTransparentTextIsCompositedOnce) {
    // Overlapping glyphs at alpha 0.5 show the same shade where they overlap.
    auto res = fonts();
    res->set("ExtGState", dict("<< /H << /ca 0.5 >> >>"));
    auto r = render("/H gs BT /F1 100 Tf -30 Tc 10 10 Td (II) Tj (I) Tj ET", res);
    uint32_t seen = kWhite;
    for (int x = 0; x < 100; ++x) {
        uint32_t p = r.rgb(x, 40);
        if ((p & 0xFF) < 0x70) ADD_FAILURE() << "darker than one layer at x = " << x << ": " << std::hex << p;
        if (p != kWhite) seen = p;
    }
    EXPECT_NE(seen, kWhite);
}

} // namespace
