// Page ranges typed by a user: checked before expanding, each page once; and the text built
// back from a page list.
#include "pdf/base/PdfPageRanges.h"

#include <gtest/gtest.h>

namespace {

// The text is 1-based and the result 0-based. A repeated page keeps only its first place, so
// "2,2,1-3,3" gives 1, 0, 2. "3-" runs to the last page and "-2" starts from the first.
TEST(PageRanges, ValidTextsGiveEachPageOnceInOrder) {
    struct {
        const char* text;
        int count;
        std::vector<int> pages; // 0-based
    } cases[] = {
        {"1", 5, {0}},
        {"1,3,5", 5, {0, 2, 4}},
        {"2-4", 5, {1, 2, 3}},
        {" 4 - 5 , 1 ", 5, {3, 4, 0}},
        {"3-", 5, {2, 3, 4}},
        {"-2", 5, {0, 1}},
        {"2,2,1-3,3", 5, {1, 0, 2}},
        {"1-5,1-5", 5, {0, 1, 2, 3, 4}},
    };
    for (auto& c : cases) {
        auto r = pdf::parsePageRanges(c.text, c.count);
        EXPECT_TRUE(r.ok()) << c.text << ": " << r.error;
        EXPECT_EQ(r.pages, c.pages) << c.text;
    }
}

// With 5 pages, 0 and 6 are out of range and "5-3" runs backwards. Empty items, decimals and
// numbers too long to fit are refused as well, each with an empty list.
TEST(PageRanges, BadTextsAreRefusedWithoutAList) {
    const char* cases[] = {"",     " ",  "0",  "6", "5-3",   "1-2000000000", "99999999999999999999",
                           "1,,3", "1,", ",1", "x", "1-2-3", "1.5"};
    for (const char* text : cases) {
        auto r = pdf::parsePageRanges(text, 5);
        EXPECT_FALSE(r.ok()) << '"' << text << '"';
        EXPECT_TRUE(r.pages.empty()) << text;
    }
}

// Numbers are written as given. A run of two or more consecutive numbers, rising or falling,
// becomes a range, so {4, 3, 4, 5} gives "4-3,4-5".
TEST(PageRanges, ListsBecomeTheShortestText) {
    struct {
        std::vector<int> pages;
        const char* text;
    } cases[] = {
        {{}, ""},
        {{7}, "7"},
        {{1, 2, 3, 5, 6}, "1-3,5-6"},
        {{5, 4, 3}, "5-3"},
        {{1, 3}, "1,3"},
        {{3, 4, 5, 9}, "3-5,9"},
        {{1, 2, 1}, "1-2,1"},
        {{4, 3, 4, 5}, "4-3,4-5"},
    };
    for (auto& c : cases)
        EXPECT_EQ(pdf::convertToPageRanges(c.pages), c.text);
}

} // namespace
