// Appearances built for annotations without one: the operators of each kind, the boxes, and
// hostile values that must stay bounded.
#include "pdf/graphics/PdfAnnotationAppearanceBuilder.h"
#include "pdf/model/PdfMarkupAnnotation.h"

#include "../base/PdfTestFileBuilder.h"
#include "pdf/base/PdfParser.h"
#include "pdf/graphics/PdfPageRenderer.h"
#include "pdf/model/PdfDocument.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

using namespace pdf;

namespace {

// Tests buildAnnotationAppearance, which turns a markup annotation without an appearance into a
// form XObject and the rectangle it covers. annotation parses a dictionary from text and reads it
// into a PdfMarkupAnnotation. built runs the builder and returns the decoded content, or "(none)"
// when nothing is built, optionally handing back the rectangle and form. The tests check exact
// operators per subtype, the boxes, bounds on extreme values, and where each rendered note icon
// leaves ink.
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
    // "(none)" differs from "": a form whose content is empty returns the empty string.
    return b.form ? b.form->decodedData() : "(none)";
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search resumes one past each hit, so overlapping matches count.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(AnnotationAppearanceBuilderTest, OperatorsOfEachKind) {
    // Each expected string is the whole decoded content, every operator preceded by a space. In
    // the first row, the rectangle [10 10 30 20] is 20 by 10, and the default width 1 insets the
    // path by 0.5, giving 0.5 0.5 19 9.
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
    // In the circle row the centre is 2 2 and the radius 1, so the curve control points sit at 2 +
    // 0.552285 = 2.552285. In the underline row the line lies 5 above the quadrilateral's bottom
    // at 4, at y 9.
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
    // The vertices span x 10 to 110 and the arrow points y 6 to 14; growing each side by 1 + 3 = 4
    // gives 6, 2, 114, 18.
    EXPECT_EQ(rect, (PdfRectangle{6, 2, 114, 18}));
    // For a line, the form's box equals the computed rectangle.
    EXPECT_EQ(form->dictionary()->getRectangle("BBox"), rect);
    // A cloudy square of side 20 with intensity 1: 5-unit bumps, three per edge drawn, outwards,
    // and the box of all bumps (the closing edge's too) grown by the width (1) and 3.
    std::string cloudy = built("<< /Subtype /Polygon /Rect [0 0 1 1] /Vertices [0 0 20 0 20 20 0 20]"
                               " /BE << /S /C /I 1 >> >>",
                               &rect);
    // Four 20-unit edges with three bumps each give 12 curves.
    EXPECT_EQ(count(cloudy, " c"), 12u);
    // The bumps reach 5 beyond the 0 to 20 square, and growing by 4 more gives -9 and 29.
    EXPECT_EQ(rect, (PdfRectangle{-9, -9, 29, 29}));
}

TEST(AnnotationAppearanceBuilderTest, HostileValuesStayBounded) {
    // Intensity 0 would make bumps of size 0: the drawing intensity has a floor, and the number
    // of bumps a ceiling.
    std::string tiny = built("<< /Subtype /Polygon /Rect [0 0 1 1] /Vertices [0 0 10 0 10 10]"
                             " /BE << /S /C /I 0 >> >>");
    // Bounded on both sides: even at intensity 0, a 10-unit triangle gets a finite, non-trivial
    // number of bumps.
    EXPECT_GT(count(tiny, " c"), 10u);
    EXPECT_LT(count(tiny, " c"), 100u);
    std::string huge = built("<< /Subtype /Polygon /Rect [0 0 1 1] /Vertices [0 0 1e9 0 1e9 1e9]"
                             " /BE << /S /C /I 0 >> >>");
    // Sides of 1e9 would call for a vast number of bumps; the ceiling holds it at 20001 curves or
    // fewer.
    EXPECT_LE(count(huge, " c"), 20001u);
    // Zero-size and inverted rectangles, odd quadrilateral counts.
    EXPECT_EQ(built("<< /Subtype /Square /Rect [10 10 10 10] /C [0] >>"), " 0 G");
    // An inverted rectangle still draws, starting with its fill colour.
    EXPECT_EQ(built("<< /Subtype /Circle /Rect [30 20 10 10] /IC [0] >>").substr(0, 4), " 0 g");
    // Four numbers are fewer than one quadrilateral's eight, so the form exists but its content is
    // empty.
    EXPECT_EQ(built("<< /Subtype /Squiggly /Rect [0 0 9 9] /QuadPoints [0 0 1 1] >>"), "");
}

namespace {

// The sixteen icon names tested one by one, in the order they are laid out on the rendered page
// below.
const char* const kIconNames[] = {
    "Check",        "Comment", "CrossHairs", "Cross",      "Circle",       "Help", "Insert",  "Key",
    "NewParagraph", "Note",    "Paragraph",  "RightArrow", "RightPointer", "Star", "UpArrow", "UpLeftArrow"};

// A 20 by 20 note with the given icon name and any extra entries, reduced to its built content.
std::string noteWithIcon(const std::string& name, const std::string& extra = "") {
    return built("<< /Subtype /Text /Rect [0 0 20 20] /Name /" + name + " " + extra + " >>");
}

} // namespace

TEST(AnnotationAppearanceBuilderTest, EachNamedNoteIconHasItsOwnDrawing) {
    // The default note: a sheet with a frame and four lines, also for names no icon has.
    const std::string sheet =
        " q 0 0.32 7.68 7.68 re W n 1 g 0.48 0.32 6.72 7.68 re f Q"
        " q 0 0.32 7.68 7.68 re W n 0.0039216 0.0039216 0.0039216 rg /GS1 gs 0.48 0.32 6.72 7.68 re"
        " 0.96 0.8 5.76 6.72 re f* Q"
        " q 0 0.32 7.68 7.68 re W n 0.0039216 0.0039216 0.0039216 rg /GS1 gs 1.92 6.08 3.84 0.48 re"
        " 1.92 4.64 3.84 0.48 re 1.92 3.2 3.84 0.48 re 1.92 1.76 2.4 0.48 re f Q";
    EXPECT_EQ(noteWithIcon("Note"), sheet);
    // An unknown icon name and a missing /Name both fall back to the same sheet.
    EXPECT_EQ(noteWithIcon("Unheard"), sheet);
    EXPECT_EQ(built("<< /Subtype /Text /Rect [0 0 20 20] >>"), sheet);

    std::map<std::string, std::string> drawings;
    // Each icon is compared with every icon drawn before it, so any two drawn alike fail.
    for (const char* name : kIconNames) {
        const std::string content = noteWithIcon(name);
        // Silhouette in the fill colour, then one translucent layer of marks.
        EXPECT_EQ(content.rfind(" q 0 0.32 7.68 7.68 re W n 1 g", 0), 0u) << name;
        EXPECT_GE(count(content, " q 0 0.32 7.68 7.68 re W n 0.0039216 0.0039216 0.0039216 rg /GS1 gs"), 1u)
            << name;
        // Every save of the graphics state must be matched by a restore.
        EXPECT_EQ(count(content, " Q"), count(content, " q")) << name;
        for (const auto& [other, drawn] : drawings)
            EXPECT_NE(content, drawn) << name << " is drawn like " << other;
        drawings[name] = content;
    }
    // The colour of the annotation fills the silhouette; the marks keep theirs.
    EXPECT_EQ(noteWithIcon("Key", "/C [1 0 0]").rfind(" q 0 0.32 7.68 7.68 re W n 1 0 0 rg", 0), 0u);
}

TEST(AnnotationAppearanceBuilderTest, NoteIconsDrawInsideTheirRectangle) {
    // One note without appearance per icon, 40 units square in cells of 50, on a page drawn at
    // 72 dpi: each icon leaves dark marks inside its rectangle, none outside, and no two icons
    // leave the same marks.
    const int cell = 50, size = 40, columns = 4;
    // Sixteen icons in four columns give (16 + 3) / 4 = 4 rows, so the page is 200 by 200.
    const int rows = int(std::size(kIconNames) + columns - 1) / columns;
    pdftest::PdfTestFileBuilder b;
    std::string annots;
    for (size_t i = 0; i < std::size(kIconNames); ++i) {
        // Each annotation sits 5 units inside its 50-unit cell and is 40 units square.
        const int x = int(i % columns) * cell + 5, y = int(i / columns) * cell + 5;
        b.object(10 + int(i), "<< /Type /Annot /Subtype /Text /Name /" + std::string(kIconNames[i]) +
                                  " /Rect [" + std::to_string(x) + " " + std::to_string(y) + " " +
                                  std::to_string(x + size) + " " + std::to_string(y + size) + "] >>");
        annots += std::to_string(10 + int(i)) + " 0 R ";
    }
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(columns * cell) + " " +
                    std::to_string(rows * cell) + "] /Annots [" + annots + "] >>");
    b.xrefTable("/Root 1 0 R");
    PdfDocument doc;
    doc.loadFromMemory(b.data());
    PdfRenderParameters params;
    // At 72 dpi one page unit is one pixel, which the size checks and the pixel coordinates below
    // rely on.
    params.dpi = 72;
    PdfRenderResult r = renderPage(doc, 0, params);
    ASSERT_EQ(r.bitmap.width, columns * cell);
    ASSERT_EQ(r.bitmap.height, rows * cell);
    // Bitmap rows run from the top, so y from the page bottom maps to row height - 1 - y. Each
    // pixel is 4 bytes, read as one word, and only its low byte is tested against 200.
    auto dark = [&](int x, int y) { // y from the bottom of the page
        uint32_t v;
        std::memcpy(
            &v, r.bitmap.pixels.data() + size_t(r.bitmap.height - 1 - y) * r.bitmap.stride + size_t(x) * 4,
            4);
        return (v & 0xFF) < 200;
    };
    std::map<std::string, std::vector<bool>> marks;
    for (size_t i = 0; i < std::size(kIconNames); ++i) {
        const int x0 = int(i % columns) * cell, y0 = int(i / columns) * cell;
        std::vector<bool> mask;
        int inside = 0, outside = 0;
        for (int y = 0; y < cell; ++y)
            for (int x = 0; x < cell; ++x) {
                const bool ink = dark(x0 + x, y0 + y);
                // The same 5-unit offset and 40-unit size as the annotation's rectangle, in the
                // cell's own pixels.
                const bool inRect = x >= 5 && x < 5 + size && y >= 5 && y < 5 + size;
                (inRect ? inside : outside) += ink;
                if (inRect) mask.push_back(ink);
            }
        // Over 40 * 40 / 20 = 80 dark pixels inside, and none elsewhere in the cell.
        EXPECT_GT(inside, size * size / 20) << kIconNames[i];
        EXPECT_EQ(outside, 0) << kIconNames[i];
        for (const auto& [other, drawn] : marks) {
            int differ = 0;
            for (size_t k = 0; k < mask.size(); ++k)
                differ += mask[k] != drawn[k];
            // Two icons' masks of 1600 pixels must differ in more than 40 of them.
            EXPECT_GT(differ, 40) << kIconNames[i] << " looks like " << other;
        }
        marks[kIconNames[i]] = mask;
    }
}
