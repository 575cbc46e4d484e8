// Page ranges typed by a user ("1,3,5-9"): checked against the page count before any list is
// built, so "1-2000000000" is refused without expanding it, and a page named twice comes once.
#pragma once

#include <string>
#include <vector>

namespace pdf {

struct PdfPageRangesResult {
    std::vector<int> pages; // 0-based, in the order first named, each once
    std::string error;      // empty when the text was valid
    bool ok() const { return error.empty(); }
};

// Parses 1-based ranges separated by commas: "N", "A-B" (A <= B), "A-" (A to the last page).
// Blanks around numbers are allowed. An empty text, an empty item ("1,,3"), a page outside
// 1..pageCount or a falling range ("5-3") is an error.
PdfPageRangesResult parsePageRanges(const std::string& text, int pageCount);

// The shortest text naming the 1-based pages in the given order: runs that step by +1 or -1
// become "first-last", other numbers are joined with ",". {1,2,3,5,6} gives "1-3,5-6",
// {5,4,3} gives "5-3", an empty list an empty text.
std::string convertToPageRanges(const std::vector<int>& pageNumbers);

} // namespace pdf
