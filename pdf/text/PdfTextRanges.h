// A page's recognised text by word position: the text and the boxes of a word range (a search's
// match), and the line under a point. Selection works by character index: PdfTextPage.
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
// The boxes to paint for a range: one per selected word part (only its selected characters).
std::vector<PdfOrientedRect> rangeRects(const PdfRecognizedContent& content, const PdfPageTextRange& range);

// The line under a point, widening line and part boxes by expansion.x along the text and, in a
// second round, by expansion.y across it. -1 when there is none.
int findLine(const PdfRecognizedContent& content, PdfPoint point, PdfPoint expansion = {0, 0});

} // namespace pdf
