// Text and boxes of word ranges, and what lies under a point.
#include "tests/pdf/text/TextTestSupport.h"

#include "pdf/text/PdfTextPage.h"
#include "pdf/text/PdfTextRanges.h"

#include <gtest/gtest.h>

using namespace pdf;
using texttest::parse;
using texttest::run;

namespace {

// The characters are 5 units wide from x 100, with baselines at y 700 and 686.
PdfRecognizedContent twoLines() {
    // "alpha beta gamma" on one line, "delta epsilon" below.
    return parse({run(100, 700, U"alpha beta gamma"), run(100, 686, U"delta epsilon")});
}

std::string text(const PdfRecognizedContent& c, PdfPageTextRange r) {
    return PdfUtils::utf32ToUtf8(rangeText(c, r));
}

} // namespace

// Positions are {word, offset}, and an end offset of -1 means the word's end. An end before the
// start gives empty text.
TEST(TextRange, TextOfRanges) {
    auto c = twoLines();
    ASSERT_EQ(c.words.size(), 5u);
    struct Case {
        const char* name;
        PdfPageTextPosition start, end;
        const char* expected;
    } cases[] = {
        {"one word", {1, 0}, {1, -1}, "beta"},
        {"inside a word", {0, 1}, {0, 3}, "lph"},
        {"across the line end", {2, 2}, {3, 1}, "mma\nde"},
        {"two whole lines", {0, 0}, {4, -1}, "alpha beta gamma\ndelta epsilon"},
        {"start after end selects nothing", {3, 0}, {1, -1}, ""},
    };
    for (auto& k : cases) {
        PdfPageTextRange r;
        r.startPosition = k.start, r.endPosition = k.end;
        EXPECT_EQ(text(c, r), k.expected) << k.name;
    }
    // With wholePage set, the positions are ignored and every line is returned.
    PdfPageTextRange whole;
    whole.wholePage = true;
    EXPECT_EQ(text(c, whole), "alpha beta gamma\ndelta epsilon");
}

TEST(TextRange, RectsCoverOnlyTheSelectedCharacters) {
    auto c = twoLines();
    PdfPageTextRange r;
    // The characters at offsets 1 and 2 of "alpha" start at 100 + 1 × 5 = 105 and together span 2
    // × 5 = 10.
    r.startPosition = {0, 1}, r.endPosition = {0, 2}; // "lp"
    auto rects = rangeRects(c, r);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_NEAR(rects[0].left, 105, 1e-3);
    EXPECT_NEAR(rects[0].width, 10, 1e-3);
}

TEST(TextRange, LineAndPositionUnderAPoint) {
    auto c = twoLines();
    EXPECT_EQ(findLine(c, {112, 703}), 0);
    EXPECT_EQ(findLine(c, {112, 688}), 1);
    EXPECT_EQ(findLine(c, {112, 750}), -1);
    // Between the lines only a widened search finds one.
    EXPECT_EQ(findLine(c, {112, 697}, {0, 0}), -1);
    EXPECT_NE(findLine(c, {112, 697}, {2, 2}), -1);
    const PdfTextPage page(std::make_shared<const PdfRecognizedContent>(c));
    // "alpha" and its space take x 100 to 130, so "beta" starts at 130 and its 'e' spans 135 to
    // 140.
    const int e = page.characterAt({137, 703}); // the 'e' of "beta" (x 135..140)
    EXPECT_EQ(page.position(e), (PdfPageTextPosition{1, 1}));
    EXPECT_EQ(page.characterAt({190, 703}), -1);            // 10 beyond the line end ("gamma" ends at 180)
    const int last = page.characterAt({190, 703}, {20, 2}); // widened: the line's last character
    EXPECT_EQ(page.position(last), (PdfPageTextPosition{2, 4}));
    EXPECT_EQ(page.characterAt({100, 100}), -1);
    // unitAt widens a single character index to the whole line or word that holds it.
    EXPECT_EQ(page.text(page.unitAt(page.characterIndex({3, 2}), PdfTextUnit::Line)), "delta epsilon");
    EXPECT_EQ(page.text(page.unitAt(page.characterIndex({1, 2}), PdfTextUnit::Word)), "beta");
}

// Each line crossed gives one span, clipped to the rectangle. Corners given in reverse order
// select the same spans, and a zero-size rectangle selects none.
TEST(TextRange, ARectangleSelectsThePartOfEachLineInsideIt) {
    auto c = twoLines(); // characters 5 units wide from x 100
    struct Case {
        const char* name;
        PdfRectangle rect;
        std::vector<std::string> expected; // one range per line
    } cases[] = {
        {"one word of the first line", {131, 699, 152, 705}, {"beta"}},
        {"a column across both lines", {106, 680, 136, 705}, {"lpha be", "elta ep"}},
        {"given upside down", {136, 705, 106, 680}, {"lpha be", "elta ep"}},
        {"beside the text", {300, 680, 400, 705}, {}},
        {"empty", {120, 700, 120, 700}, {}},
    };
    for (auto& k : cases) {
        std::vector<std::string> got;
        // The page is built again for each case from a copy of the same content.
        const PdfTextPage page(std::make_shared<const PdfRecognizedContent>(c));
        for (const PdfTextSpan& span : page.spansInRect(k.rect))
            got.push_back(page.text(span));
        EXPECT_EQ(got, k.expected) << k.name;
    }
}
