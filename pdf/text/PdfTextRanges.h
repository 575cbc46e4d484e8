// Reading a page's recognised text by position: the text and the boxes of a range, the line and
// the text position under a point.
#pragma once

#include "pdf/text/PdfTextModel.h"

#include <string>
#include <vector>

namespace pdf {

// The characters of a word part that a range selects: [from, to) of the part's own characters;
// false when none.
bool selectedCharacters(const PdfTextWordPart& part, const PdfPageTextRange& range, int& from, int& to);

// The text of a part's characters [from, to) in reading order.
std::u32string partText(const PdfTextWordPart& part, int from, int to);

// The text of a range of one page: the selected characters of each line in reading order, a space
// after each word, a line break between lines (UTF-32).
std::u32string rangeText(const PdfRecognizedContent& content, const PdfPageTextRange& range);
// The text of ranges over several pages (contents[i] belongs to ranges[i]); a line break separates
// ranges. UTF-8.
std::string rangesText(const std::vector<const PdfRecognizedContent*>& contents,
                       const std::vector<PdfPageTextRange>& ranges);

// The boxes to paint for a range: one per selected word part (only its selected characters).
std::vector<PdfOrientedRect> rangeRects(const PdfRecognizedContent& content, const PdfPageTextRange& range);

// The first and last position of the page's text (a whole-page range made explicit).
PdfPageTextRange wholePageRange(const PdfRecognizedContent& content);

// The line under a point, widening line and part boxes by expansion.x along the text and, in a
// second round, by expansion.y across it. -1 when there is none.
int findLine(const PdfRecognizedContent& content, PdfPoint point, PdfPoint expansion = {0, 0});

// The text position under a point (the character whose box holds it, else the nearest character
// of the line found); false when no line is near.
bool findTextPosition(const PdfRecognizedContent& content, PdfPoint point, PdfPageTextPosition& position,
                      PdfPoint expansion = {2, 2});

// The text inside a rectangle (content coordinates): for each line whose box meets it, in reading
// order, one range from the first to the last of the line's characters whose boxes meet it.
std::vector<PdfPageTextRange> rectRanges(const PdfRecognizedContent& content, const PdfRectangle& rect);

// Ranges covering the word, the line or the page at a position (double, triple, quadruple click).
PdfPageTextRange wordRangeAt(const PdfRecognizedContent& content, PdfPageTextPosition position);
PdfPageTextRange lineRangeAt(const PdfRecognizedContent& content, PdfPageTextPosition position);

} // namespace pdf
