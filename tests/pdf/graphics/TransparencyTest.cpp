#include "RenderFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace pdf;
using namespace pdftest;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000, kRed = 0xFF0000, kBlue = 0x0000FF;

bool near(uint32_t a, uint32_t b, int tolerance = 3) {
    for (int s = 0; s < 24; s += 8)
        if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > tolerance) return false;
    return true;
}

Ref<PdfDictionary> gstates(const std::string& entries) {
    auto res = makeRef<PdfDictionary>();
    res->set("ExtGState", dict("<< " + entries + " >>"));
    return res;
}

TEST(Transparency, BlendModesOnKnownColours) {
    auto res = gstates("/Mul << /BM /Multiply >> /Dark << /BM /Darken >> /Screen << /BM /Screen >> "
                       "/Diff << /BM [/Unknown /Difference] >>");
    struct Case {
        const char* backdrop;
        const char* mode;
        uint32_t expected;
    } cases[] = {
        {"1 1 0 rg", "/Mul", kRed},        // red x yellow
        {"1 1 1 rg", "/Dark", kRed},       // min(red, white)
        {"0 0 0 rg", "/Dark", kBlack},     // min(red, black)
        {"0 0 1 rg", "/Screen", 0xFF00FF}, // red + blue - red x blue
        {"1 1 1 rg", "/Diff", 0x00FFFF},   // |white - red|; the first known mode of the array
    };
    for (const auto& c : cases) {
        auto r = render(
            std::string(c.backdrop) + " 0 0 100 100 re f " + c.mode + " gs 1 0 0 rg 20 20 60 60 re f", res);
        EXPECT_TRUE(near(r.rgb(50, 50), c.expected))
            << c.mode << " over " << c.backdrop << ": " << std::hex << r.rgb(50, 50);
    }
}

TEST(Transparency, ConstantAlphaForFillAndStroke) {
    auto res = gstates("/Half << /ca 0.5 /CA 0.25 >>");
    auto r = render("/Half gs 0 g 0 0 50 100 re f 0 G 20 w 75 0 m 75 100 l S", res);
    EXPECT_TRUE(near(r.rgb(25, 50), 0x808080));
    EXPECT_TRUE(near(r.rgb(75, 50), 0xBFBFBF));
}

TEST(Transparency, LuminositySoftMaskShowsWhereTheGroupIsLight) {
    // The mask's group paints the left half white; the rest keeps the black backdrop.
    auto group =
        stream("<< /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency /CS /DeviceGray >> >>",
               "1 g 0 0 50 100 re f", 41);
    auto res = makeRef<PdfDictionary>();
    auto gs = makeRef<PdfDictionary>();
    auto mask = dict("<< /Type /ExtGState /SMask << /S /Luminosity >> >>");
    mask->getDictionary("SMask")->set("G", group);
    gs->set("M", mask);
    auto backdropMask = dict("<< /SMask << /S /Luminosity /BC [1] >> >>");
    backdropMask->getDictionary("SMask")->set("G", group);
    gs->set("W", backdropMask);
    res->set("ExtGState", gs);
    auto r = render("/M gs 0 0 1 rg 0 0 100 100 re f", res);
    EXPECT_EQ(r.rgb(25, 50), kBlue);
    EXPECT_EQ(r.rgb(75, 50), kWhite);
    // With a white backdrop /BC the unpainted half shows the content too.
    auto w = render("/W gs 0 0 1 rg 0 0 100 100 re f", res);
    EXPECT_EQ(w.rgb(75, 50), kBlue);
    // The mask ends with the state that set it.
    auto q = render("q /M gs Q 0 0 1 rg 0 0 100 100 re f", res);
    EXPECT_EQ(q.rgb(75, 50), kBlue);
}

TEST(Transparency, SoftMaskKeepsTheMatrixOfTheStateThatSetIt) {
    // The mask is set under a 2x scale, so its white half covers the whole canvas; saving the state
    // and scaling down before painting must not move the mask.
    auto group = stream("<< /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency >> >>",
                        "1 g 0 0 50 100 re f", 47);
    auto res = makeRef<PdfDictionary>();
    auto mask = dict("<< /SMask << /S /Luminosity >> >>");
    mask->getDictionary("SMask")->set("G", group);
    auto gs = makeRef<PdfDictionary>();
    gs->set("M", mask);
    res->set("ExtGState", gs);
    auto r = render("q 2 0 0 2 0 0 cm /M gs q 0.5 0 0 0.5 0 0 cm 0 0 1 rg 0 0 100 100 re f Q Q", res);
    EXPECT_EQ(r.rgb(75, 50), kBlue);
    EXPECT_EQ(r.rgb(25, 50), kBlue);
}

TEST(Transparency, AlphaSoftMaskScalesTheContentAlpha) {
    auto group = stream("<< /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency >> >>",
                        "/H gs 0 g 0 0 100 100 re f", 42);
    auto groupRes = gstates("/H << /ca 0.5 >>");
    group->dictionary()->set("Resources", groupRes);
    auto res = makeRef<PdfDictionary>();
    auto mask = dict("<< /SMask << /S /Alpha >> >>");
    mask->getDictionary("SMask")->set("G", group);
    auto gs = makeRef<PdfDictionary>();
    gs->set("A", mask);
    gs->set("None", dict("<< /SMask /None >>"));
    res->set("ExtGState", gs);
    auto r = render("/A gs 0 g 0 0 100 100 re f", res);
    EXPECT_TRUE(near(r.rgb(50, 50), 0x808080)) << std::hex << r.rgb(50, 50);
    auto off = render("/A gs /None gs 0 g 0 0 100 100 re f", res);
    EXPECT_EQ(off.rgb(50, 50), kBlack);
}

TEST(Transparency, GroupIsCompositedOnceWithItsAlpha) {
    // Two overlapping opaque squares inside a group drawn at alpha 0.5: the overlap is no darker.
    auto res = gstates("/Half << /ca 0.5 >>");
    auto xobjects = makeRef<PdfDictionary>();
    xobjects->set("G", stream("<< /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency >> >>",
                              "1 0 0 rg 10 10 50 50 re f 30 30 50 50 re f", 43));
    xobjects->set("P", stream("<< /Subtype /Form /BBox [0 0 100 100] >>",
                              "1 0 0 rg 10 10 50 50 re f 30 30 50 50 re f", 44));
    res->set("XObject", xobjects);
    auto g = render("/Half gs /G Do", res);
    EXPECT_TRUE(near(g.rgb(20, 20), 0xFF8080));
    EXPECT_TRUE(near(g.rgb(40, 40), 0xFF8080));
    // Without a group each square blends on its own and the overlap is darker.
    auto p = render("/Half gs /P Do", res);
    EXPECT_TRUE(near(p.rgb(40, 40), 0xFF4040)) << std::hex << p.rgb(40, 40);
    // A group whose box has no height draws nothing.
    xobjects->set("Z", stream("<< /Subtype /Form /BBox [0 0 100 0] /Group << /S /Transparency >> >>",
                              "0 g 0 0 100 100 re f", 45));
    auto z = render("/Z Do", res);
    EXPECT_EQ(z.rgb(50, 50), kWhite);
}

TEST(Transparency, SoftMaskThatUsesItselfStops) {
    auto group = stream("<< /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency >> >>",
                        "/M gs 1 g 0 0 100 100 re f", 46);
    auto res = makeRef<PdfDictionary>();
    auto mask = dict("<< /SMask << /S /Luminosity >> >>");
    mask->getDictionary("SMask")->set("G", group);
    auto gs = makeRef<PdfDictionary>();
    gs->set("M", mask);
    res->set("ExtGState", gs);
    group->dictionary()->set("Resources", res);
    auto r = render("/M gs 1 0 0 rg 0 0 100 100 re f", res);
    EXPECT_NE(r.rgb(50, 50), kBlack);
    group->dictionary()->remove("Resources");
}

} // namespace
