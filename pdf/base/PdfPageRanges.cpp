/*
 * Parses a comma-separated page-range text into 0-based page indexes and writes a list of page
 * numbers back as range text. Parsing checks each item against the page count while collecting
 * intervals, and only expands them afterwards. During the expansion a table of pages already seen
 * drops repeats.
 */
#include "pdf/base/PdfPageRanges.h"

#include <cctype>
#include <cstdint>

namespace pdf {

namespace {

struct Interval {
    int64_t first, last;
};

// Strips white space at both ends; the cast to unsigned char keeps isspace defined for bytes above
// 127.
std::string trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

// A decimal page number; -1 when it is not one. Values past any page count saturate, so a
// long run of digits cannot overflow.
int64_t pageNumber(const std::string& s) {
    if (s.empty()) return -1;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
        // Caps at INT32_MAX + 1, which is above any int page count, so the range check rejects it;
        // "99999999999" gives 2147483648.
        if (v > INT32_MAX) v = int64_t(INT32_MAX) + 1;
    }
    return v;
}

} // namespace

PdfPageRangesResult parsePageRanges(const std::string& text, int pageCount) {
    PdfPageRangesResult result;
    // Clears any pages collected so far and returns a copy of the result that carries only the
    // error.
    auto fail = [&](const std::string& why) {
        result.error = why;
        result.pages.clear();
        return result;
    };
    // White space alone counts as naming no pages.
    if (trimmed(text).empty()) return fail("no pages named");
    std::vector<Interval> intervals;
    size_t pos = 0;
    while (true) {
        // Items run from pos to the next comma; after the last comma the item runs to the end of
        // the text.
        size_t comma = text.find(',', pos);
        std::string item =
            trimmed(text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        if (item.empty()) return fail("empty item in page ranges \"" + text + "\"");
        // Only the first dash splits, so in "3-4-5" the upper part is "4-5", which pageNumber
        // rejects.
        size_t dash = item.find('-');
        Interval iv;
        if (dash == std::string::npos) {
            iv.first = iv.last = pageNumber(item);
        } else {
            std::string a = trimmed(item.substr(0, dash)), b = trimmed(item.substr(dash + 1));
            // A missing lower bound means page 1 and a missing upper bound the last page, so "-5"
            // is 1-5 and "-" alone is every page.
            iv.first = a.empty() ? 1 : pageNumber(a);
            iv.last = b.empty() ? pageCount : pageNumber(b);
        }
        // A negative value here comes only from pageNumber refusing a part.
        if (iv.first < 0 || iv.last < 0) return fail("bad page range \"" + item + "\"");
        // With a page count of zero or less, every item fails here.
        if (iv.first < 1 || iv.first > pageCount || iv.last < 1 || iv.last > pageCount)
            return fail("page range \"" + item + "\" is outside 1-" + std::to_string(pageCount));
        if (iv.last < iv.first) return fail("page range \"" + item + "\" runs backwards");
        intervals.push_back(iv);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    // Every interval lies inside the document, so the list is at most pageCount long.
    std::vector<bool> seen(size_t(pageCount), false);
    for (const Interval& iv : intervals) {
        for (int64_t p = iv.first; p <= iv.last; ++p) {
            // Repeats are skipped and the first-named order is kept; "3,1-3" with five pages gives
            // indexes 2, 0, 1.
            if (seen[size_t(p - 1)]) continue;
            seen[size_t(p - 1)] = true;
            result.pages.push_back(int(p - 1));
        }
    }
    return result;
}

// Numbers are written exactly as given; nothing converts between 0-based and 1-based.
std::string convertToPageRanges(const std::vector<int>& pageNumbers) {
    std::string out;
    size_t i = 0;
    while (i < pageNumbers.size()) {
        if (!out.empty()) out += ',';
        out += std::to_string(pageNumbers[i]);
        size_t j = i + 1;
        if (j < pageNumbers.size()) {
            // The difference is taken in 64 bits, so numbers near the int limits cannot overflow.
            int64_t step = int64_t(pageNumbers[j]) - pageNumbers[i];
            if (step == 1 || step == -1) {
                // Extends the run while the step stays the same; {1,2,3,5,6} gives "1-3" up to
                // index 2 and then "5-6". Two neighbours one apart already form a range.
                while (j + 1 < pageNumbers.size() && int64_t(pageNumbers[j + 1]) - pageNumbers[j] == step)
                    ++j;
                out += '-' + std::to_string(pageNumbers[j]);
                i = j + 1;
                continue;
            }
        }
        // A number not starting a run stands alone; {1,3} gives "1,3".
        i = j;
    }
    return out;
}

} // namespace pdf
