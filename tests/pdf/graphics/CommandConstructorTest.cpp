// The content-stream constructor: the exact operator text it writes and the resources it names.
#include "pdf/graphics/PdfCommandConstructor.h"

#include <gtest/gtest.h>

#include <functional>

using namespace pdf;

// Each row writes to a fresh constructor and compares the exact text. Every operator is written
// with a leading space.
TEST(CommandConstructorTest, WritesOperators) {
    // A fresh constructor names its first graphics state GS1, so the "graphics state" and "alpha
    // colour" rows both expect /GS1. The first sets the same gs twice, and both uses get that one
    // name.
    auto gs = PdfCommandConstructor::makeGraphicsState(0.5, 0.25);
    struct Row {
        const char* name;
        std::function<void(PdfCommandConstructor&)> write;
        const char* expected;
    } rows[] = {
        {"rectangle",
         [](auto& c) {
             // The rectangle is given as corners, and re takes origin and size: 11 − 1 = 10 wide
             // and 7 − 2 = 5 high.
             c.drawRectangle({1, 2, 11, 7});
         },
         " 1 2 10 5 re S"},
        {"polygon needs two points",
         [](auto& c) {
             // With fewer than two points no path is written, only the close-and-stroke s.
             c.drawPolygon({{1, 1}});
         },
         " s"},
        {"filled polygon even-odd",
         [](auto& c) {
             c.fillPolygon({{0, 0}, {4, 0}, {2, 3}}, false);
         },
         " 0 0 m 4 0 l 2 3 l f*"},
        {"ellipse in a 0..100 square",
         [](auto& c) {
             // There are four Bézier quarter arcs. The control points sit 0.5522847·50 ≈ 27.614237
             // from the centre 50, giving 77.614237 and 22.385763.
             c.drawEllipse({0, 0, 100, 100});
         },
         " 100 50 m 100 77.614237 77.614237 100 50 100 c 22.385763 100 0 77.614237 0 50 c 0 22.385763 "
         "22.385763 0 50 0 c"
         " 77.614237 0 100 22.385763 100 50 c s"},
        {"gray, cmyk, rgb, none",
         [](auto& c) {
             c.setColorForStrokingOperations({0.5});
             c.setColorForNonStrokingOperations({0, 0, 0, 1});
             c.setColorForNonStrokingOperations({1, 0, 0});
             // An empty colour writes nothing, so the expected text ends with rg.
             c.setColorForStrokingOperations({});
         },
         " 0.5 G 0 0 0 1 k 1 0 0 rg"},
        {"dash",
         [](auto& c) {
             c.setLineStyle({3, 2}, 1);
         },
         " [ 3 2 ] 1 d"},
        {"text without offsets", [](auto& c) { c.showText(std::string("\0\x44", 2)); }, " <0044> Tj"},
        {"text with offsets: runs start at non-zero offsets, the last one trails",
         [](auto& c) {
             // Offsets are indexed by byte position. The −120 at index 2 splits "ab" from "c", and
             // the 50 at index 3, past the last byte, trails the array.
             c.showText("abc", {0, 0, -120, 50});
         },
         " [ <6162> -120 <63> 50 ] TJ"},
        {"text with a leading offset",
         [](auto& c) {
             c.showText("ab", {10, 0, 0});
         },
         " [ 10 <6162> ] TJ"},
        {"no text, no operator", [](auto& c) { c.showText(""); }, ""},
        {"oblique text", [](auto& c) { c.setObliqueTextMatrix(2, 3); }, " 1 0 0.333 1 2 3 Tm"},
        {"marked content", [](auto& c) { c.beginMarkedContent(), c.endMarkedContent(); }, " /Tx BMC EMC"},
        {"graphics state",
         [gs](auto& c) { c.setGraphicsStateParameters(gs), c.setGraphicsStateParameters(gs); },
         " /GS1 gs /GS1 gs"},
        {"alpha colour", [](auto& c) { c.setColorForNonStrokingOperations(1, 1, 0, 0.5); },
         " /GS1 gs 1 1 0 rg"},
        {"opaque colour", [](auto& c) { c.setColorForNonStrokingOperations(1, 1, 0, 1); }, " 1 1 0 rg"},
        {"clip",
         [](auto& c) {
             // A rectangle clip is written as a path with W n, so it clips without painting.
             c.intersectClip(PdfRectangle{0, 0, 5, 5});
         },
         " 0 0 5 5 re W n"},
    };
    for (const Row& row : rows) {
        PdfCommandConstructor c;
        row.write(c);
        EXPECT_EQ(c.commands(), row.expected) << row.name;
    }
}

TEST(CommandConstructorTest, MatrixStackAndResources) {
    PdfCommandConstructor c;
    c.saveGraphicsState();
    c.modifyTransformationMatrix(PdfMatrix::translation(10, 20));
    c.modifyTransformationMatrix(PdfMatrix::scaling(2, 2));
    EXPECT_EQ(c.currentMatrix(), (PdfMatrix{2, 0, 0, 2, 10, 20}));
    c.restoreGraphicsState();
    // The extra restore still writes Q but leaves the matrix at identity.
    c.restoreGraphicsState(); // one Q too many leaves the matrix alone
    EXPECT_TRUE(c.currentMatrix().isIdentity());

    auto font1 = makeRef<PdfDictionary>();
    auto font2 = makeRef<PdfDictionary>();
    // A dictionary with an object number goes into the font resources as a reference to 42. font1
    // has none and is stored as the object itself.
    font2->setNumber(42, 0); // an indirect object: stored as a reference
    c.setTextFont(font1, 9);
    c.setTextFont(font2, 12);
    // Setting font1 again reuses F1 instead of adding a third name.
    c.setTextFont(font1, 10);
    EXPECT_EQ(c.commands(), " q 1 0 0 1 10 20 cm 2 0 0 2 0 0 cm Q Q /F1 9 Tf /F2 12 Tf /F1 10 Tf");
    Ref<PdfDictionary> fonts = c.resources()->getDictionary("Font");
    ASSERT_TRUE(fonts);
    EXPECT_EQ(fonts->getRaw("F1").get(), font1.get());
    EXPECT_EQ(fonts->getReferenceNumber("F2"), 42);
}

TEST(CommandConstructorTest, FormContentAndSquare) {
    auto form = makeRef<PdfStream>();
    PdfXFormCommandConstructor c(form);
    c.setBBox({0, 0, 40, 10});
    // The square's side is min(40, 10) = 10, centred across the width: (40 − 10)/2 = 15, so it
    // spans 15..25.
    EXPECT_EQ(c.contentSquare(), (PdfRectangle{15, 0, 25, 10}));
    c.fillRectangle(c.contentSquare());
    // finish is needed before the stream holds the content, /Subtype /Form and /Resources that the
    // checks below read.
    c.finish();
    EXPECT_EQ(form->decodedData(), " 15 0 10 10 re f");
    EXPECT_EQ(form->dictionary()->getName("Subtype"), "Form");
    EXPECT_TRUE(form->dictionary()->getDictionary("Resources"));
}
