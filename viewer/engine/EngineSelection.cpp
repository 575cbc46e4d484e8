/*
 * Converts between the viewer's text positions, ranges and user-space points and the engine's text
 * pages, which place characters relative to the crop box's lower left. Each public function
 * fetches the page's text through textPage and returns an empty or unchanged result when there is
 * none. Otherwise it maps its inputs into the engine's terms, lets the engine do the work and maps
 * the answer back. Positions are word and offset in the viewer and caret or character indexes in
 * the engine; the toEngine and toViewer overloads translate each way. The file also lists a page's
 * recognised images and reads the document's information dictionary into its properties.
 */
#include "viewer/engine/EngineSelection.h"

#include "pdf/base/PdfObjects.h"
#include "pdf/base/PdfSecurityHandler.h"
#include "pdf/base/PdfUtils.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/text/PdfTextSelection.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace viewer {

namespace {

using Page = std::shared_ptr<const pdf::PdfTextPage>;

// A page's text, or null without one; the engine's failures read as a page without text.
Page textPage(pdf::PdfDocument& document, int page) {
    // Every exception, not only engine errors, turns into a null page here.
    try {
        return pdf::textPageOf(document, page);
    } catch (...) {
        return nullptr;
    }
}

// The recogniser's origin (the crop box's lower left) in user space.
QPointF originOf(const pdf::PdfTextPage& page) {
    // Taking the minimum of each edge pair gives the lower left even when the crop box is stored
    // with its corners swapped.
    const pdf::PdfRectangle& crop = page.content().cropBox;
    return {std::min(crop.left, crop.right), std::min(crop.bottom, crop.top)};
}

// Shifts a content rectangle by the origin into user space. For example, with origin (10,20) the
// content box (0,0)-(5,8) becomes (10,20)-(15,28).
QRectF toUser(const pdf::PdfRectangle& r, const QPointF& origin) {
    return QRectF(QPointF(r.left + origin.x(), r.bottom + origin.y()),
                  QPointF(r.right + origin.x(), r.top + origin.y()))
        .normalized();
}

// The inverse of toUser for a point: with origin (10,20), user (110,220) becomes content
// (100,200).
pdf::PdfPoint toContent(const QPointF& user, const QPointF& origin) {
    return {user.x() - origin.x(), user.y() - origin.y()};
}

// A negative viewer offset is clamped to 0, so the engine never receives an offset before the
// word's start.
pdf::PdfPageTextPosition toEngine(const TextPosition& position) {
    return {position.word, std::max(0, position.offset)};
}

TextPosition toViewer(const pdf::PdfPageTextPosition& position, int page) {
    return {page, position.wordIndex, position.offset};
}

// A whole-page range ignores its start and end and becomes the engine's whole-page span.
pdf::PdfTextSpan toEngine(const pdf::PdfTextPage& page, const TextRange& range) {
    if (range.wholePage) return pdf::PdfTextSpan::wholePage(range.pageIndex);
    return {range.pageIndex, page.caretIndex(toEngine(range.start)), page.caretIndex(toEngine(range.end))};
}

// Spans from the engine always map back as explicit ranges; callers that want a whole page set the
// flag themselves.
TextRange toViewer(const pdf::PdfTextPage& page, const pdf::PdfTextSpan& span) {
    return {span.pageIndex, toViewer(page.position(span.start), span.pageIndex),
            toViewer(page.position(span.end), span.pageIndex), false};
}

pdf::PdfCaretMove toEngine(CaretMove move) {
    switch (move) {
    case CaretMove::CharBack:
        return pdf::PdfCaretMove::CharBack;
    case CaretMove::CharForward:
        return pdf::PdfCaretMove::CharForward;
    case CaretMove::WordPrev:
        return pdf::PdfCaretMove::WordPrev;
    case CaretMove::WordNext:
        return pdf::PdfCaretMove::WordNext;
    case CaretMove::LineUp:
        return pdf::PdfCaretMove::LineUp;
    case CaretMove::LineDown:
        return pdf::PdfCaretMove::LineDown;
    case CaretMove::LineStart:
        return pdf::PdfCaretMove::LineStart;
    case CaretMove::LineEnd:
        return pdf::PdfCaretMove::LineEnd;
    case CaretMove::DocumentStart:
        return pdf::PdfCaretMove::DocumentStart;
    case CaretMove::DocumentEnd:
        return pdf::PdfCaretMove::DocumentEnd;
    }
    // Reached only for a value outside the enumeration; it falls back to a one-character forward
    // move.
    return pdf::PdfCaretMove::CharForward;
}

pdf::PdfTextUnit toEngine(TextUnit unit) {
    switch (unit) {
    case TextUnit::Word:
        return pdf::PdfTextUnit::Word;
    case TextUnit::Line:
        return pdf::PdfTextUnit::Line;
    case TextUnit::Page:
        return pdf::PdfTextUnit::Page;
    }
    // Reached only for a value outside the enumeration; it falls back to words.
    return pdf::PdfTextUnit::Word;
}

// A missing dictionary, an absent key or a non-finite date all give a null QDateTime.
QDateTime dateOf(const pdf::PdfDictionary* info, const char* key) {
    if (!info) return {};
    const double date = info->getDate(key);
    if (date == pdf::kNoDate || !std::isfinite(date)) return {};
    const pdf::PdfUtils::DateParts p = pdf::PdfUtils::decodeDate(date);
    return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second));
}

} // namespace

// A point that lies on no character, or a page without text, gives a default TextPosition.
TextPosition engineTextPositionAt(pdf::PdfDocument& document, int page, const QPointF& user) {
    const Page text = textPage(document, page);
    if (!text || text->isEmpty()) return {};
    const pdf::PdfPoint point = toContent(user, originOf(*text));
    const int character = text->characterAt(point);
    if (character < 0) return {};
    // The second half of a character puts the caret after it, named from the character's word.
    return toViewer(text->inSecondHalf(character, point) ? text->positionAfter(character)
                                                         : text->position(character),
                    page);
}

TextRange engineTextUnitAt(pdf::PdfDocument& document, const TextPosition& position, TextUnit unit) {
    const Page text = textPage(document, position.pageIndex);
    if (!text || text->isEmpty()) return {};
    const pdf::PdfTextSpan span = text->unitAt(text->characterIndex(toEngine(position)), toEngine(unit));
    TextRange range = toViewer(*text, span);
    // The engine's span is always converted as explicit positions, so the page flag is restored
    // here for page units.
    range.wholePage = unit == TextUnit::Page;
    return range;
}

TextPosition enginePageTextStart(pdf::PdfDocument& document, int page) {
    const Page text = textPage(document, page);
    if (!text || text->isEmpty()) return {};
    return toViewer(text->position(0), page);
}

// Caret index `count()` is the place after the last character, so the end is a caret position past
// all text.
TextPosition enginePageTextEnd(pdf::PdfDocument& document, int page) {
    const Page text = textPage(document, page);
    if (!text || text->isEmpty()) return {};
    return toViewer(text->position(text->count()), page);
}

// Any failure, or a move that leaves the caret where it was, returns the given position unchanged.
TextPosition engineMoveCaret(pdf::PdfDocument& document, const TextPosition& position, CaretMove move) {
    const Page text = textPage(document, position.pageIndex);
    if (!text || text->isEmpty()) return position;
    const pdf::PdfTextCaret from{position.pageIndex, text->caretIndex(toEngine(position))};
    pdf::PdfTextCaret to;
    try {
        to = pdf::moveTextCaret(document, from, toEngine(move));
    } catch (...) {
        return position;
    }
    if (to == from) return position;
    // A move may cross onto another page, whose text is then read to name the new position; if
    // that page has no text the caret stays.
    const Page target = to.pageIndex == from.pageIndex ? text : textPage(document, to.pageIndex);
    if (!target) return position;
    return toViewer(target->position(to.index), to.pageIndex);
}

QRectF engineCaretBox(pdf::PdfDocument& document, const TextPosition& position) {
    const Page text = textPage(document, position.pageIndex);
    if (!text || text->isEmpty()) return {};
    // An empty caret box, for example at a caret that has no visible character, gives an empty
    // rectangle.
    const pdf::PdfRectangle box = text->caretBox(text->caretIndex(toEngine(position)));
    if (box.isEmpty()) return {};
    return toUser(box, originOf(*text));
}

std::vector<QRectF> engineTextRangeBoxes(pdf::PdfDocument& document, const TextRange& range) {
    std::vector<QRectF> boxes;
    const Page text = textPage(document, range.pageIndex);
    if (!text) return boxes;
    const QPointF origin = originOf(*text);
    // The engine's boxes may be rotated with the text; each is reduced to its axis-aligned
    // bounding box.
    for (const pdf::PdfOrientedRect& rect : text->boxes(toEngine(*text, range)))
        boxes.push_back(toUser(rect.boundingBox(), origin));
    return boxes;
}

QString engineTextOfRanges(pdf::PdfDocument& document, const std::vector<TextRange>& ranges,
                           const DocumentSource::FindProgress& progress) {
    std::vector<pdf::PdfTextSpan> spans;
    spans.reserve(ranges.size());
    // Whole-page spans need no text page; other ranges whose page has no text are dropped rather
    // than failing the whole copy.
    for (const TextRange& range : ranges) {
        if (range.wholePage) {
            spans.push_back(pdf::PdfTextSpan::wholePage(range.pageIndex));
        } else if (const Page text = textPage(document, range.pageIndex)) {
            spans.push_back(toEngine(*text, range));
        }
    }
    std::optional<std::string> text;
    try {
        text = pdf::textOfSpans(document, spans, progress);
    } catch (...) {
        return {};
    }
    // The engine's empty optional, like any exception, gives an empty string.
    return text ? QString::fromStdString(*text) : QString();
}

std::vector<TextRange> engineTextRangesInRect(pdf::PdfDocument& document, int page, const QRectF& user) {
    std::vector<TextRange> ranges;
    const Page text = textPage(document, page);
    if (!text) return ranges;
    const QPointF origin = originOf(*text);
    // After normalising, Qt's top() is the smaller y, which in the y-up content space is the
    // rectangle's lower edge.
    const QRectF r = user.normalized();
    const pdf::PdfRectangle rect{float(r.left() - origin.x()), float(r.top() - origin.y()),
                                 float(r.right() - origin.x()), float(r.bottom() - origin.y())};
    for (const pdf::PdfTextSpan& span : text->spansInRect(rect))
        ranges.push_back(toViewer(*text, span));
    return ranges;
}

std::vector<PageImage> enginePageImages(pdf::PdfDocument& document, int page) {
    std::vector<PageImage> images;
    const Page text = textPage(document, page);
    if (!text) return images;
    const QPointF origin = originOf(*text);
    // Counts every recognised image, including those skipped below, so an id depends only on the
    // image's place in the list.
    int index = 0;
    for (const pdf::PdfRecognizedImage& image : text->content().images) {
        PageImage item;
        item.bounds = toUser(image.bounds, origin);
        // Images without an object number get distinct negative ids: the first is -1, the third is
        // -3. They cannot clash with object numbers, which are not negative.
        item.id = image.objectNumber >= 0 ? image.objectNumber : -1 - index;
        ++index;
        // Images with zero width or height are left out.
        if (item.bounds.width() > 0 && item.bounds.height() > 0) images.push_back(item);
    }
    return images;
}

// Fields are filled in order, and any exception leaves those already set and the rest at their
// defaults.
DocumentProperties engineDocumentProperties(pdf::PdfDocument& document) {
    DocumentProperties p;
    try {
        const pdf::Ref<pdf::PdfDictionary> info = document.info();
        if (info) {
            auto text = [&](const char* key) { return QString::fromStdString(info->getTextString(key)); };
            p.title = text("Title");
            p.author = text("Author");
            p.subject = text("Subject");
            p.keywords = text("Keywords");
            p.creator = text("Creator");
            p.producer = text("Producer");
            p.created = dateOf(info.get(), "CreationDate");
            p.modified = dateOf(info.get(), "ModDate");
        }
        p.version = QString::fromStdString(document.version());
        // QFileInfo reports size 0 for a file that does not exist.
        p.fileSize = QFileInfo(QString::fromStdString(document.fileName())).size();
        p.encrypted = document.isEncrypted();
        if (pdf::PdfSecurityHandler* security = document.securityHandler())
            p.encryption = QString::fromStdString(security->methodDescription());
    } catch (...) {
    }
    return p;
}

} // namespace viewer
