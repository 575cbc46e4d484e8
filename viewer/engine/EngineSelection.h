#pragma once

// The engine's text pages (pdf::PdfTextPage, pdf/text/PdfTextSelection.h) in the viewer's types:
// caret places under points, words, lines and pages, caret movements, the boxes and the text of
// ranges; the engine does the work, this only converts places, ranges and boxes. Also the images
// of a page and what the document says about itself.

#include "viewer/base/DocumentSource.h"

namespace pdf {
class PdfDocument;
}

namespace viewer {

TextPosition engineTextPositionAt(pdf::PdfDocument& document, int page, const QPointF& user);
TextRange engineTextUnitAt(pdf::PdfDocument& document, const TextPosition& position, TextUnit unit);
TextPosition enginePageTextStart(pdf::PdfDocument& document, int page);
TextPosition enginePageTextEnd(pdf::PdfDocument& document, int page);
TextPosition engineMoveCaret(pdf::PdfDocument& document, const TextPosition& position, CaretMove move);
QRectF engineCaretBox(pdf::PdfDocument& document, const TextPosition& position);
std::vector<QRectF> engineTextRangeBoxes(pdf::PdfDocument& document, const TextRange& range);
QString engineTextOfRanges(pdf::PdfDocument& document, const std::vector<TextRange>& ranges,
                           const DocumentSource::FindProgress& progress = {});
std::vector<TextRange> engineTextRangesInRect(pdf::PdfDocument& document, int page, const QRectF& user);
std::vector<PageImage> enginePageImages(pdf::PdfDocument& document, int page);
DocumentProperties engineDocumentProperties(pdf::PdfDocument& document);

} // namespace viewer
