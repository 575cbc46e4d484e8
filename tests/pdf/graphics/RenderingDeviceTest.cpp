#include "RenderFixture.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace pdf;
using namespace pdftest;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000, kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

TEST(RenderingDevice, FillRules) {
    // Two squares wound the same way: the inner one is a hole only for even-odd.
    std::string squares = "10 10 m 90 10 l 90 90 l 10 90 l h 30 30 m 70 30 l 70 70 l 30 70 l h ";
    struct Case {
        const char* op;
        uint32_t centre;
    } cases[] = {{"f", kBlack}, {"f*", kWhite}, {"B", kBlack}, {"B*", kWhite}, {"b*", kWhite}};
    for (const auto& c : cases) {
        auto r = render(squares + c.op);
        EXPECT_EQ(r.rgb(50, 50), c.centre) << c.op;
        EXPECT_EQ(r.rgb(20, 50), kBlack) << c.op;
        EXPECT_EQ(r.rgb(5, 5), kWhite) << c.op;
    }
}

TEST(RenderingDevice, StrokeWidthsAndHairlines) {
    // A horizontal line at y = 50.5 px centre; count the dark rows in column 50.
    auto darkRows = [](Rendered& r) {
        int n = 0;
        for (int y = 0; y < 100; ++y)
            if ((r.rgb(50, y) & 0xFF) < 128) ++n;
        return n;
    };
    struct Case {
        const char* content;
        int rows;
    } cases[] = {
        {"10 w 0 50 m 100 50 l S", 10},
        {"0 w 0 50.5 m 100 50.5 l S", 1},                 // a hairline is one pixel
        {"0.09 w 0 50.5 m 100 50.5 l S", 1},              // so is a line thinner than a pixel
        {"4 0 0 4 0 0 cm 0.5 w 0 12.5 m 25 12.5 l S", 2}, // widths scale with the CTM
    };
    for (const auto& c : cases) {
        auto r = render(c.content);
        EXPECT_EQ(darkRows(r), c.rows) << c.content;
    }
}

TEST(RenderingDevice, DashesCapsAndJoins) {
    auto r = render("4 w [10 10] 0 d 0 50 m 100 50 l S");
    EXPECT_EQ(r.rgb(5, 50), kBlack);
    EXPECT_EQ(r.rgb(15, 50), kWhite);
    EXPECT_EQ(r.rgb(25, 50), kBlack);
    // A zero-length dash with round caps draws dots; butt caps draw nothing.
    auto dots = render("6 w 1 J [0 20] 0 d 10 50 m 90 50 l S");
    EXPECT_EQ(dots.rgb(10, 50), kBlack);
    EXPECT_EQ(dots.rgb(20, 50), kWhite);
    auto butt = render("6 w 0 J [0 20] 0 d 10 50 m 90 50 l S");
    EXPECT_EQ(butt.rgb(10, 50), kWhite);
    // Projecting caps extend by half the width.
    auto square = render("10 w 2 J 20 50 m 80 50 l S");
    EXPECT_EQ(square.rgb(17, 50), kBlack);
    auto plain = render("10 w 0 J 20 50 m 80 50 l S");
    EXPECT_EQ(plain.rgb(17, 50), kWhite);
}

TEST(RenderingDevice, DegenerateShapesStayVisible) {
    // A zero-width rectangle is one pixel wide; a clip of zero area lets one pixel through.
    auto r = render("50 10 0 80 re f");
    EXPECT_EQ(r.rgb(50, 50), kBlack);
    EXPECT_EQ(r.rgb(52, 50), kWhite);
    auto clip = render("q 50 0 m 50 100 l W n 0 0 100 100 re f Q");
    EXPECT_EQ(clip.rgb(50, 50), kBlack);
    EXPECT_EQ(clip.rgb(40, 50), kWhite);
}

TEST(RenderingDevice, ClippingAppliesAfterThePaintingOperator) {
    struct Case {
        const char* content;
        uint32_t inside, outside;
    } cases[] = {
        {"20 20 60 60 re W n 1 0 0 rg 0 0 100 100 re f", kRed, kWhite},
        // "W" before "f" fills with the old clip and clips afterwards.
        {"20 20 60 60 re W f 1 0 0 rg 0 0 100 100 re f", kRed, kWhite},
        {"q 20 20 60 60 re W n Q 1 0 0 rg 0 0 100 100 re f", kRed, kRed},
        // Clips intersect.
        {"0 0 50 100 re W n 40 0 60 100 re W n 0 0 1 rg 0 0 100 100 re f", kWhite, kWhite},
    };
    for (const auto& c : cases) {
        auto r = render(c.content);
        EXPECT_EQ(r.rgb(50, 50), c.inside) << c.content;
        EXPECT_EQ(r.rgb(5, 5), c.outside) << c.content;
    }
    auto both = render("0 0 50 100 re W n 40 0 60 100 re W n 0 0 1 rg 0 0 100 100 re f");
    EXPECT_EQ(both.rgb(45, 50), kBlue);
}

TEST(RenderingDevice, GraphicsStateStack) {
    // A surplus Q changes nothing; colours and matrices come back after Q.
    auto r = render("Q Q 1 0 0 rg q 0 0 1 rg 2 0 0 2 0 0 cm Q 10 10 20 20 re f");
    EXPECT_EQ(r.rgb(20, 20), kRed);
    EXPECT_EQ(r.rgb(40, 40), kWhite);
}

TEST(RenderingDevice, ColourOperators) {
    struct Case {
        const char* content;
        uint32_t colour;
    } cases[] = {
        {"1.5 g", kWhite}, // gray clamps to 1
        {"0 1 0 rg", kGreen},        {"0 0 0 0 k", kWhite}, {"/DeviceRGB cs 0 0 1 sc", kBlue},
        {"/CS0 cs 1 sc", kGreen},    // indexed through the resources
        {"/Nope cs 1 0 0 sc", kRed}, // an unknown space is read by its component count
    };
    auto res = dict("<< /ColorSpace << /CS0 [/Indexed /DeviceRGB 1 <FF000000FF00>] >> >>");
    for (const auto& c : cases) {
        auto r = render(std::string(c.content) + " 0 0 100 100 re f", res);
        EXPECT_EQ(r.rgb(50, 50), c.colour) << c.content;
    }
}

TEST(RenderingDevice, BadNumbersNeverReachTheCanvas) {
    struct Case {
        const char* content;
    } cases[] = {
        {"0 0 0 0 0 0 cm 0 0 10 10 re f"},
        {"99999999999 0 0 99999999999 0 0 cm 0 0 1 1 re f 1 0 0 rg 0 0 5 5 re f"},
        {"1 0 0 1 -99999999999 99999999999 cm 10 w 0 0 m 1 1 l S"},
        {"10 w [1e400 2] 0 d 0 50 m 100 50 l S"},
        {"0 0 m 99999999999 99999999999 l 0 99999999999 l f"},
    };
    for (const auto& c : cases) {
        auto r = render("q " + std::string(c.content) + " Q 0 0 1 rg 90 90 10 10 re f");
        // Whatever the bad command did, the canvas still works afterwards.
        EXPECT_EQ(r.rgb(95, 95), kBlue) << c.content;
    }
}

TEST(RenderingDevice, FormXObjectsWithMatrixBoxAndStateUnwinding) {
    auto res = dict("<< >>");
    auto xobjects = makeRef<PdfDictionary>();
    // The form leaves two saves behind and changes the colour: all of it is undone after Do.
    xobjects->set("F1", stream("<< /Subtype /Form /BBox [0 0 10 10] /Matrix [2 0 0 2 10 10] >>",
                               "q q 1 0 0 rg -100 -100 300 300 re f", 5));
    res->set("XObject", xobjects);
    auto r = render("/F1 Do 0 0 1 rg 80 80 10 10 re f", res);
    EXPECT_EQ(r.rgb(20, 20), kRed); // inside the box under the matrix
    EXPECT_EQ(r.rgb(5, 5), kWhite); // clipped to the box
    EXPECT_EQ(r.rgb(35, 35), kWhite);
    EXPECT_EQ(r.rgb(85, 85), kBlue); // state and clip restored
}

TEST(RenderingDevice, RecursionThroughFormsStops) {
    // A draws B, B draws A: each is drawn once per path, and the page finishes.
    auto a = stream("<< /Subtype /Form /BBox [0 0 100 100] >>", "1 0 0 rg 0 0 50 100 re f /B Do", 11);
    auto b = stream("<< /Subtype /Form /BBox [0 0 100 100] >>", "0 0 1 rg 50 0 50 100 re f /A Do", 12);
    auto xa = makeRef<PdfDictionary>();
    xa->set("B", b);
    auto ra = makeRef<PdfDictionary>();
    ra->set("XObject", xa);
    a->dictionary()->set("Resources", ra);
    auto xb = makeRef<PdfDictionary>();
    xb->set("A", a);
    auto rb = makeRef<PdfDictionary>();
    rb->set("XObject", xb);
    b->dictionary()->set("Resources", rb);
    auto page = makeRef<PdfDictionary>();
    auto xp = makeRef<PdfDictionary>();
    xp->set("A", a);
    page->set("XObject", xp);
    auto r = render("/A Do /A Do", page);
    EXPECT_EQ(r.rgb(25, 50), kRed);
    EXPECT_EQ(r.rgb(75, 50), kBlue);
    // Break the reference cycle so the fixture is freed.
    a->dictionary()->remove("Resources");
}

TEST(RenderingDevice, TilingPatternRepeatsItsCell) {
    auto res = makeRef<PdfDictionary>();
    auto patterns = makeRef<PdfDictionary>();
    // A 20 x 20 cell with a red 10 x 10 square in its lower-left corner.
    patterns->set(
        "P1", stream("<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 >>",
                     "1 0 0 rg 0 0 10 10 re f", 21));
    // An uncoloured cell painted in the colour given with scn.
    patterns->set(
        "P2", stream("<< /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 >>",
                     "0 0 10 10 re f", 22));
    res->set("Pattern", patterns);
    res->set("ColorSpace", dict("<< /CSP [/Pattern /DeviceRGB] >>"));
    auto r = render("/Pattern cs /P1 scn 0 0 100 100 re f", res);
    EXPECT_EQ(r.rgb(5, 5), kRed);
    EXPECT_EQ(r.rgb(15, 5), kWhite);
    EXPECT_EQ(r.rgb(45, 65), kRed);
    EXPECT_EQ(r.rgb(55, 65), kWhite);
    auto u = render("/CSP cs 0 0 1 /P2 scn 0 0 100 100 re f", res);
    EXPECT_EQ(u.rgb(65, 85), kBlue);
    EXPECT_EQ(u.rgb(75, 85), kWhite);
}

TEST(RenderingDevice, PatternThatPaintsItselfStops) {
    auto res = makeRef<PdfDictionary>();
    auto patterns = makeRef<PdfDictionary>();
    auto p = stream("<< /PatternType 1 /PaintType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 >>",
                    "/Pattern cs /P1 scn 0 0 10 10 re f", 31);
    patterns->set("P1", p);
    res->set("Pattern", patterns);
    p->dictionary()->set("Resources", res);
    auto r = render("/Pattern cs /P1 scn 0 0 100 100 re f 0 0 1 rg 90 90 10 10 re f", res);
    EXPECT_EQ(r.rgb(95, 95), kBlue);
    p->dictionary()->remove("Resources");
}

TEST(RenderingDevice, CancellationStopsBeforeTheNextCommand) {
    std::string content = "1 0 0 rg 0 0 10 10 re f 0 0 1 rg 20 0 10 10 re f";
    // 5 commands; cancel on the 4th poll: the red square is drawn, the blue one is not.
    int polls = 0;
    auto r = render(content, nullptr, 100, 100, [&] { return ++polls >= 4; });
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.rgb(5, 5), kRed);
    EXPECT_EQ(r.rgb(25, 5), kWhite);
    EXPECT_EQ(polls, 4);
}

} // namespace
