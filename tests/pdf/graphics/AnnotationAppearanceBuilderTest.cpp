// Appearances built for annotations without one: the operators of each kind, the boxes, and
// hostile values that must stay bounded.
#include "pdf/graphics/PdfAnnotationAppearanceBuilder.h"
#include "pdf/model/PdfMarkupAnnotation.h"

#include "pdf/base/PdfParser.h"

#include <gtest/gtest.h>

using namespace pdf;

namespace {

PdfMarkupAnnotation annotation(const std::string& dict) {
    PdfMarkupAnnotation a;
    PdfParser parser(dict);
    a.read(parser.readDictionary());
    return a;
}

std::string built(const std::string& dict, PdfRectangle* rect = nullptr, Ref<PdfStream>* form = nullptr) {
    PdfBuiltAppearance b = buildAnnotationAppearance(annotation(dict));
    if (rect) *rect = b.rect;
    if (form) *form = b.form;
    return b.form ? b.form->decodedData() : "(none)";
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(AnnotationAppearanceBuilderTest, OperatorsOfEachKind) {
    struct Row {
        const char* name;
        const char* dict;
        const char* expected;
    } rows[] = {
        {"square filled, not stroked", "<< /Subtype /Square /Rect [10 10 30 20] /IC [0 0 1] >>",
         " 0 0 1 rg 0.5 0.5 19 9 re f"},
        {"square with neither colour: a path, no paint", "<< /Subtype /Square /Rect [10 10 30 20] >>",
         " 0.5 0.5 19 9 re n"},
        {"square stroked with a dashed border style, inset by half the width",
         "<< /Subtype /Square /Rect [0 0 20 10] /C [1 0 0] /BS << /S /D /W 2 /D [3 1] >> >>",
         " 1 0 0 RG 2 w [ 3 1 ] 0 d 1.5 1.5 17 7 re S"},
        {"square whose box is eaten by /RD",
         "<< /Subtype /Square /Rect [0 0 20 10] /C [1 0 0] /RD [10 0 10 0] >>", " 1 0 0 RG"},
        {"circle stroked and filled with opacity",
         "<< /Subtype /Circle /Rect [0 0 4 4] /C [0] /IC [1] /CA 0.5 /Border [0 0 1] >>",
         " /GS1 gs 0 G 1 g 1 w 3 2 m 3 2.552285 2.552285 3 2 3 c 1.447715 3 1 2.552285 1 2 c 1 1.447715 "
         "1.447715 1 2 1 c"
         " 2.552285 1 3 1.447715 3 2 c h B"},
        {"caret", "<< /Subtype /Caret /Rect [0 0 10 6] /C [0 0 1] >>",
         " 0 0 1 RG 0 0 1 rg 1 w 0 0 m 5 0 5 3 5 6 c 5 3 5 0 10 0 c h f"},
        {"ink in page space", "<< /Subtype /Ink /Rect [0 0 50 50] /C [1 0 0] /InkList [[1 2 3 4] [5 6]] >>",
         " 1 0 0 RG 1 w 1 J 1 j 1 2 m 3 4 l S 5 6 m 5 6 l S"},
        {"underline over a quadrilateral of height 36: 5 above the bottom, width 2.4",
         "<< /Subtype /Underline /Rect [0 0 100 50] /C [1 0 0] /QuadPoints [0 40 100 40 0 4 100 4] >>",
         " q 1 0 0 RG 2.4 w 0 9 m 100 9 l S Q"},
        {"strike-out moves the markup to the rectangle's origin",
         "<< /Subtype /StrikeOut /Rect [10 0 110 50] /QuadPoints [10 72 110 72 10 0 110 0] >>",
         " q 0 G 1 0 0 1 -10 0 cm 4.8 w 10 31 m 110 31 l S Q"},
        {"markup without quadrilaterals: only the opacity step",
         "<< /Subtype /Highlight /Rect [0 0 10 10] /CA 0.5 >>", " /GS1 gs"},
        {"line with an open arrow at its first vertex only",
         "<< /Subtype /Line /Rect [0 0 1 1] /L [10 10 110 10] /LE [/OpenArrow /None] >>",
         " 0 G 1 w 10 10 m 110 10 l S [ ] 0 d 18 6 m 11 10 l 18 14 l S"},
        {"popup: no builder", "<< /Subtype /Popup /Rect [0 0 10 10] >>", "(none)"},
        {"polyline without vertices: nothing built", "<< /Subtype /PolyLine /Rect [0 0 10 10] >>", "(none)"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(built(row.dict), row.expected) << row.name;
}

TEST(AnnotationAppearanceBuilderTest, BoxesOfTheForms) {
    PdfRectangle rect;
    Ref<PdfStream> form;
    // A note icon has its own box whatever the rectangle.
    built("<< /Subtype /Text /Rect [100 100 300 300] /Name /Comment >>", &rect, &form);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->dictionary()->getRectangle("BBox"), (PdfRectangle{-0.5f, 0, 8, 8.5f}));
    EXPECT_EQ(rect, (PdfRectangle{100, 100, 300, 300}));
    // A line's box: the vertices and its endings grown by the width and 3.
    built("<< /Subtype /Line /Rect [0 0 1 1] /L [10 10 110 10] /LE [/OpenArrow /None] >>", &rect, &form);
    EXPECT_EQ(rect, (PdfRectangle{6, 2, 114, 18}));
    EXPECT_EQ(form->dictionary()->getRectangle("BBox"), rect);
    // A cloudy square of side 20 with intensity 1: 5-unit bumps, three per edge drawn, outwards,
    // and the box of all bumps (the closing edge's too) grown by the width (1) and 3.
    std::string cloudy = built("<< /Subtype /Polygon /Rect [0 0 1 1] /Vertices [0 0 20 0 20 20 0 20]"
                               " /BE << /S /C /I 1 >> >>",
                               &rect);
    EXPECT_EQ(count(cloudy, " c"), 12u);
    EXPECT_EQ(rect, (PdfRectangle{-9, -9, 29, 29}));
}

TEST(AnnotationAppearanceBuilderTest, HostileValuesStayBounded) {
    // Intensity 0 would make bumps of size 0: the drawing intensity has a floor, and the number
    // of bumps a ceiling.
    std::string tiny = built("<< /Subtype /Polygon /Rect [0 0 1 1] /Vertices [0 0 10 0 10 10]"
                             " /BE << /S /C /I 0 >> >>");
    EXPECT_GT(count(tiny, " c"), 10u);
    EXPECT_LT(count(tiny, " c"), 100u);
    std::string huge = built("<< /Subtype /Polygon /Rect [0 0 1 1] /Vertices [0 0 1e9 0 1e9 1e9]"
                             " /BE << /S /C /I 0 >> >>");
    EXPECT_LE(count(huge, " c"), 20001u);
    // Zero-size and inverted rectangles, odd quadrilateral counts.
    EXPECT_EQ(built("<< /Subtype /Square /Rect [10 10 10 10] /C [0] >>"), " 0 G");
    EXPECT_EQ(built("<< /Subtype /Circle /Rect [30 20 10 10] /IC [0] >>").substr(0, 4), " 0 g");
    EXPECT_EQ(built("<< /Subtype /Squiggly /Rect [0 0 9 9] /QuadPoints [0 0 1 1] >>"), "");
}
