// A page's text by character index: hit tests, what each click count selects, caret moves within
// and across pages, and the text and boxes of ranges.
#include "tests/pdf/text/TextTestSupport.h"

#include "pdf/text/PdfDocumentText.h"
#include "pdf/text/PdfTextPage.h"
#include "pdf/text/PdfTextSelection.h"

#include <gtest/gtest.h>

using namespace pdf;

namespace {

// Each test opens the selection PDF afresh. As the tests below show, its first page has text, its
// second has none, and its third has two columns.
struct SelectionDocument : ::testing::Test {
    std::unique_ptr<PdfDocument> doc = texttest::open(texttest::selectionPdf());
    std::shared_ptr<const PdfTextPage> page(int index) { return textPageOf(*doc, index); }

    // A caret place shown as the page number and its word with a bar at the caret's offset
    // ("p1 wo|rld"); the word's characters are shown as the page has them (with a line-end
    // hyphen).
    std::string describe(const PdfTextCaret& caret) {
        auto text = page(caret.pageIndex);
        // A null or empty page is shown as "pN no text" and is never indexed into.
        if (!text || text->isEmpty()) return "p" + std::to_string(caret.pageIndex + 1) + " no text";
        // position maps a caret index to a word index and a character offset within that word.
        const PdfPageTextPosition at = text->position(caret.index);
        const PdfTextWord& word = text->content().words[size_t(at.wordIndex)];
        std::u32string shown;
        int offset = 0;
        // Walks the characters of all the word's parts in order, so a word split over two lines
        // shows as one string such as "hyph-enated". The bar goes before the character whose
        // running offset equals the caret's offset.
        for (int partIndex : word.parts)
            for (const PdfTextCharacter& ch : text->content().parts[size_t(partIndex)].characters) {
                if (offset++ == at.offset) shown += U'|';
                shown += ch.text;
            }
        // An offset at or past the word's character count puts the bar at the end: offset 5 of
        // "Hello" gives "Hello|".
        if (at.offset >= offset) shown += U'|';
        return "p" + std::to_string(caret.pageIndex + 1) + " " + PdfUtils::utf32ToUtf8(shown);
    }

    // The caret place at a point of a page (before the character there, or after it when the
    // point is in the character's second half).
    PdfTextCaret caretAt(int pageIndex, PdfPoint point) {
        auto text = page(pageIndex);
        // Gives -1 when the page has no text or nothing is hit; the failure is recorded but the
        // caret is still returned.
        const int index = text ? text->caretAt(point) : -1;
        EXPECT_GE(index, 0) << "no text at " << point.x << "," << point.y;
        return {pageIndex, index};
    }
};

} // namespace

TEST_F(SelectionDocument, CharactersAreNumberedInReadingOrderWithOneStopBetweenSeparatedWords) {
    auto first = page(0);
    ASSERT_TRUE(first);
    // 13 + 14 + 4 + 10 + 9 characters, and 9 stops after the words that a space or a line end
    // separates: none inside "x,y" and 用户手册 or after "hyph-", none after the page's last word.
    EXPECT_EQ(first->count(), 50 + 9);
    EXPECT_EQ(first->text(first->all()),
              "Hello world x,y\nsecond line here\n用户手册\nsplit hyph-\nenated end");
    // "Hello" takes indices 0 to 4, so index 5 is the stop after it; "world" then takes 6 to 10
    // and its stop is 11.
    EXPECT_TRUE(first->isSeparator(5));   // after "Hello"
    // "x" is 12 and "," is 13; because "x," touches "y", no stop follows, and "y" is 14.
    EXPECT_FALSE(first->isSeparator(13)); // "," of "x,"
    EXPECT_TRUE(page(1)->isEmpty());
    // Reading order takes the whole left column before the right one.
    EXPECT_EQ(page(2)->text(page(2)->all()), "left one\nleft two\nleft three\nright one\nright last");
}

TEST_F(SelectionDocument, HitTestFindsTheCharacterUnderAPointWithinTheTolerance) {
    struct Case {
        const char* name;
        int page;
        PdfPoint point;
        PdfPoint tolerance;
        const char* character; // nullptr: nothing is hit
        bool secondHalf;
    } cases[] = {
        {"inside the 'r' of world", 0, {81, 703}, kTextHitTolerance, "r", false},
        {"the second half of that 'r'", 0, {84, 703}, kTextHitTolerance, "r", true},
        {"just below the line, within the tolerance", 0, {81, 697}, kTextHitTolerance, "r", false},
        {"in the gap between two words: the nearer character", 0, {66, 703}, kTextHitTolerance, "o", true},
        {"a Chinese character", 0, {63, 662}, kTextHitTolerance, "手", false},
        {"10 units beyond the line's end", 0, {125, 703}, kTextHitTolerance, nullptr, false},
        {"the same point with a wider tolerance: the last character", 0, {125, 703}, {20, 2}, "y", true},
        {"far from any line", 0, {300, 100}, kTextHitTolerance, nullptr, false},
        {"the right column", 2, {334, 689}, kTextHitTolerance, "l", true},
        {"the left column", 2, {42, 675}, kTextHitTolerance, "l", false},
        {"a page without text", 1, {42, 675}, kTextHitTolerance, nullptr, false},
    };
    for (const Case& c : cases) {
        auto text = page(c.page);
        // Gives -1 when no character lies within the tolerance of the point.
        const int index = text->characterAt(c.point, c.tolerance);
        if (!c.character) {
            EXPECT_EQ(index, -1) << c.name;
            continue;
        }
        ASSERT_GE(index, 0) << c.name;
        ASSERT_NE(text->character(index), nullptr) << c.name;
        EXPECT_EQ(PdfUtils::utf32ToUtf8(text->character(index)->text), c.character) << c.name;
        EXPECT_EQ(text->inSecondHalf(index, c.point), c.secondHalf) << c.name;
        // A caret in a character's second half lands one index past it, which ties caretAt to
        // characterAt and inSecondHalf.
        EXPECT_EQ(text->caretAt(c.point, c.tolerance), index + (c.secondHalf ? 1 : 0)) << c.name;
    }
}

// One click selects a character, two a word, three a line and four the page. The box count is the
// number of line pieces: the hyphenated word gives two, and page 3's five lines give five.
TEST_F(SelectionDocument, EachClickCountSnapsToItsUnit) {
    struct Case {
        const char* name;
        int page;
        PdfPoint point;
        int clicks;
        const char* text;
        size_t boxes;
    } cases[] = {
        {"one click: the character", 0, {81, 703}, 1, "r", 1},
        {"two: the word", 0, {81, 703}, 2, "world", 1},
        {"two on a comma-ended word", 0, {102, 703}, 2, "x,", 1},
        {"two on the word touching it", 0, {112, 703}, 2, "y", 1},
        {"two on a Chinese character: that character", 0, {56, 662}, 2, "户", 1},
        {"two on a hyphenated word's second line: the whole word", 0, {42, 629}, 2, "hyph-\nenated", 2},
        {"two on its first line: the same", 0, {77, 643}, 2, "hyph-\nenated", 2},
        {"three: the line", 0, {81, 703}, 3, "Hello world x,y", 1},
        {"three on Chinese", 0, {56, 662}, 3, "用户手册", 1},
        {"three on a line starting with a word's end: that line only", 0, {42, 629}, 3, "enated end", 1},
        {"three in the right column: only its line", 2, {322, 703}, 3, "right one", 1},
        {"three in the left column", 2, {52, 689}, 3, "left two", 1},
        {"four: the page", 2, {52, 689}, 4, "left one\nleft two\nleft three\nright one\nright last", 5},
    };
    for (const Case& c : cases) {
        auto text = page(c.page);
        // Uses the default hit tolerance.
        const int index = text->characterAt(c.point);
        ASSERT_GE(index, 0) << c.name;
        const PdfTextSpan span = text->snap(index, c.clicks);
        EXPECT_EQ(span.pageIndex, c.page) << c.name;
        EXPECT_EQ(text->text(span), c.text) << c.name;
        EXPECT_EQ(text->boxes(span).size(), c.boxes) << c.name;
    }
}

TEST_F(SelectionDocument, CaretMovesStepThroughCharactersWordsLinesAndPages) {
    struct Case {
        const char* name;
        const char* from;
        PdfCaretMove move;
        const char* to;
    } cases[] = {
        {"forward inside a word", "p1 Hell|o", PdfCaretMove::CharForward, "p1 Hello|"},
        {"forward over a space: one stop after the word", "p1 Hello|", PdfCaretMove::CharForward,
         "p1 |world"},
        {"forward where words touch: no stop between them", "p1 x|,", PdfCaretMove::CharForward, "p1 |y"},
        {"forward over a line end", "p1 y|", PdfCaretMove::CharForward, "p1 |second"},
        {"forward between Chinese characters", "p1 |用", PdfCaretMove::CharForward, "p1 |户"},
        {"forward over a hyphenated line end", "p1 hyph|-enated", PdfCaretMove::CharForward,
         "p1 hyph-|enated"},
        {"forward past the page's end: the next page with text", "p1 end|", PdfCaretMove::CharForward,
         "p3 |left"},
        {"forward at the document's end: stays", "p3 last|", PdfCaretMove::CharForward, "p3 last|"},
        {"back over a line end", "p1 |second", PdfCaretMove::CharBack, "p1 y|"},
        {"back where words touch", "p1 |y", PdfCaretMove::CharBack, "p1 x|,"},
        {"back before the page's start: the previous page's end", "p3 |left", PdfCaretMove::CharBack,
         "p1 end|"},
        {"back at the document's start: stays", "p1 |Hello", PdfCaretMove::CharBack, "p1 |Hello"},
        {"next word", "p1 Hel|lo", PdfCaretMove::WordNext, "p1 |world"},
        {"next word over a line end", "p1 |y", PdfCaretMove::WordNext, "p1 |second"},
        {"next word after a hyphenated one", "p1 |hyph-enated", PdfCaretMove::WordNext, "p1 |end"},
        {"next word on the next page with text", "p1 e|nd", PdfCaretMove::WordNext, "p3 |left"},
        {"next word at the document's last word: its end", "p3 la|st", PdfCaretMove::WordNext, "p3 last|"},
        {"previous word from inside: its start", "p1 wor|ld", PdfCaretMove::WordPrev, "p1 |world"},
        {"previous word from a start", "p1 |world", PdfCaretMove::WordPrev, "p1 |Hello"},
        {"previous word from inside a hyphenated word's second line", "p1 hyph-ena|ted",
         PdfCaretMove::WordPrev, "p1 |hyph-enated"},
        {"previous word on the previous page with text", "p3 |left", PdfCaretMove::WordPrev, "p1 |end"},
        {"line start", "p1 wor|ld", PdfCaretMove::LineStart, "p1 |Hello"},
        {"line end", "p1 wor|ld", PdfCaretMove::LineEnd, "p1 y|"},
        {"line end of a line ending in a hyphen", "p1 |split", PdfCaretMove::LineEnd, "p1 hyph-|enated"},
        {"line down keeps the horizontal place", "p1 He|llo", PdfCaretMove::LineDown, "p1 se|cond"},
        {"line up keeps it", "p1 se|cond", PdfCaretMove::LineUp, "p1 He|llo"},
        {"line down onto Chinese", "p1 sec|ond", PdfCaretMove::LineDown, "p1 |户"},
        {"line down from the page's last line: the next page with text", "p1 en|d", PdfCaretMove::LineDown,
         "p3 one|"},
        {"line up from the page's first line: the previous page's last", "p3 l|eft", PdfCaretMove::LineUp,
         "p1 hyph-e|nated"},
        {"line up from the document's first line: stays", "p1 He|llo", PdfCaretMove::LineUp, "p1 He|llo"},
        {"line down in the left column's last line: the right column follows", "p3 th|ree",
         PdfCaretMove::LineDown, "p3 |right"},
        {"document start", "p3 la|st", PdfCaretMove::DocumentStart, "p1 |Hello"},
        {"document end, past the page without text", "p1 He|llo", PdfCaretMove::DocumentEnd, "p3 last|"},
    };
    for (const Case& c : cases) {
        // Find the caret place that the description names.
        const int pageIndex = c.from[1] - '1';
        auto text = page(pageIndex);
        ASSERT_TRUE(text) << c.name;
        PdfTextCaret from{-1, 0};
        // Tries every caret index up to and including count(), the page's end. The first index
        // whose description matches is used.
        for (int i = 0; i <= text->count() && !from.isValid(); ++i)
            if (describe({pageIndex, i}) == c.from) from = {pageIndex, i};
        ASSERT_TRUE(from.isValid()) << c.name << ": no place " << c.from;
        // moveTextCaret works on the whole document, so the result may be on another page,
        // skipping page 2, which has no text.
        EXPECT_EQ(describe(moveTextCaret(*doc, from, c.move)), c.to) << c.name;
    }
}

TEST_F(SelectionDocument, RangesGiveTheTextCopyingGivesAndOneBoxPerLinePiece) {
    struct Case {
        const char* name;
        int page;
        PdfPoint from, to; // caret places at these points
        const char* text;
        std::vector<PdfRectangle> boxes;
    } cases[] = {
        {"inside one word", 0, {76, 703}, {88, 703}, "orl", {{75, 698, 90, 708}}},
        {"over a space: no box for the gap alone, one for the line piece",
         0,
         {62, 703},
         {78, 703},
         "o wo",
         {{60, 698, 80, 708}}},
        {"across a line end",
         0,
         {87, 703},
         {52, 689},
         "ld x,y\nse",
         {{85, 698, 115, 708}, {40, 684, 50, 694}}},
        {"Chinese characters", 0, {52, 662}, {68, 662}, "户手", {{50, 658.8f, 70, 668.8f}}},
        {"from one column into the other",
         2,
         {52, 675},
         {322, 703},
         "ft three\nrigh",
         {{50, 670, 90, 680}, {300, 698, 320, 708}}},
        {"a hyphenated word's halves",
         0,
         {77, 643},
         {57, 629},
         "yph-\nena",
         {{75, 638, 95, 648}, {40, 624, 55, 634}}},
        {"nothing between a word's end and the next word's start", 0, {64, 703}, {71, 703}, "", {}},
    };
    for (const Case& c : cases) {
        auto text = page(c.page);
        // Both ends come from points on the same page, and the span is not reordered.
        const PdfTextCaret a = caretAt(c.page, c.from), b = caretAt(c.page, c.to);
        const PdfTextSpan span{c.page, a.index, b.index};
        EXPECT_EQ(text->text(span), c.text) << c.name;
        std::vector<PdfRectangle> boxes;
        // Oriented boxes are reduced to axis-aligned bounding boxes before they are compared to
        // within 1e-3.
        for (const PdfOrientedRect& r : text->boxes(span))
            boxes.push_back(r.boundingBox());
        ASSERT_EQ(boxes.size(), c.boxes.size()) << c.name;
        for (size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_NEAR(boxes[i].left, c.boxes[i].left, 1e-3) << c.name << " box " << i;
            EXPECT_NEAR(boxes[i].bottom, c.boxes[i].bottom, 1e-3) << c.name << " box " << i;
            EXPECT_NEAR(boxes[i].right, c.boxes[i].right, 1e-3) << c.name << " box " << i;
            EXPECT_NEAR(boxes[i].top, c.boxes[i].top, 1e-3) << c.name << " box " << i;
        }
    }
}

TEST_F(SelectionDocument, TextOfSpansOverPagesJoinsThemAsCopyingDoes) {
    auto first = page(0);
    // Word 13 ("end") starts at caret 56. The first page has 50 characters and 9 stops, so its
    // caret places run from 0 to 59.
    const PdfTextSpan tail{0, first->caretIndex({13, 0}), first->count()};               // "end"
    // The empty page 2 adds nothing to the joined text, and no extra line break appears for it.
    const std::vector<PdfTextSpan> spans = {tail, PdfTextSpan::wholePage(1), {2, 0, 4}}; // "left"
    EXPECT_EQ(textOfSpans(*doc, spans), "end\nleft");
    int asked = 0;
    // The callback is called during the join, and returning false cancels the result. Here the
    // second call returns false, so no text is given and no further call is made.
    EXPECT_FALSE(textOfSpans(*doc, spans, [&](int, double) { return ++asked < 2; }).has_value());
    EXPECT_EQ(asked, 2);
}

TEST_F(SelectionDocument, WordPositionsAndCaretPlacesConvertBothWays) {
    auto text = page(0);
    struct Case {
        const char* name;
        PdfPageTextPosition position;
        int caret;
    } cases[] = {
        {"a word's start", {1, 0}, 6},
        {"inside a word", {1, 3}, 9},
        {"a word's end before a space: the stop after it", {1, 5}, 11},
        {"an offset -1: the word's end", {1, -1}, 11},
        {"a word's end where the next touches: the next word's start", {2, 2}, 14},
        {"the second part of a hyphenated word", {12, 5}, 49},
        {"before the first word", {-1, 0}, 0},
        {"after the last word", {99, 0}, text->count()},
    };
    // Offset -1 and an offset at a word's end both map to the stop after the word. Where the next
    // word touches, they map to that word's start instead: {2, 2} gives 14.
    for (const Case& c : cases)
        EXPECT_EQ(text->caretIndex(c.position), c.caret) << c.name;
    // Every caret place, 0 to count() inclusive, must survive a round trip through position and
    // caretIndex.
    for (int i = 0; i <= text->count(); ++i)
        EXPECT_EQ(text->caretIndex(text->position(i)), i) << "place " << i;
    EXPECT_EQ(text->positionAfter(13), (PdfPageTextPosition{2, 2})); // after the "," of "x,"
    // "world" holds characters 6 to 10, so offset 99 is clamped to its last character, 10.
    EXPECT_EQ(text->characterIndex({1, 99}), 10);                    // clamped into "world"
}
