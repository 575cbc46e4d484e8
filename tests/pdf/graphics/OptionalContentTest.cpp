// Optional content: the default configuration decides what is painted, printed and read as text.
#include "GraphicsTestSupport.h"
#include "pdf/graphics/PdfPageRenderer.h"
#include "pdf/graphics/content/PdfOptionalContent.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/text/PdfDocumentText.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace pdf;

namespace {

std::string fixture(const std::string& name) {
    return std::string(CALV_FIXTURE_DIR) + "/render/" + name;
}

// The pixel of a page drawn at 72 dpi at (x, y) from the top left, as 0xRRGGBB.
uint32_t pixel(const PdfBitmap& b, int x, int y) {
    uint32_t v;
    std::memcpy(&v, b.pixels.data() + size_t(y) * b.stride + size_t(x) * 4, 4);
    return v & 0xFFFFFF;
}

TEST(OptionalContent, LayersOfTheDefaultConfigurationOnScreenAndInPrint) {
    PdfDocument doc;
    doc.loadFromFile(fixture("layers.pdf"));
    // layers.pdf: 11 columns of 20 units with a square each in the lower half.
    struct Case {
        const char* what;
        uint32_t screen, print;
    } cases[] = {
        {"group on", 0xFF0000, 0xFF0000},
        {"group off", 0xFFFFFF, 0xFFFFFF},
        {"form with /OC off", 0xFFFFFF, 0xFFFFFF},
        {"image with /OC off", 0xFFFFFF, 0xFFFFFF},
        {"AllOn of on and off", 0xFFFFFF, 0xFFFFFF},
        {"/VE Or(off, Not on)", 0xFFFFFF, 0xFFFFFF},
        {"/VE And(on, Not off)", 0x00FF00, 0x00FF00},
        {"print-only group", 0xFFFFFF, 0x0000FF},
        {"colour set inside a hidden sequence", 0xFF00FF, 0xFF00FF},
        {"form with /OC on", 0xFF0000, 0xFF0000},
        {"screen-only group", 0x000000, 0xFFFFFF},
    };
    for (bool printing : {false, true}) {
        PdfRenderParameters params;
        params.dpi = 72;
        params.printing = printing;
        PdfRenderResult r = renderPage(doc, 0, params);
        ASSERT_EQ(r.bitmap.width, 220);
        for (size_t i = 0; i < std::size(cases); ++i)
            EXPECT_EQ(pixel(r.bitmap, int(i) * 20 + 10, 30), printing ? cases[i].print : cases[i].screen)
                << cases[i].what << (printing ? " (printing)" : " (screen)");
    }
}

TEST(OptionalContent, HiddenTextIsNeitherReadNorFound) {
    PdfDocument doc;
    doc.loadFromFile(fixture("layers.pdf"));
    auto content = PdfDocumentText::of(doc).content(doc, 0);
    ASSERT_TRUE(content);
    std::string text = content->text();
    EXPECT_NE(text.find("Shown"), std::string::npos) << text;
    EXPECT_NE(text.find("Tail"), std::string::npos) << text;
    EXPECT_EQ(text.find("Secret"), std::string::npos) << text;
}

// Membership dictionaries and configurations, on groups 1 (on) and 2, 3 (off) of a configuration.
TEST(OptionalContent, MembershipPoliciesAndExpressions) {
    pdf::testing::FakeDocument objects;
    objects.add(1, "<< /Type /OCG >>");
    objects.add(2, "<< /Type /OCG >>");
    objects.add(3, "<< /Type /OCG >>");
    objects.add(4, "<< /Type /OCG >>"); // not a group of the configuration
    auto catalog = objects.parse("<< /OCProperties << /OCGs [1 0 R 2 0 R 3 0 R] "
                                 "/D << /BaseState /OFF /ON [1 0 R] >> >> >>");
    PdfOptionalContent config(Ref<PdfDictionary>(catalog->asDictionary()));
    // The marker as a content stream's /OC or /Properties entry gives it: references resolved.
    auto marker = [&](const std::string& text) { return objects.parse("[" + text + "]")->asArray()->get(0); };
    struct Case {
        const char* marker;
        bool visible;
    } cases[] = {
        {"1 0 R", true},
        {"2 0 R", false},
        {"4 0 R", true},
        {"<< /Type /OCMD /OCGs [1 0 R 2 0 R] >>", true}, // AnyOn by default
        {"<< /Type /OCMD /OCGs [1 0 R 2 0 R] /P /AllOn >>", false},
        {"<< /Type /OCMD /OCGs [1 0 R] /P /AllOn >>", true},
        {"<< /Type /OCMD /OCGs [1 0 R 2 0 R] /P /AnyOff >>", true},
        {"<< /Type /OCMD /OCGs [1 0 R] /P /AnyOff >>", false},
        {"<< /Type /OCMD /OCGs [2 0 R 3 0 R] /P /AllOff >>", true},
        {"<< /Type /OCMD /OCGs 2 0 R >>", false},
        {"<< /Type /OCMD /OCGs [null 4 0 R] >>", true},              // nothing to decide on
        {"<< /Type /OCMD /OCGs [1 0 R] /VE [/Not 1 0 R] >>", false}, // /VE wins over /OCGs
        {"<< /Type /OCMD /VE [/And 1 0 R [/Or 2 0 R [/Not 3 0 R]]] >>", true},
        {"<< /Type /OCMD /VE [/And 1 0 R [/Or 2 0 R 3 0 R]] >>", false},
        {"<< /Type /OCMD /VE [/Bogus 2 0 R] >>", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(config.isVisible(marker(c.marker), false), c.visible) << c.marker;

    // An expression nested past the bound counts as visible instead of recursing on.
    std::string deep = "2 0 R";
    for (int i = 0; i < 2 * PdfOptionalContent::kMaxDepth; ++i)
        deep = "[/And " + deep + "]";
    deep = "<< /Type /OCMD /VE [/Not " + deep + "] >>";
    EXPECT_FALSE(config.isVisible(marker(deep), false));
    // A document without /OCProperties shows everything.
    PdfOptionalContent none(Ref<PdfDictionary>(objects.parse("<< >>")->asDictionary()));
    EXPECT_TRUE(none.isVisible(marker("2 0 R"), false));
}

} // namespace
