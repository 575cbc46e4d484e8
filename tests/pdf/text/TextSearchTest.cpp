// Searching documents: matching rules, folding, the walk through the pages, progress and abort.
#include "tests/pdf/text/TextTestSupport.h"

#include "pdf/text/PdfDocumentText.h"
#include "pdf/text/PdfTextRanges.h"
#include "pdf/text/PdfTextSearch.h"

#include <gtest/gtest.h>

using namespace pdf;
using texttest::latinLine;
using texttest::makePdf;
using texttest::open;
using Status = PdfDocumentTextSearchStatus;

namespace {

// Builds search options from three flags; the direction is set only for a backward search, so
// otherwise it keeps the options struct's default.
PdfDocumentTextSearchOptions opts(bool caseSensitive = false, bool wholeWords = false,
                                  bool backward = false) {
    PdfDocumentTextSearchOptions o;
    o.caseSensitive = caseSensitive;
    o.wholeWords = wholeWords;
    if (backward) o.direction = PdfDocumentTextSearchDirection::tsdBackward;
    return o;
}

// The matched text of every match of a continuous search.
std::vector<std::string> matches(PdfDocument& doc, const std::string& query,
                                 const PdfDocumentTextSearchOptions& o) {
    // One continuous search from page 0 collects every match into foundRanges. Each range is then
    // turned back into text by fetching its page's recognized content and cutting the range out of
    // it. A test therefore compares the page's own characters, ligatures and full-width forms
    // included.
    PdfDocumentContinuousTextSearch search(doc);
    search.find(query, 0, o);
    std::vector<std::string> out;
    for (const auto& r : search.foundRanges()) {
        auto content = PdfDocumentText::of(doc).content(doc, r.pageIndex);
        out.push_back(PdfUtils::utf32ToUtf8(rangeText(*content, r)));
    }
    return out;
}

using Texts = std::vector<std::string>;

} // namespace

// "cat" occurs inside "concatenate", alone, and as "Cat". "verygood daylight" holds "good day"
// only across word ends. "a, b" and "x] y" put a space after a delimiter. "Room 42" is reached
// from full-width forms.
TEST(TextSearch, MatchingRules) {
    auto doc =
        open(makePdf({latinLine(50, 700, "concatenate the cat") + latinLine(50, 680, "verygood daylight") +
                      latinLine(50, 660, "a, b and x] y") + latinLine(50, 640, "Room 42 Cat")}));
    struct Case {
        const char* name;
        const char* query;
        bool caseSensitive, wholeWords;
        Texts expected;
    } cases[] = {
        {"inside a word", "cat", false, false, {"cat", "cat", "Cat"}},
        {"whole words", "cat", false, true, {"cat", "Cat"}},
        {"case sensitive", "Cat", true, false, {"Cat"}},
        {"two words by end and beginning", "good day", false, false, {"good day"}},
        {"two words, whole words", "good day", false, true, {}},
        {"letter comma letter", "a,b", false, false, {"a, b"}},
        {"closing bracket splits", "x]y", false, false, {"x] y"}},
        {"full-width letters and digits", "ＲＯＯＭ　４２", false, false, {"Room 42"}},
        {"Arabic-Indic digits in the query", "\u0664\u0662", false, false, {}},
    };
    // With whole words set, "good day" inside "verygood daylight" gives nothing. "a,b" and "x]y"
    // match with the space the page has after the delimiter. Arabic-Indic digits in a query are
    // expected not to reach ASCII "42", although FoldingOfPageText shows page-side digits folding
    // the other way.
    for (auto& c : cases)
        EXPECT_EQ(matches(*doc, c.query, opts(c.caseSensitive, c.wholeWords)), c.expected) << c.name;
}

// One text object holds three runs, each 100 units right of the one before: the fi ligature then
// "le", Arabic-Indic one and two, and a full-width A.
TEST(TextSearch, FoldingOfPageText) {
    // Page text with a ligature (WinAnsi has none: the CJK font maps codes to any text).
    std::string cmap = "<0001> <FB01> <0002> <006C> <0003> <0065> <0004> <0661> <0005> <0662> <0006> <FF21>";
    // The six bfchar pairs need the count 6 for the CMap's beginbfchar.
    auto doc = open(makePdf(
        {"BT /F2 10 Tf 50 700 Td <000100020003> Tj 100 0 Td <00040005> Tj 100 0 Td <0006> Tj ET"}, cmap, 6));
    // "file" reaches the single ligature glyph plus "le", and the matched text keeps the ligature
    // as the page has it.
    EXPECT_EQ(matches(*doc, "file", opts()), (Texts{"\uFB01le"}));
    EXPECT_EQ(matches(*doc, "FILE", opts()), (Texts{"\uFB01le"}));
    EXPECT_EQ(matches(*doc, "12", opts()), (Texts{"\u0661\u0662"}));     // Arabic-Indic digits on the page
    // With whole words set, "a" matches the full-width A, which is alone in its run.
    EXPECT_EQ(matches(*doc, "a", opts(false, true)), (Texts{"\uFF21"})); // full-width on the page
}

TEST(TextSearch, ChineseQueryMatchesAcrossALineEnd) {
    // 用户 ends one line, 手册 starts the next; "用户，手册" follows with a full-width comma.
    std::string cmap = "<0001> <7528> <0002> <6237> <0003> <624B> <0004> <518C> <0005> <FF0C>";
    auto doc = open(makePdf({"BT /F2 10 Tf 50 700 Td <00010002> Tj 0 -14 Td <00030004> Tj 0 -14 Td "
                             "<0001000200050003> Tj ET"},
                            cmap, 5));
    // The query has no break, yet it matches across the line end, and the matched text carries the
    // \n between the two lines.
    EXPECT_EQ(matches(*doc, "用户手册", opts()), (Texts{"用户\n手册"}));
    // 用户 occurs twice, once before the line end and once before the full-width comma, and both
    // count as whole words.
    EXPECT_EQ(matches(*doc, "用户", opts(false, true)), (Texts{"用户", "用户"}));
    EXPECT_EQ(matches(*doc, "户，手", opts()), (Texts{"户，手"}));
    // An ASCII comma in the query matches the full-width comma on the page.
    EXPECT_EQ(matches(*doc, "户,手", opts()), (Texts{"户，手"}));
}

TEST(TextSearch, WalksPagesAndWrapsAround) {
    auto doc = open(makePdf({latinLine(50, 700, "one target"), latinLine(50, 700, "nothing here"),
                             latinLine(50, 700, "target two target")}));
    PdfDocumentSequentialTextSearch search(*doc);
    std::vector<std::pair<Status, int>> seen;
    for (int i = 0; i < 6; ++i) {
        // Every call gets the same query and start page; the search object carries its place from
        // one call to the next.
        auto r = search.find("target", 1, opts());
        // A result is coded as page index times ten plus the word index where the match starts,
        // and -1 for any other status. "target two target" on page 2 gives 20 and 22, and "one
        // target" on page 0 gives 1.
        seen.push_back({r.status, r.status == Status::tssFound
                                      ? r.range.pageIndex * 10 + r.range.startPosition.wordIndex
                                      : -1});
    }
    // Starting on page 2: page 3's two matches, page 1's, then finished, then the first again.
    std::vector<std::pair<Status, int>> expected = {{Status::tssFound, 20}, {Status::tssFound, 22},
                                                    {Status::tssFound, 1},  {Status::tssFinished, -1},
                                                    {Status::tssFound, 20}, {Status::tssFound, 22}};
    EXPECT_EQ(seen, expected);

    // Backward from page 1: its own text from the end first, then the last page's from its end.
    PdfDocumentSequentialTextSearch backward(*doc);
    std::vector<int> order;
    for (int i = 0; i < 4; ++i) {
        auto r = backward.find("target", 0, opts(false, false, true));
        order.push_back(
            r.status == Status::tssFound ? r.range.pageIndex * 10 + r.range.startPosition.wordIndex : -1);
    }
    // After page 0's word 1, the last page is read from its end, 22 before 20, and -1 ends the
    // pass.
    EXPECT_EQ(order, (std::vector<int>{1, 22, 20, -1}));

    // Turning round after walking forward walks back over the same matches, the first one
    // included, before the pass reports its end; then it wraps on.
    PdfDocumentSequentialTextSearch turning(*doc);
    std::vector<int> walk;
    for (bool back : {false, false, false, true, true, true, true}) {
        auto r = turning.find("target", 0, opts(false, false, back));
        walk.push_back(r.status == Status::tssFound ? r.range.pageIndex * 10 + r.range.startPosition.wordIndex
                                                    : -1);
    }
    // Forward gives 1, 20, 22. The first backward call steps back to 20 and the next to 1. The
    // third ends the pass with -1, and the fourth wraps to the last page's last match, 22.
    EXPECT_EQ(walk, (std::vector<int>{1, 20, 22, 20, 1, -1, 22}));
}

// The first document's second page has no content; the second document has two empty pages.
TEST(TextSearch, NothingToFind) {
    auto doc = open(makePdf({latinLine(50, 700, "some words"), ""}));
    auto empty = open(makePdf({"", ""}));
    struct Case {
        const char* name;
        PdfDocument* doc;
        const char* query;
    } cases[] = {
        {"absent text", doc.get(), "missing"},
        {"only spaces", doc.get(), "   "},
        {"empty query", doc.get(), ""},
        {"document without words", empty.get(), "some"},
    };
    for (auto& c : cases) {
        PdfDocumentSequentialTextSearch search(*c.doc);
        // A search that has found nothing reports not-found on the second call too, not finished.
        EXPECT_EQ(search.find(c.query, 0, opts()).status, Status::tssNotFound) << c.name;
        EXPECT_EQ(search.find(c.query, 0, opts()).status, Status::tssNotFound) << c.name << " again";
    }
    // Only delimiters is a query like any other.
    PdfDocumentSequentialTextSearch search(*doc);
    // The page text holds no commas, so two commas find nothing.
    EXPECT_EQ(search.find(",,", 0, opts()).status, Status::tssNotFound);
}

TEST(TextSearch, AbortFromProgressStopsAndNextFindStartsAgain) {
    auto doc =
        open(makePdf({latinLine(50, 700, "a"), latinLine(50, 700, "b"), latinLine(50, 700, "needle")}));
    PdfDocumentContinuousTextSearch search(*doc);
    std::vector<int> pagesSeen;
    bool abort = true;
    search.setProgress([&](int page, double progress) {
        pagesSeen.push_back(page);
        EXPECT_GT(progress, 0);
        EXPECT_LE(progress, 1);
        // Returning false on page 1 stops the walk there, so page 2, where the needle is, is never
        // reported.
        return !(abort && page == 1);
    });
    EXPECT_EQ(search.find("needle", 0, opts()).status, Status::tssAborted);
    EXPECT_EQ(pagesSeen, (std::vector<int>{0, 1}));
    // The aborted pass does not carry over: the next find walks from page 0 to page 2 and finds
    // the needle.
    abort = false;
    auto r = search.find("needle", 0, opts());
    EXPECT_EQ(r.status, Status::tssFound);
    EXPECT_EQ(r.range.pageIndex, 2);
    EXPECT_EQ(search.foundRanges().size(), 1u);
    // The pass has already yielded its only match, so the next find ends it.
    EXPECT_EQ(search.find("needle", 0, opts()).status, Status::tssFinished);
}

TEST(TextSearch, CancelStopsInsideAPage) {
    auto doc = open(makePdf({latinLine(50, 700, "a needle")}));
    PdfDocumentSequentialTextSearch search(*doc);
    int polls = 0;
    // The check answers true from its first poll on, so the search stops before reporting the
    // needle on the only page.
    search.setCancel([&] { return ++polls > 0; });
    EXPECT_EQ(search.find("needle", 0, opts()).status, Status::tssAborted);
    EXPECT_GT(polls, 0);
    // An empty function removes the check, and the same search object then finds the word.
    search.setCancel({});
    EXPECT_EQ(search.find("needle", 0, opts()).status, Status::tssFound);
}

TEST(TextSearch, DocumentKeepsAFewPagesOnly) {
    std::vector<std::string> pages(20, latinLine(50, 700, "page text"));
    auto doc = open(makePdf(pages));
    PdfDocumentContinuousTextSearch search(*doc);
    search.find("text", 0, opts());
    EXPECT_EQ(search.foundRanges().size(), 20u);
    // All twenty pages are searched, each giving one match, yet afterwards the document's text
    // object keeps the content of at most eight.
    EXPECT_LE(PdfDocumentText::of(*doc).keptPages(), 8u);
}
